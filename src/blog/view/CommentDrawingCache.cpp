#include "CommentDrawingCache.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace CommentDrawingCache {
namespace {

// Enough for the posts of a front page in two languages, several hundred comments each.
constexpr std::size_t kCapacity = 8u << 20;
// Bounds the scan for the oldest entry when the bytes are full of small drawings.
constexpr std::size_t kMaxEntries = 512;

struct Entry {
  std::string stamp;
  std::shared_ptr<const CommentDrawing> drawing;
  std::size_t bytes = 0;
  std::uint64_t lastAsked = 0;
};

struct Kept {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::size_t bytes = 0;
  std::uint64_t clock = 0;

  void drop(std::unordered_map<std::string, Entry>::iterator entry)
  {
    bytes -= entry->second.bytes;
    entries.erase(entry);
  }
};

Kept& kept()
{
  static Kept instance;
  return instance;
}

} // namespace

std::shared_ptr<const CommentDrawing> find(const std::string& key, const std::string& stamp)
{
  Kept& cache = kept();
  std::lock_guard lock(cache.mutex);
  const auto entry = cache.entries.find(key);
  if (entry == cache.entries.end())
    return nullptr;
  if (entry->second.stamp != stamp) {
    cache.drop(entry);
    return nullptr;
  }
  entry->second.lastAsked = ++cache.clock;
  return entry->second.drawing;
}

void keep(const std::string& key, const std::string& stamp,
          std::shared_ptr<const CommentDrawing> drawing)
{
  const std::size_t bytes = drawing->bytes() + key.size() + stamp.size();
  Kept& cache = kept();
  std::lock_guard lock(cache.mutex);
  if (const auto old = cache.entries.find(key); old != cache.entries.end())
    cache.drop(old);
  if (bytes > kCapacity)
    return;
  // The entries are few (a handful of posts per language): a scan finds the oldest.
  while (!cache.entries.empty() &&
         (cache.bytes + bytes > kCapacity || cache.entries.size() >= kMaxEntries)) {
    auto oldest = cache.entries.begin();
    for (auto entry = cache.entries.begin(); entry != cache.entries.end(); ++entry)
      if (entry->second.lastAsked < oldest->second.lastAsked)
        oldest = entry;
    cache.drop(oldest);
  }
  cache.entries[key] = Entry{stamp, std::move(drawing), bytes, ++cache.clock};
  cache.bytes += bytes;
}

std::size_t capacity()
{
  return kCapacity;
}

std::size_t size()
{
  Kept& cache = kept();
  std::lock_guard lock(cache.mutex);
  return cache.bytes;
}

void clear()
{
  Kept& cache = kept();
  std::lock_guard lock(cache.mutex);
  cache.entries.clear();
  cache.bytes = 0;
}

} // namespace CommentDrawingCache
