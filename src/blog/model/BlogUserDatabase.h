#ifndef BLOG_MODEL_BLOG_USER_DATABASE_H
#define BLOG_MODEL_BLOG_USER_DATABASE_H

#include <Wt/Auth/AbstractUserDatabase.h>
#include <Wt/Dbo/Session.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/Dbo/ptr.h>

#include <functional>
#include <stdexcept>
#include <string>

class User;

/// An operation named an account that does not exist (any more). `what()` is "Invalid user: "
/// followed by the account id.
class InvalidUser : public std::runtime_error {
public:
  explicit InvalidUser(const std::string& id);
};

/// The blog's accounts as the authentication framework sees them: the `user` and `token`
/// tables reached through the owning session. A framework account's id is the decimal text of
/// the row's `id`.
///
/// Keeps the last account it looked up (`cachedUser_`) and reloads only when asked about
/// another one; accounts changed by other sessions are seen at the next query, a cached one
/// is not refreshed while its id keeps matching.
///
/// Belongs to one `BlogSession` and is used by that session's thread only; the session must
/// outlive it. Operations on an account that does not exist throw `InvalidUser`; database
/// errors propagate as the toolkit's exceptions.
class BlogUserDatabase : public Wt::Auth::AbstractUserDatabase {
public:
  /// A transaction of the blog's database as the framework asks for one: a
  /// `Wt::Dbo::Transaction` on the user database's session (nested in an open one). Rolled
  /// back when destroyed before it ends. When it is rolled back, or its commit fails (another
  /// session registered the same name meanwhile), the session drops the transaction's changes
  /// and the user database its cached account, so that nothing of the failed attempt is
  /// written later or found by a lookup. `commit()` rethrows the database's error.
  class TransactionImpl : public Wt::Auth::AbstractUserDatabase::Transaction,
                          public Wt::Dbo::Transaction {
  public:
    /// `users` must outlive the transaction.
    explicit TransactionImpl(BlogUserDatabase& users);
    ~TransactionImpl() override;

    void commit() override;
    void rollback() override;

  private:
    BlogUserDatabase& users_;
  };

  /// Works in `session`, which must outlive this object.
  explicit BlogUserDatabase(Wt::Dbo::Session& session);
  ~BlogUserDatabase() override;

  /// Also makes the account looked up last be read again at its next use when the
  /// transaction is the outermost one, so that the group of operations it holds (a password
  /// check and the record of the attempt) starts from the current row.
  std::unique_ptr<Wt::Auth::AbstractUserDatabase::Transaction> startTransaction() override;

  Wt::Auth::User findWithId(const std::string& id) const override;
  Wt::Auth::User findWithIdentity(const std::string& provider,
                                  const Wt::WString& identity) const override;
  void addIdentity(const Wt::Auth::User& user, const std::string& provider,
                   const Wt::WString& identity) override;
  Wt::WString identity(const Wt::Auth::User& user, const std::string& provider) const override;
  void removeIdentity(const Wt::Auth::User& user, const std::string& provider) override;

  /// Adds a `User` with the defaults and flushes it so that it has its id. Opens no
  /// transaction of its own: call it inside one of `startTransaction()`.
  Wt::Auth::User registerNew() override;

  /// Always `Wt::Auth::AccountStatus::Normal`.
  Wt::Auth::AccountStatus status(const Wt::Auth::User& user) const override;
  /// Always throws std::runtime_error: account status cannot be changed.
  void setStatus(const Wt::Auth::User& user, Wt::Auth::AccountStatus status) override;

  void setPassword(const Wt::Auth::User& user, const Wt::Auth::PasswordHash& password) override;
  Wt::Auth::PasswordHash password(const Wt::Auth::User& user) const override;

  /// The remember-me tokens are kept as `AuthTokens` describes: `addAuthToken` stores one
  /// (throwing std::runtime_error "Token hash collision" when the hash is stored already, for
  /// any account; a full account gives up the token that expires first), and
  /// `updateAuthToken` replaces one, leaving the replaced one a short grace. Both drop the
  /// account's expired tokens.
  void addAuthToken(const Wt::Auth::User& user, const Wt::Auth::Token& token) override;
  void removeAuthToken(const Wt::Auth::User& user, const std::string& hash) override;
  Wt::Auth::User findWithAuthToken(const std::string& hash) const override;
  int updateAuthToken(const Wt::Auth::User& user, const std::string& oldHash,
                      const std::string& newHash) override;

  /// The record of login attempts is written at once; when another session changed the
  /// account meanwhile (several logins to one account at the same moment), the row is read
  /// again and the change written again, up to `kLoginRecordAttempts` times in all, before
  /// the toolkit's `StaleObjectException` propagates.
  void setFailedLoginAttempts(const Wt::Auth::User& user, int count) override;
  int failedLoginAttempts(const Wt::Auth::User& user) const override;
  void setLastLoginAttempt(const Wt::Auth::User& user, const Wt::WDateTime& time) override;
  Wt::WDateTime lastLoginAttempt(const Wt::Auth::User& user) const override;

  /// The row of a framework account (null when there is none). Opens a nested transaction
  /// when it must load the row.
  Wt::Dbo::ptr<User> dboUser(const Wt::Auth::User& user) const;

private:
  /// How often a record of login attempts is written before a version conflict propagates.
  static constexpr int kLoginRecordAttempts = 4;

  Wt::Dbo::Session& dbSession_;
  mutable Wt::Dbo::ptr<User> cachedUser_;

  void loadUser(const std::string& id) const;
  /// After a failed transaction: no account cached (the session drops the changes itself).
  void forgetFailedChanges();
  /// `loadUser(user.id())`, throwing `InvalidUser` when there is no such row.
  const Wt::Dbo::ptr<User>& requireUser(const Wt::Auth::User& user) const;
  Wt::Auth::User accountOf(const Wt::Dbo::ptr<User>& user) const;
  void updateLoginRecord(const Wt::Auth::User& user, const std::function<void(User&)>& change);
};

#endif
