/*
 * Maps the authentication framework's accounts onto rows of the user and token tables through one
 * Dbo session. Operations that name an account go through loadUser, which leaves the row in the
 * shared cachedUser_; lookups by name, provider identity or token hash put their result there too,
 * so the calls that follow for the same account need no new query. Writes change that row inside a
 * Dbo transaction, which nests in one the framework opened with startTransaction, and then the
 * outermost commit decides. A failed or rolled back framework transaction also empties the cache.
 * Login records take a separate path that flushes at once and retries on conflict.
 */
#include "BlogUserDatabase.h"

#include "AuthTokens.h"
#include "IdNumber.h"
#include "User.h"

#include <Wt/Auth/Identity.h>
#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/backend/Postgres.h>

namespace {

bool isLoginName(const std::string& provider)
{
  return provider == Wt::Auth::Identity::LoginName;
}

} // namespace

InvalidUser::InvalidUser(const std::string& id) : std::runtime_error("Invalid user: " + id) {}

BlogUserDatabase::TransactionImpl::TransactionImpl(BlogUserDatabase& users)
    : Wt::Dbo::Transaction(users.dbSession_), users_(users)
{
}

// The framework's contract: a transaction neither committed nor rolled back is rolled back.
BlogUserDatabase::TransactionImpl::~TransactionImpl()
{
  // False after a commit or an explicit rollback, so those are not undone here. The rollback has
  // to run in this destructor: in the base destructors the override is no longer reached and the
  // cached account would survive.
  if (isActive())
    rollback();
}

void BlogUserDatabase::TransactionImpl::commit()
{
  try {
    Wt::Dbo::Transaction::commit();
  } catch (...) {
    users_.forgetFailedChanges();
    throw;
  }
}

void BlogUserDatabase::TransactionImpl::rollback()
{
  Wt::Dbo::Transaction::rollback();
  users_.forgetFailedChanges();
}

BlogUserDatabase::BlogUserDatabase(Wt::Dbo::Session& session) : dbSession_(session) {}

BlogUserDatabase::~BlogUserDatabase()
{
  cachedUser_.reset();
}

std::unique_ptr<Wt::Auth::AbstractUserDatabase::Transaction> BlogUserDatabase::startTransaction()
{
  // A group of reads and writes (checking a password and recording the attempt) starts from
  // the account's current row: another session may have recorded attempts meanwhile, and
  // throttling must count them.
  if (!dbSession_.transactionActive())
    cachedUser_.purge();
  // Constructed after the test above because it makes the session's transaction active, and the
  // purge would then be skipped.
  return std::make_unique<TransactionImpl>(*this);
}

void BlogUserDatabase::forgetFailedChanges()
{
  // The session has dropped what the transaction added; the cache must not keep it either
  // (a failed registration's account still carries the name it was refused).
  cachedUser_.reset();
}

void BlogUserDatabase::loadUser(const std::string& id) const
{
  // A hit opens no transaction, and the cached row may have been purged, in which case its fields
  // are read on first access. Callers that touch fields therefore hold a transaction of their own.
  if (cachedUser_ && std::to_string(cachedUser_.id()) == id)
    return;
  Wt::Dbo::Transaction transaction(dbSession_);
  // Text such as "12x" becomes -1, while text without a leading number throws before the cache is
  // changed. When no row matches, the cache ends up null.
  cachedUser_ = dbSession_.find<User>().where("id = ?").bind(parseIdNumber(id)).resultValue();
  transaction.commit();
}

const Wt::Dbo::ptr<User>& BlogUserDatabase::requireUser(const Wt::Auth::User& user) const
{
  // The returned reference is to cachedUser_ itself, so the next lookup of another account changes
  // what it points to.
  loadUser(user.id());
  if (!cachedUser_)
    throw InvalidUser(user.id());
  return cachedUser_;
}

Wt::Auth::User BlogUserDatabase::accountOf(const Wt::Dbo::ptr<User>& user) const
{
  // The id is written just as loadUser compares it, so a later call with this account hits the
  // cache. A null row gives an invalid framework user instead of an exception.
  return user ? Wt::Auth::User(std::to_string(user.id()), *this) : Wt::Auth::User();
}

Wt::Dbo::ptr<User> BlogUserDatabase::dboUser(const Wt::Auth::User& user) const
{
  loadUser(user.id());
  return cachedUser_;
}

Wt::Auth::User BlogUserDatabase::findWithId(const std::string& id) const
{
  loadUser(id);
  return cachedUser_ ? Wt::Auth::User(id, *this) : Wt::Auth::User();
}

Wt::Auth::User BlogUserDatabase::findWithIdentity(const std::string& provider,
                                                  const Wt::WString& identity) const
{
  Wt::Dbo::Transaction transaction(dbSession_);
  // A database from before names were unique may hold a name (or identity) twice: the oldest
  // account has it. The condition on empty values keeps accounts without a name (or identity)
  // from being found, and lets SQLite use the unique index, which leaves those accounts out.
  if (isLoginName(provider)) {
    // The cached account answers when it already has this name; otherwise the query replaces it,
    // with null when nobody has the name.
    if (!cachedUser_ || cachedUser_->name != identity)
      cachedUser_ = dbSession_.find<User>()
                        .where("name = ?")
                        .bind(identity)
                        .where("name <> ''")
                        .orderBy("id")
                        .limit(1)
                        .resultValue();
  } else {
    cachedUser_ = dbSession_.find<User>()
                      .where("oauth_provider = ?")
                      .bind(provider)
                      .where("oauth_id = ?")
                      .bind(identity.toUTF8())
                      .where("oauth_provider <> ''")
                      .orderBy("id")
                      .limit(1)
                      .resultValue();
  }
  transaction.commit();
  return accountOf(cachedUser_);
}

void BlogUserDatabase::addIdentity(const Wt::Auth::User& user, const std::string& provider,
                                   const Wt::WString& identity)
{
  Wt::Dbo::Transaction transaction(dbSession_);
  User* row = requireUser(user).modify();
  // A row has room for one login name and one provider pair. Adding an identity of provider B to
  // an account that had one of provider A overwrites it, and identity() for A then returns an
  // empty string.
  if (isLoginName(provider)) {
    row->name = identity;
  } else {
    row->oauthProvider = provider;
    row->oauthId = identity.toUTF8();
  }
  transaction.commit();
}

Wt::WString BlogUserDatabase::identity(const Wt::Auth::User& user,
                                       const std::string& provider) const
{
  Wt::Dbo::Transaction transaction(dbSession_);
  const Wt::Dbo::ptr<User>& row = requireUser(user);
  Wt::WString result;
  if (isLoginName(provider))
    result = row->name;
  else if (provider == row->oauthProvider)
    result = Wt::WString::fromUTF8(row->oauthId);
  transaction.commit();
  return result;
}

void BlogUserDatabase::removeIdentity(const Wt::Auth::User& user, const std::string& provider)
{
  Wt::Dbo::Transaction transaction(dbSession_);
  // modify() marks the row as changed, so it is called only in the branches that clear something;
  // a provider that is not the stored one leaves the row alone.
  const Wt::Dbo::ptr<User>& row = requireUser(user);
  if (isLoginName(provider)) {
    row.modify()->name = Wt::WString();
  } else if (provider == row->oauthProvider) {
    User* changed = row.modify();
    changed->oauthProvider.clear();
    changed->oauthId.clear();
  }
  transaction.commit();
}

Wt::Auth::User BlogUserDatabase::registerNew()
{
  cachedUser_ = dbSession_.add(std::make_unique<User>());
  // The insert has to happen now because the database assigns the id, and accountOf builds the
  // framework's account from it.
  dbSession_.flush();
  return accountOf(cachedUser_);
}

Wt::Auth::AccountStatus BlogUserDatabase::status(const Wt::Auth::User&) const
{
  return Wt::Auth::AccountStatus::Normal;
}

void BlogUserDatabase::setStatus(const Wt::Auth::User&, Wt::Auth::AccountStatus)
{
  throw std::runtime_error("Changing status is not supported.");
}

void BlogUserDatabase::setPassword(const Wt::Auth::User& user,
                                   const Wt::Auth::PasswordHash& password)
{
  Wt::Dbo::Transaction transaction(dbSession_);
  User* row = requireUser(user).modify();
  row->password = password.value();
  row->passwordMethod = password.function();
  row->passwordSalt = password.salt();
  transaction.commit();
}

Wt::Auth::PasswordHash BlogUserDatabase::password(const Wt::Auth::User& user) const
{
  Wt::Dbo::Transaction transaction(dbSession_);
  const Wt::Dbo::ptr<User>& row = requireUser(user);
  // Method, salt, then hash: the arguments are all strings, so a swapped order would compile and
  // make every password check fail.
  Wt::Auth::PasswordHash result(row->passwordMethod, row->passwordSalt, row->password);
  transaction.commit();
  return result;
}

void BlogUserDatabase::addAuthToken(const Wt::Auth::User& user, const Wt::Auth::Token& token)
{
  // requireUser runs before add, so an unknown account throws InvalidUser without any token being
  // stored.
  AuthTokens(dbSession_, requireUser(user)).add(token.hash(), token.expirationTime());
}

void BlogUserDatabase::removeAuthToken(const Wt::Auth::User& user, const std::string& hash)
{
  AuthTokens(dbSession_, requireUser(user)).remove(hash);
}

Wt::Auth::User BlogUserDatabase::findWithAuthToken(const std::string& hash) const
{
  Wt::Dbo::Transaction transaction(dbSession_);
  // The table name is quoted because user is a reserved word in PostgreSQL. A token that has
  // expired finds nobody even while its row is still stored, and the cache is then null.
  cachedUser_ =
      dbSession_
          .query<Wt::Dbo::ptr<User>>("select u from \"user\" u join token t on u.id = t.user_id")
          .where("t.value = ?")
          .bind(hash)
          .where("t.expires > ?")
          .bind(Wt::WDateTime::currentDateTime())
          .resultValue();
  transaction.commit();
  return accountOf(cachedUser_);
}

int BlogUserDatabase::updateAuthToken(const Wt::Auth::User& user, const std::string& oldHash,
                                      const std::string& newHash)
{
  return AuthTokens(dbSession_, requireUser(user)).replace(oldHash, newHash);
}

void BlogUserDatabase::updateLoginRecord(const Wt::Auth::User& user,
                                         const std::function<void(User&)>& change)
{
  for (int attempt = 1;; ++attempt) {
    Wt::Dbo::Transaction transaction(dbSession_);
    const Wt::Dbo::ptr<User>& row = requireUser(user);
    // Runs once per attempt, up to four times in all, each time on the row as it stands then.
    change(*row.modify());
    try {
      // Sends the update here, so that a version conflict surfaces inside this try. Nested in an
      // outer transaction, the commit below writes nothing yet, and the conflict would appear only
      // at the outer commit, beyond the retry.
      dbSession_.flush();
      transaction.commit();
      return;
    } catch (const Wt::Dbo::StaleObjectException&) {
      // With a limit of 4, three conflicts are retried and the fourth propagates. This handler
      // must precede the one for Exception, its base class, which would otherwise catch the
      // conflict and judge it by its code.
      if (attempt == kLoginRecordAttempts)
        throw;
      // Drops the outdated copy together with its change. The id stays cached, so the next round
      // finds the same account and modifies freshly read values.
      row.reread();
    } catch (const Wt::Dbo::Exception& e) {
      // On PostgreSQL a deadlock, a serialization failure or a lost connection: nothing was
      // written, and the record may be tried again from the current row.
      if (attempt == kLoginRecordAttempts || !Wt::Dbo::backend::Postgres::isRetryable(e.code()))
        throw;
      row.reread();
    }
  }
}

void BlogUserDatabase::setFailedLoginAttempts(const Wt::Auth::User& user, int count)
{
  updateLoginRecord(user, [count](User& row) { row.failedLoginAttempts = count; });
}

int BlogUserDatabase::failedLoginAttempts(const Wt::Auth::User& user) const
{
  Wt::Dbo::Transaction transaction(dbSession_);
  const int result = requireUser(user)->failedLoginAttempts;
  transaction.commit();
  return result;
}

void BlogUserDatabase::setLastLoginAttempt(const Wt::Auth::User& user, const Wt::WDateTime& time)
{
  // Capturing the time by reference is enough, since every attempt finishes before
  // updateLoginRecord returns.
  updateLoginRecord(user, [&time](User& row) { row.lastLoginAttempt = time; });
}

Wt::WDateTime BlogUserDatabase::lastLoginAttempt(const Wt::Auth::User& user) const
{
  Wt::Dbo::Transaction transaction(dbSession_);
  const Wt::WDateTime result = requireUser(user)->lastLoginAttempt;
  transaction.commit();
  return result;
}
