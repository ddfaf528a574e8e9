#ifndef WT_DBO_PTR_H
#define WT_DBO_PTR_H

#include <Wt/Dbo/detail/MetaDbo.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace Wt {
namespace Dbo {

class Session;

/// A shared reference to a persisted (or to-be-persisted) object of class C.
///
/// Within one session, every row is one object: all `ptr`s to the same row share it. The
/// object is loaded on first access (which needs an active `Transaction`), and freed when
/// the last `ptr` to it goes, unless it still has unflushed changes. Access through `->` and
/// `*` is read-only; `modify()` gives write access and marks the object for the next flush.
///
/// A ptr is used on the thread of its session. A ptr that outlives its session keeps a loaded
/// object readable, but can no longer load, save or remove it.
template <class C> class ptr {
public:
  using element_type = C;

  ptr() noexcept = default;
  ptr(std::nullptr_t) noexcept {}

  /// Takes ownership of a new object, not yet in any session (see `Session::add`).
  explicit ptr(std::unique_ptr<C> object);

  ptr(const ptr& other) noexcept;
  ptr(ptr&& other) noexcept : meta_(std::exchange(other.meta_, nullptr)) {}
  ptr& operator=(const ptr& other) noexcept;
  ptr& operator=(ptr&& other) noexcept;
  ~ptr();

  /// Makes this ptr null.
  void reset() noexcept;

  /// The object, read-only; loads it when needed. Throws `Exception` for a null ptr and
  /// `ObjectNotFoundException` when the row no longer exists.
  const C* operator->() const;
  const C& operator*() const;
  const C* get() const;

  /// The object for writing: marks it modified, so that the next flush stores it. The first
  /// change in a transaction that has only read takes the database's write lock; when another
  /// session committed meanwhile, the object is first read again in place (same address, so
  /// references to it stay valid), and the change starts from the current row. Throws
  /// `ObjectNotFoundException` when that row is gone.
  C* modify() const;

  /// Marks the object for deletion at the next flush (taking the write lock as `modify()`
  /// does). An object that was never stored simply leaves its session.
  void remove() const;

  /// Drops the loaded copy and any unflushed change to it; the row is read again on next
  /// access.
  void reread() const;

  /// Frees the loaded copy from memory when it is stored and was not changed since the last
  /// commit (otherwise does nothing). The row is read again on next
  /// access. Views call it after rendering, so that idle sessions keep no copies.
  void purge() const;

  /// The database key, or -1 while the object is not stored.
  long long id() const { return meta_ ? meta_->id() : -1; }

  /// The version last read or written (optimistic locking), -1 while not stored.
  int version() const { return meta_ ? meta_->version() : -1; }

  /// Whether the object is not (yet) stored in the database.
  bool isTransient() const { return !meta_ || !meta_->isPersisted(); }

  /// Whether the object has changes that the next flush writes.
  bool isDirty() const { return meta_ && meta_->isDirty(); }

  /// Whether the object is loaded in memory (and not only known by its id).
  bool isLoaded() const { return meta_ && meta_->isLoaded(); }

  /// The session the object belongs to, or nullptr.
  Session* session() const { return meta_ ? meta_->session() : nullptr; }

  explicit operator bool() const noexcept { return meta_ != nullptr; }

  bool operator==(const ptr& other) const noexcept { return meta_ == other.meta_; }
  bool operator!=(const ptr& other) const noexcept { return meta_ != other.meta_; }
  bool operator<(const ptr& other) const noexcept { return meta_ < other.meta_; }
  bool operator==(std::nullptr_t) const noexcept { return meta_ == nullptr; }
  bool operator!=(std::nullptr_t) const noexcept { return meta_ != nullptr; }

  /// For the mapping layer: a ptr to a session record.
  explicit ptr(detail::MetaDbo<C>* meta) noexcept;
  detail::MetaDbo<C>* meta() const noexcept { return meta_; }

private:
  detail::MetaDbo<C>* meta_ = nullptr;
};

/// A new object of class C wrapped in a ptr, not yet in any session.
template <class C, typename... Args> ptr<C> make_ptr(Args&&... args)
{
  return ptr<C>(std::make_unique<C>(std::forward<Args>(args)...));
}

/// Optional base of a mapped class C: lets the object reach its own ptr, id and session.
/// Copying an object does not copy this link.
template <class C> class Dbo {
public:
  Dbo() = default;
  Dbo(const Dbo&) noexcept {}
  Dbo& operator=(const Dbo&) noexcept { return *this; }

  /// The object's database key, -1 while it is not stored.
  long long id() const { return meta_ ? meta_->id() : -1; }

  /// The session the object belongs to, or nullptr.
  Session* session() const { return meta_ ? meta_->session() : nullptr; }

  /// A ptr to this object; null when the object is not held by a ptr.
  ptr<C> self() const { return ptr<C>(meta_); }

private:
  template <class> friend class detail::MetaDbo;
  detail::MetaDbo<C>* meta_ = nullptr;
};

} // namespace Dbo
} // namespace Wt

#endif

#include <Wt/Dbo/Dbo.h>
