#ifndef WT_DBO_TRANSACTION_H
#define WT_DBO_TRANSACTION_H

namespace Wt {
namespace Dbo {

class Session;

/// A database transaction on a session, as a scope.
///
/// Transactions on one session nest: only the outermost one begins and ends the database
/// transaction, and its commit flushes and writes everything. A transaction destroyed while
/// still active commits, except when it is destroyed by an exception unwinding the stack,
/// when it rolls back. The destructor never throws (a failed commit there is rolled back and
/// reported on standard error); call `commit()` to get the error as an exception.
///
/// A transaction that only reads never takes the database's write lock, so it neither waits
/// for writers nor holds them up; it takes the lock with its first change (see `ptr::modify`
/// and the backend's notes).
///
/// Rolling back any level rolls back the whole database transaction at once and discards the
/// session's changes since the last commit (see `Session`): nothing of them is written later.
/// Enclosing transactions are then no longer active: their `commit()` throws, their
/// `rollback()` does nothing, and changes made before the outermost one ends are discarded
/// when it does.
class Transaction {
public:
  explicit Transaction(Session& session);
  ~Transaction() noexcept;

  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  /// Whether this transaction can still be used (not ended, not rolled back by a nested one).
  bool isActive() const;

  /// Ends this level. For the outermost level: flushes and commits, returning true; on
  /// failure rolls back (discarding the changes) and throws. For a nested level: returns false.
  /// Throws `Exception` when a nested transaction rolled back the database transaction.
  bool commit();

  /// Ends this level and rolls back the database transaction.
  void rollback();

  Session& session() const { return session_; }

private:
  Session& session_;
  bool open_ = true;
  int uncaughtExceptions_;
};

} // namespace Dbo
} // namespace Wt

#endif
