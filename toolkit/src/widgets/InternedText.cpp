#include "widgets/InternedText.h"

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace Wt::detail {

class InternedTextEntry {
public:
  InternedTextEntry(std::string&& value, std::size_t hash) : text(std::move(value)), hash(hash) {}

  const std::string text;
  // Kept so that dropping the last handle finds the entry's shard and bucket without hashing
  // the text again.
  const std::size_t hash;
  // Changes from 0 and to 0 only under the shard's mutex, so that an entry found in the pool is
  // never one being removed; other changes need no lock.
  mutable std::atomic<std::size_t> handles = 0;
};

namespace {

std::size_t hashOf(std::string_view text)
{
  return std::hash<std::string_view>()(text);
}

// Entries are found by their text without making one.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return hashOf(text); }
  std::size_t operator()(const InternedTextEntry& entry) const { return entry.hash; }
};

struct TextEqual {
  using is_transparent = void;
  static std::string_view text(std::string_view text) { return text; }
  static std::string_view text(const InternedTextEntry& entry) { return entry.text; }
  template <class A, class B> bool operator()(const A& a, const B& b) const
  {
    return text(a) == text(b);
  }
};

// The pool is split by hash into shards of their own lock, so that sessions rendering on many
// threads at once seldom meet on one (a single lock made them queue).
struct alignas(64) Shard {
  std::mutex mutex;
  // The entries themselves are the set's nodes, which never move.
  std::unordered_set<InternedTextEntry, TextHash, TextEqual> entries;
};

constexpr int kShardBits = 6;

struct Pool {
  Shard shards[std::size_t(1) << kShardBits];

  // The hash's top bits pick the shard; the set's buckets use the rest.
  Shard& shardOf(std::size_t hash)
  {
    return shards[hash >> (std::numeric_limits<std::size_t>::digits - kShardBits)];
  }
};

Pool& pool()
{
  // Never destroyed: a widget that outlives static destruction (one held by a static object)
  // still drops its handle safely.
  static Pool* const instance = new Pool;
  return *instance;
}

// Under one lock: the entry is found, or made from `text` (a view is copied, a string moved).
template <class Text> const InternedTextEntry* acquire(Text&& text)
{
  const std::size_t hash = hashOf(std::string_view(text));
  Shard& shard = pool().shardOf(hash);
  const std::lock_guard lock(shard.mutex);
  auto i = shard.entries.find(std::string_view(text));
  if (i == shard.entries.end())
    i = shard.entries.emplace(std::string(std::forward<Text>(text)), hash).first;
  i->handles.fetch_add(1, std::memory_order_relaxed);
  return &*i;
}

} // namespace

InternedText::InternedText(std::string_view text) : entry_(text.empty() ? nullptr : acquire(text))
{
}

InternedText::InternedText(std::string&& text)
    : entry_(text.empty() ? nullptr : acquire(std::move(text)))
{
}

InternedText::InternedText(const InternedText& other) noexcept : entry_(other.entry_)
{
  // `other` holds the entry, so the count is not 0 and the pool cannot remove it meanwhile.
  if (entry_)
    entry_->handles.fetch_add(1, std::memory_order_relaxed);
}

InternedText& InternedText::operator=(InternedText other) noexcept
{
  std::swap(entry_, other.entry_);
  return *this;
}

InternedText::~InternedText()
{
  if (!entry_)
    return;
  // Not the last handle: no lock, so that widgets of many sessions dropping one shared tag
  // (the oldest line of every chat box) do not queue for the pool.
  std::size_t handles = entry_->handles.load(std::memory_order_relaxed);
  while (handles > 1)
    if (entry_->handles.compare_exchange_weak(handles, handles - 1, std::memory_order_acq_rel))
      return;
  Shard& shard = pool().shardOf(entry_->hash);
  const std::lock_guard lock(shard.mutex);
  if (entry_->handles.fetch_sub(1, std::memory_order_acq_rel) == 1)
    shard.entries.erase(shard.entries.find(*entry_));
}

InternedText InternedText::adopt(const InternedTextEntry* entry) noexcept
{
  InternedText handle;
  handle.entry_ = entry;
  return handle;
}

InternedText InternedText::share(const InternedTextEntry* entry) noexcept
{
  InternedText borrowed = adopt(entry);
  InternedText shared = borrowed;
  borrowed.release(); // the handle is still its holder's
  return shared;
}

const InternedTextEntry* InternedText::release() noexcept
{
  return std::exchange(entry_, nullptr);
}

std::string_view InternedText::text(const InternedTextEntry* entry) noexcept
{
  return entry ? std::string_view(entry->text) : std::string_view();
}

std::size_t InternedText::poolSize()
{
  std::size_t size = 0;
  for (Shard& shard : pool().shards) {
    const std::lock_guard lock(shard.mutex);
    size += shard.entries.size();
  }
  return size;
}

} // namespace Wt::detail
