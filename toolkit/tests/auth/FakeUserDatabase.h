/*
 * Implements the user database interface on a map from id to account record, so that the services
 * can be tested without storage. A User is made from an id and this database, and the other
 * methods use that id to reach the record again; an unknown id makes at() throw std::out_of_range.
 * Changes take effect at once, whether or not a transaction is open. Transactions only feed the
 * counters, and nothing here locks, so keep to one thread.
 */
#pragma once

// An in-memory user database for the tests: every account a record in a map, with counters
// that let a test see what the services asked for.

#include "Wt/Auth/AbstractUserDatabase.h"
#include "Wt/Auth/Identity.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Wt::Auth::test {

class FakeUserDatabase : public AbstractUserDatabase {
public:
  struct Account {
    WString name;
    PasswordHash password;
    AccountStatus status = AccountStatus::Normal;
    int failedLoginAttempts = 0;
    WDateTime lastLoginAttempt;
    std::vector<Token> tokens;
    std::map<std::string, WDateTime> originalExpiry; // of replaced tokens, by hash
  };

  struct Counters {
    int passwordReads = 0;
    int transactionsStarted = 0;
    int commits = 0;
  };

  // Writes into the database's own counters through a reference, so it must not outlive the
  // database. A rollback undoes nothing and leaves no trace.
  class FakeTransaction : public Transaction {
  public:
    explicit FakeTransaction(Counters& counters) : counters_(counters) {}
    void commit() override { ++counters_.commits; }
    void rollback() override {}

  private:
    Counters& counters_;
  };

  /// A new account with this login name.
  User add(const std::string& name)
  {
    // Gives "1", "2" and so on. The ids stay unique because accounts are never erased.
    const std::string id = std::to_string(accounts_.size() + 1);
    accounts_[id].name = WString::fromUTF8(name);
    return User(id, *this);
  }

  // The reference stays valid while further accounts are added, as std::map doesn't move its
  // elements.
  Account& account(const User& user) { return accounts_.at(user.id()); }
  Counters& counters() { return counters_; }

  std::unique_ptr<Transaction> startTransaction() override
  {
    ++counters_.transactionsStarted;
    return std::make_unique<FakeTransaction>(counters_);
  }

  User findWithId(const std::string& id) const override
  {
    return accounts_.count(id) ? User(id, *this) : User();
  }

  User findWithIdentity(const std::string& provider, const WString& identity) const override
  {
    // Only login names can match; another provider yields an invalid User. If two accounts share a
    // name, the first in string order of the ids wins, so "10" comes before "2".
    for (const auto& [id, account] : accounts_) {
      if (provider == Identity::LoginName && account.name == identity)
        return User(id, *this);
    }
    return {};
  }

  // The provider is ignored: the record has room for one identity, its login name, and this
  // overwrites it.
  void addIdentity(const User& user, const std::string&, const WString& identity) override
  {
    account(user).name = identity;
  }

  WString identity(const User& user, const std::string& provider) const override
  {
    return provider == Identity::LoginName ? accounts_.at(user.id()).name : WString();
  }

  void removeIdentity(const User& user, const std::string&) override { account(user).name = ""; }

  AccountStatus status(const User& user) const override { return accounts_.at(user.id()).status; }

  void setPassword(const User& user, const PasswordHash& password) override
  {
    account(user).password = password;
  }

  PasswordHash password(const User& user) const override
  {
    ++counters_.passwordReads;
    return accounts_.at(user.id()).password;
  }

  void addAuthToken(const User& user, const Token& token) override
  {
    account(user).tokens.push_back(token);
  }

  void removeAuthToken(const User& user, const std::string& hash) override
  {
    std::erase_if(account(user).tokens, [&](const Token& t) { return t.hash() == hash; });
  }

  User findWithAuthToken(const std::string& hash) const override
  {
    // A token counts only while its expiry is strictly later than now; an expired one stays stored
    // but is no longer found.
    const WDateTime now = WDateTime::currentDateTime();
    for (const auto& [id, account] : accounts_) {
      for (const Token& token : account.tokens) {
        if (token.hash() == hash && token.expirationTime() > now)
          return User(id, *this);
      }
    }
    return {};
  }

  // Replaces a token without dropping it at once: the old hash keeps working for a short grace,
  // and the new one gets the old one's original expiry. Returns the seconds the new token has
  // left, or 0 if the user has no unexpired token with the old hash.
  int updateAuthToken(const User& user, const std::string& oldHash,
                      const std::string& newHash) override
  {
    Account& held = account(user);
    const WDateTime now = WDateTime::currentDateTime();
    const auto old = std::find_if(held.tokens.begin(), held.tokens.end(), [&](const Token& t) {
      return t.hash() == oldHash && t.expirationTime() > now;
    });
    if (old == held.tokens.end())
      return 0;
    // try_emplace stores the expiry at the first replacement and returns that same value at later
    // ones. With 14 days left, the first call notes day 14 and cuts the old token to the grace; a
    // second call for the same hash still gets day 14, not the end of the grace.
    const WDateTime expires =
        held.originalExpiry.try_emplace(oldHash, old->expirationTime()).first->second;
    const WDateTime graceEnd = now.addSecs(kReplacedAuthTokenGrace);
    // Only ever shortens: a token that ends before the grace would, or was already cut by an
    // earlier call, keeps its expiry.
    if (old->expirationTime() > graceEnd)
      *old = Token(oldHash, graceEnd);
    // Appending may reallocate the vector, so `old` must not be used from here on.
    held.tokens.emplace_back(newHash, expires);
    return now.secsTo(expires);
  }

  void setFailedLoginAttempts(const User& user, int count) override
  {
    account(user).failedLoginAttempts = count;
  }

  int failedLoginAttempts(const User& user) const override
  {
    return accounts_.at(user.id()).failedLoginAttempts;
  }

  void setLastLoginAttempt(const User& user, const WDateTime& time) override
  {
    account(user).lastLoginAttempt = time;
  }

  WDateTime lastLoginAttempt(const User& user) const override
  {
    return accounts_.at(user.id()).lastLoginAttempt;
  }

private:
  std::map<std::string, Account> accounts_;
  // Mutable because password() is const and still has to count its reads.
  mutable Counters counters_;
};

} // namespace Wt::Auth::test
