#ifndef WT_DBO_EXCEPTION_H
#define WT_DBO_EXCEPTION_H

#include <stdexcept>
#include <string>

namespace Wt {
namespace Dbo {

/// Base of every error raised by the mapping layer and its backends.
///
/// `code()` carries the backend's own error name when there is one (for SQLite the
/// extended result code as text, e.g. "SQLITE_CONSTRAINT_FOREIGNKEY"), otherwise it is empty.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message, const std::string& code = std::string());

  const std::string& code() const noexcept { return code_; }

private:
  std::string code_;
};

/// Raised by `Session::load()` and by dereferencing a `ptr` whose row does not exist.
class ObjectNotFoundException : public Exception {
public:
  ObjectNotFoundException(const std::string& table, long long id);
};

/// Raised by `Query::resultValue()` when the query yields more than one row.
class NoUniqueResultException : public Exception {
public:
  NoUniqueResultException();
};

/// Raised by a flush when the row was changed or deleted by another session since this
/// session read it (optimistic locking through the `version` column). The transaction that
/// flushed is no longer usable; roll it back, reread the object and retry the change.
class StaleObjectException : public Exception {
public:
  StaleObjectException(const std::string& table, long long id, int version);
};

} // namespace Dbo
} // namespace Wt

#endif
