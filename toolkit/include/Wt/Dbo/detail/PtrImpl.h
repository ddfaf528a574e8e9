/*
 * Gives access to a shared session record through handles that count their references on the
 * record itself. Reading through a handle loads the object when needed, while modify() and
 * remove() only report the change to the session, and the record's flush() writes it.
 * Dereferencing a null ptr throws; remove(), reread() and purge() ignore one.
 */
#ifndef WT_DBO_DETAIL_PTRIMPL_H
#define WT_DBO_DETAIL_PTRIMPL_H

// ptr: reference counting and access to the session record.
// Included by <Wt/Dbo/Dbo.h> once every class of the layer is declared.

#include <Wt/Dbo/Exception.h>

#include <typeinfo>

namespace Wt {
namespace Dbo {

/// Binding a ptr binds its key (NULL for a null or unsaved ptr).
template <class C> struct sql_value_traits<ptr<C>> {
  static void bind(const ptr<C>& v, SqlStatement* s, int column, int)
  {
    if (v && !v.isTransient())
      s->bind(column, v.id());
    else
      s->bindNull(column);
  }
};

template <class C>
ptr<C>::ptr(std::unique_ptr<C> object)
    : meta_(object ? new detail::MetaDbo<C>(std::move(object)) : nullptr)
{
  // A new record starts with a count of 0, so this first reference makes it 1.
  if (meta_)
    meta_->incRef();
}

template <class C> ptr<C>::ptr(detail::MetaDbo<C>* meta) noexcept : meta_(meta)
{
  if (meta_)
    meta_->incRef();
}

template <class C> ptr<C>::ptr(const ptr& other) noexcept : meta_(other.meta_)
{
  if (meta_)
    meta_->incRef();
}

template <class C> ptr<C>& ptr<C>::operator=(const ptr& other) noexcept
{
  if (other.meta_)
    other.meta_->incRef();
  reset();
  meta_ = other.meta_;
  return *this;
}

template <class C> ptr<C>& ptr<C>::operator=(ptr&& other) noexcept
{
  if (this != &other) {
    reset();
    // Takes over the other ptr's reference, so the count of that record does not change.
    meta_ = std::exchange(other.meta_, nullptr);
  }
  return *this;
}

template <class C> ptr<C>::~ptr()
{
  reset();
}

template <class C> void ptr<C>::reset() noexcept
{
  // meta_ is cleared before decRef(), which may free the record and the object with it.
  if (meta_)
    std::exchange(meta_, nullptr)->decRef();
}

template <class C> const C* ptr<C>::get() const
{
  if (!meta_)
    throw Exception(std::string("Dbo: dereferencing a null ptr to ") + typeid(C).name());
  return meta_->object();
}

template <class C> const C* ptr<C>::operator->() const
{
  return get();
}

template <class C> const C& ptr<C>::operator*() const
{
  return *get();
}

template <class C> C* ptr<C>::modify() const
{
  // Loading comes before marking, because save() writes nothing for a record without an object. A
  // flush clears NeedsSave, so changes made later through a kept pointer need another modify()
  // call to be written.
  C* object = const_cast<C*>(get());
  if (Session* s = meta_->session())
    s->markDirty(*meta_);
  return object;
}

template <class C> void ptr<C>::remove() const
{
  if (!meta_ || !meta_->session())
    return;
  if (meta_->isPersisted())
    meta_->session()->markRemoved(*meta_);
  else
    meta_->session()->discard(*meta_);
}

template <class C> void ptr<C>::reread() const
{
  if (!meta_ || !meta_->session() || !meta_->isPersisted())
    return;
  meta_->session()->discard(*meta_);
  meta_->unload();
}

template <class C> void ptr<C>::purge() const
{
  using detail::MetaDboBase;
  // Unloading would lose unflushed changes, and with Changed set, restoreSnapshot() still needs
  // the object to put the kept copy back into it.
  if (meta_ && meta_->session() && meta_->isPersisted() &&
      !(meta_->state() &
        (MetaDboBase::NeedsSave | MetaDboBase::NeedsDelete | MetaDboBase::Changed)))
    meta_->unload();
}

} // namespace Dbo
} // namespace Wt

#endif
