/*
 * Binds one level of a session's transaction to a scope: the constructor enters the level, and
 * commit(), rollback() or the destructor leaves it. Clearing open_ before the session is called
 * keeps a throwing commit from being ended again by the destructor.
 */
#include <Wt/Dbo/Transaction.h>

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/Session.h>

#include <exception>
#include <iostream>

namespace Wt {
namespace Dbo {

Transaction::Transaction(Session& session)
    : session_(session), uncaughtExceptions_(std::uncaught_exceptions())
{
  session_.enterLevel();
}

Transaction::~Transaction() noexcept
{
  if (!open_)
    return;
  open_ = false;
  // Comparing counts lets a transaction opened during unwinding still commit: 1 against 1 means no
  // new exception.
  if (session_.rolledBack_ || std::uncaught_exceptions() > uncaughtExceptions_) {
    session_.rollbackLevel();
    return;
  }
  try {
    session_.commitLevel();
  } catch (const std::exception& e) {
    std::cerr << "Dbo: the transaction could not be committed and was rolled back: " << e.what()
              << '\n';
  }
}

bool Transaction::isActive() const
{
  return open_ && !session_.rolledBack_;
}

bool Transaction::commit()
{
  if (!open_)
    throw Exception("Dbo: commit() of a transaction that has already ended");
  open_ = false;
  return session_.commitLevel();
}

void Transaction::rollback()
{
  if (!open_)
    return;
  open_ = false;
  session_.rollbackLevel();
}

} // namespace Dbo
} // namespace Wt
