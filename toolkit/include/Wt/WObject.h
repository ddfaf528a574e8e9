#pragma once

#include <Wt/Core/observing_ptr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Wt {

/// The base of widgets, timers and other objects of a session: a name, a unique id, owned
/// children, and destruction tracking (a connection to a member function of a destroyed object
/// never fires; `Core::observing_ptr` reads as null).
///
/// Ownership: an object owns the children given to `addChild` and destroys them, last added
/// first, when it is destroyed. Not synchronised: used by its session's thread only.
///
/// Memory: an object without a name and children keeps only its number and its destruction
/// token inline.
class WObject : public Core::observable {
public:
  WObject();
  ~WObject() override;

  WObject(const WObject&) = delete;
  WObject& operator=(const WObject&) = delete;

  /// An id unique in its session and not guessable from another one: "o", the session's
  /// random id prefix and a count, in letters and digits. Widgets give their DOM id.
  virtual const std::string id() const;

  virtual void setObjectName(const std::string& name);
  /// The name given with `setObjectName` (empty by default), used by `findWidget`.
  virtual std::string objectName() const;

  /// Takes ownership of `child` and returns it.
  WObject* addChild(std::unique_ptr<WObject> child);
  template <class T> T* addChild(std::unique_ptr<T> child)
  {
    static_assert(std::is_base_of_v<WObject, T>, "addChild takes objects derived from WObject");
    T* result = child.get();
    addChild(std::unique_ptr<WObject>(std::move(child)));
    return result;
  }

  /// Gives ownership of `child` back to the caller; null when `child` is not a child of this
  /// object. Safe while `child` is running its own code (a timer may remove itself in its own
  /// timeout handler): the object lives until the returned pointer is dropped, and signals
  /// being emitted by it stop calling further slots once it is gone.
  std::unique_ptr<WObject> removeChild(WObject* child);
  template <class T> std::unique_ptr<T> removeChild(T* child)
  {
    static_assert(std::is_base_of_v<WObject, T>, "removeChild takes objects derived from WObject");
    return std::unique_ptr<T>(
        static_cast<T*>(removeChild(static_cast<WObject*>(child)).release()));
  }

private:
  // Few objects have a name or children: both live in a block made when first needed.
  struct NameAndChildren;

  std::uint64_t number_;
  std::unique_ptr<NameAndChildren> extras_;

  NameAndChildren& extras();
};

} // namespace Wt
