#include "widgets/InternedTag.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Wt::detail {

class InternedTagEntry {
public:
  std::string text;
  std::size_t handles = 0;  // guarded by the pool's mutex
};

namespace {

struct Pool {
  std::mutex mutex;
  // Keys view the text of their own entry, which never moves (entries live on the heap).
  std::unordered_map<std::string_view, std::unique_ptr<InternedTagEntry>> entries;
};

Pool& pool()
{
  // Never destroyed: a widget that outlives static destruction (one held by a static object)
  // still drops its handle safely.
  static Pool* const instance = new Pool;
  return *instance;
}

} // namespace

InternedTag::InternedTag(std::string_view text)
{
  if (text.empty())
    return;
  Pool& p = pool();
  {
    const std::lock_guard lock(p.mutex);
    auto i = p.entries.find(text);
    if (i != p.entries.end()) {
      entry_ = i->second.get();
      ++entry_->handles;
      return;
    }
  }
  acquire(std::string(text));
}

InternedTag::InternedTag(std::string&& text)
{
  if (!text.empty())
    acquire(std::move(text));
}

void InternedTag::acquire(std::string&& text)
{
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  auto i = p.entries.find(text);
  if (i == p.entries.end()) {
    auto entry = std::make_unique<InternedTagEntry>();
    entry->text = std::move(text);
    const std::string_view key = entry->text;
    i = p.entries.emplace(key, std::move(entry)).first;
  }
  entry_ = i->second.get();
  ++entry_->handles;
}

InternedTag::InternedTag(const InternedTag& other) noexcept : entry_(other.entry_)
{
  if (entry_) {
    const std::lock_guard lock(pool().mutex);
    ++entry_->handles;
  }
}

InternedTag& InternedTag::operator=(InternedTag other) noexcept
{
  std::swap(entry_, other.entry_);
  return *this;
}

InternedTag::~InternedTag()
{
  if (!entry_)
    return;
  Pool& p = pool();
  std::unique_ptr<InternedTagEntry> last;  // freed once the lock is released
  const std::lock_guard lock(p.mutex);
  if (--entry_->handles == 0) {
    auto i = p.entries.find(entry_->text);
    last = std::move(i->second);
    p.entries.erase(i);
  }
}

InternedTag InternedTag::adopt(const InternedTagEntry* entry) noexcept
{
  InternedTag tag;
  // Entries are only ever handed out const: the pool itself owns them, mutable.
  tag.entry_ = const_cast<InternedTagEntry*>(entry);
  return tag;
}

InternedTag InternedTag::share(const InternedTagEntry* entry) noexcept
{
  InternedTag borrowed = adopt(entry);
  InternedTag shared = borrowed;
  borrowed.release();  // the handle is still its holder's
  return shared;
}

const InternedTagEntry* InternedTag::release() noexcept { return std::exchange(entry_, nullptr); }

std::string_view InternedTag::text(const InternedTagEntry* entry) noexcept
{
  return entry ? std::string_view(entry->text) : std::string_view();
}

std::size_t InternedTag::poolSize()
{
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  return p.entries.size();
}

} // namespace Wt::detail
