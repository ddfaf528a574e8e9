#ifndef WT_DBO_DETAIL_META_DBO_H
#define WT_DBO_DETAIL_META_DBO_H

#include <memory>

namespace Wt {
namespace Dbo {

class Session;
class SqlStatement;

namespace detail {

class MappingBase;

// The session's record of one object: its key, version and state, its reference count, and
// (once loaded) the object itself. `ptr`s, the session's list of unflushed objects and its
// list of objects changed since the last commit each hold a reference; the record is freed
// when the last one goes.
class MetaDboBase {
public:
  enum StateFlag : unsigned {
    Persisted = 0x1,   // the row exists (as far as this session knows); id_ is its key
    NeedsSave = 0x2,   // new or modified: in the session's list of unflushed objects
    NeedsDelete = 0x4, // removed: in the session's list of unflushed objects
    Changed = 0x8,     // changed since the last commit: in the session's list, with the
                       // state to go back to when the transaction fails
    Saving = 0x10      // being flushed (guards against flushing it again from a relation)
  };

  MetaDboBase(const MetaDboBase&) = delete;
  MetaDboBase& operator=(const MetaDboBase&) = delete;

  void incRef() noexcept { ++refCount_; }
  void decRef() noexcept
  {
    if (--refCount_ == 0)
      release();
  }

  long long id() const { return id_; }
  int version() const { return version_; }
  unsigned state() const { return state_; }
  bool isPersisted() const { return state_ & Persisted; }
  bool isDirty() const { return state_ & (NeedsSave | NeedsDelete); }
  Session* session() const { return session_; }
  MappingBase* mapping() const { return mapping_; }
  bool isLoaded() const { return loaded(); }

  // Writes the object (insert, update or delete) when it has unflushed changes.
  virtual void flush() = 0;
  // Drops the loaded object; it is read again on next use.
  virtual void unload() = 0;
  // Leaves the session, which is going away: the object's collections become empty.
  virtual void detach() = 0;
  // Reads a loaded object's row again into the same object, so that references to it stay
  // valid. Throws ObjectNotFoundException when the row is gone.
  virtual void refresh() = 0;
  // Keeps a copy of the loaded object as it is now (its last committed state), to go back to
  // when the transaction fails; nothing for an object that is not loaded.
  virtual void keepSnapshot() = 0;
  // Puts the kept copy back into the same object (references to it stay valid), or, without
  // one, drops the loaded object so that it is read again. Forgets the copy.
  virtual void restoreSnapshot() = 0;
  virtual void dropSnapshot() noexcept = 0;

protected:
  MetaDboBase() = default;
  virtual ~MetaDboBase() = default;
  virtual bool loaded() const = 0;

private:
  friend class ::Wt::Dbo::Session;
  template <class C> friend class MetaDbo;

  void release() noexcept;

  int refCount_ = 0;
  unsigned state_ = 0;
  long long id_ = -1;
  int version_ = -1;
  Session* session_ = nullptr;
  MappingBase* mapping_ = nullptr;

  // Key, version and state at the last commit, restored when the transaction fails.
  long long savedId_ = -1;
  int savedVersion_ = -1;
  unsigned savedState_ = 0;
};

template <class C> class MetaDbo : public MetaDboBase {
public:
  explicit MetaDbo(std::unique_ptr<C> object);
  MetaDbo(Session& session, MappingBase& mapping, long long id);

  // The object, loaded from the database first when needed (needs an active transaction).
  C* object();

  void flush() override;
  void unload() override;
  void detach() override;
  void refresh() override;
  void keepSnapshot() override;
  void restoreSnapshot() override;
  void dropSnapshot() noexcept override;

  // Reads version and columns of a row whose id column is `column`.
  void readRow(SqlStatement& statement, int column);

  // Attaches a new object to `session` (Session::add).
  void attach(Session& session, MappingBase& mapping);

protected:
  bool loaded() const override { return object_ != nullptr; }

private:
  std::unique_ptr<C> object_;
  std::unique_ptr<C> snapshot_; // the last committed state while Changed (see keepSnapshot)

  void adopt(std::unique_ptr<C> object);
  void load();
  void save();
  void erase();
};

} // namespace detail
} // namespace Dbo
} // namespace Wt

#endif
