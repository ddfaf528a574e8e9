#include "widgets/InternedText.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace Wt::detail {

class InternedTextEntry {
public:
  explicit InternedTextEntry(std::string&& value) : text(std::move(value)) {}

  const std::string text;
  // Changes from 0 and to 0 only under the pool's mutex, so that an entry found in the pool is
  // never one being removed; other changes need no lock.
  mutable std::atomic<std::size_t> handles = 0;
};

namespace {

// Entries are found by their text without making one.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  std::size_t operator()(const InternedTextEntry& entry) const { return (*this)(entry.text); }
};

struct TextEqual {
  using is_transparent = void;
  static std::string_view text(std::string_view text) { return text; }
  static std::string_view text(const InternedTextEntry& entry) { return entry.text; }
  template <class A, class B> bool operator()(const A& a, const B& b) const { return text(a) == text(b); }
};

struct Pool {
  std::mutex mutex;
  // The entries themselves are the set's nodes, which never move.
  std::unordered_set<InternedTextEntry, TextHash, TextEqual> entries;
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
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  auto i = p.entries.find(std::string_view(text));
  if (i == p.entries.end())
    i = p.entries.emplace(std::string(std::forward<Text>(text))).first;
  i->handles.fetch_add(1, std::memory_order_relaxed);
  return &*i;
}

} // namespace

InternedText::InternedText(std::string_view text) : entry_(text.empty() ? nullptr : acquire(text)) {}

InternedText::InternedText(std::string&& text) : entry_(text.empty() ? nullptr : acquire(std::move(text))) {}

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
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  if (entry_->handles.fetch_sub(1, std::memory_order_acq_rel) == 1)
    p.entries.erase(p.entries.find(std::string_view(entry_->text)));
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
  borrowed.release();  // the handle is still its holder's
  return shared;
}

const InternedTextEntry* InternedText::release() noexcept { return std::exchange(entry_, nullptr); }

std::string_view InternedText::text(const InternedTextEntry* entry) noexcept
{
  return entry ? std::string_view(entry->text) : std::string_view();
}

std::size_t InternedText::poolSize()
{
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  return p.entries.size();
}

} // namespace Wt::detail
