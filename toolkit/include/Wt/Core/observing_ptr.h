#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace Wt::Core {

/// Base of objects that others may observe without owning them (`observing_ptr`, signal
/// connections to member functions). Observers learn of the object's destruction because the
/// token it hands out expires in its destructor.
///
/// Not synchronised: an observable and its observers are used by one thread at a time (a
/// session's). A copy is a new object with observers of its own.
///
/// Memory: one pointer inline; the token is made when it is first asked for (most objects are
/// never observed) and holds itself alive until this object is destroyed.
class observable {
public:
  observable() noexcept = default;
  observable(const observable&) noexcept {}
  observable& operator=(const observable&) noexcept { return *this; }
  virtual ~observable();

  /// A token that expires when this object is destroyed.
  std::weak_ptr<const void> observerToken() const;

private:
  struct Token;

  mutable Token* token_ = nullptr;  // null until observed
};

/// A pointer to an observable object that reads as null once the object has been destroyed.
/// It does not own the object. `T` must derive from `observable` (a `WObject` does).
template <class T> class observing_ptr {
public:
  observing_ptr() noexcept = default;
  observing_ptr(std::nullptr_t) noexcept {}
  observing_ptr(T* object) : object_(object)
  {
    static_assert(std::is_base_of_v<observable, std::remove_cv_t<T>>,
                  "observing_ptr<T> needs T to derive from Wt::Core::observable (e.g. WObject)");
    if (object)
      token_ = object->observerToken();
  }
  template <class S, class = std::enable_if_t<std::is_convertible_v<S*, T*>>>
  observing_ptr(const observing_ptr<S>& other) noexcept
      : object_(other.object_), token_(other.token_)
  {
  }

  /// The object, or null when none was given or it has been destroyed.
  T* get() const noexcept { return token_.expired() ? nullptr : object_; }
  T* operator->() const noexcept { return get(); }
  T& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }

  /// Whether an object was given and has been destroyed since.
  bool observedDeleted() const noexcept { return object_ != nullptr && token_.expired(); }

  void reset(T* object = nullptr) { *this = observing_ptr(object); }

  friend bool operator==(const observing_ptr& a, const observing_ptr& b) noexcept
  {
    return a.get() == b.get();
  }
  friend bool operator==(const observing_ptr& a, const T* b) noexcept { return a.get() == b; }
  friend bool operator==(const observing_ptr& a, std::nullptr_t) noexcept { return !a; }

private:
  template <class S> friend class observing_ptr;

  T* object_ = nullptr;
  std::weak_ptr<const void> token_;
};

} // namespace Wt::Core
