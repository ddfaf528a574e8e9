#include "AuthTokens.h"

#include "Token.h"
#include "User.h"

#include <Wt/Auth/AbstractUserDatabase.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlStatement.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/Dbo/WtSqlTraits.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Runs a statement that changes rows, binding `values` to its placeholders in their order.
template <class... Values>
void execute(Wt::Dbo::Session& session, const std::string& sql, const Values&... values)
{
  Wt::Dbo::ScopedStatement statement(session.connection(), sql);
  int column = 0;
  (Wt::Dbo::sql_value_traits<Values>::bind(values, statement.get(), column++, -1), ...);
  statement->execute();
}

} // namespace

AuthTokens::AuthTokens(Wt::Dbo::Session& session, Wt::Dbo::ptr<User> user)
    : session_(session), user_(std::move(user))
{
}

void AuthTokens::add(const std::string& hash, const Wt::WDateTime& expires)
{
  Wt::Dbo::Transaction transaction(session_);
  removeExpired(Wt::WDateTime::currentDateTime());
  insert(hash, expires);
  transaction.commit();
}

void AuthTokens::remove(const std::string& hash)
{
  Wt::Dbo::Transaction transaction(session_);
  execute(session_, "delete from token where user_id = ? and value = ?", user_.id(), hash);
  transaction.commit();
}

int AuthTokens::replace(const std::string& oldHash, const std::string& newHash)
{
  Wt::Dbo::Transaction transaction(session_);
  const Wt::WDateTime now = Wt::WDateTime::currentDateTime();
  // A write first: on SQLite it takes the write lock before anything is read, so that what
  // follows reads the rows as other sessions committed them.
  removeExpired(now);
  const Wt::WDateTime expires =
      session_.query<Wt::WDateTime>("select coalesce(original_expires, expires) from token")
          .where("user_id = ?")
          .bind(user_.id())
          .where("value = ?")
          .bind(oldHash)
          .where("expires > ?")
          .bind(now)
          .resultValue();
  if (!expires.isValid()) {
    transaction.commit();
    return 0;
  }
  insert(newHash, expires);
  // Only cuts: a token with less left keeps it, and one cut already keeps the grace it has.
  // Another session replacing the same token at once finds it still usable either way, and
  // its replacement gets the same expiry.
  const Wt::WDateTime graceEnd =
      now.addSecs(Wt::Auth::AbstractUserDatabase::kReplacedAuthTokenGrace);
  execute(session_,
          "update token set original_expires = coalesce(original_expires, expires), "
          "expires = ?, version = version + 1 where user_id = ? and value = ? and expires > ?",
          graceEnd, user_.id(), oldHash, graceEnd);
  transaction.commit();
  return std::max(0, now.secsTo(expires));
}

void AuthTokens::removeExpired(const Wt::WDateTime& now)
{
  execute(session_, "delete from token where user_id = ? and expires <= ?", user_.id(), now);
}

void AuthTokens::insert(const std::string& hash, const Wt::WDateTime& expires)
{
  const long long sameHash = session_.query<long long>("select count(1) from token")
                                 .where("value = ?")
                                 .bind(hash)
                                 .resultValue();
  if (sameHash != 0)
    throw std::runtime_error("Token hash collision");
  const long long held = session_.query<long long>("select count(1) from token")
                             .where("user_id = ?")
                             .bind(user_.id())
                             .resultValue();
  // A full account makes room by giving up the token that expires first: refusing the new
  // token would log the visitor out at the next visit.
  if (held > kMaxBeforeAdd)
    execute(session_,
            "delete from token where id = (select id from token where user_id = ? "
            "order by expires limit 1)",
            user_.id());
  auto token = std::make_unique<Token>(hash, expires);
  // Set on the token alone: adding it through the account's collection would write the
  // account's row too, which sessions replacing tokens at once must not all do.
  token->user = user_;
  session_.add(std::move(token));
}
