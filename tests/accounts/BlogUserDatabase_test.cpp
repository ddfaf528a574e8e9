/*
 * Exercises the blog's user database directly, without widgets, and compares what its methods
 * return with the rows that plain SQL finds. The fixture opens one session on a fresh blog, and
 * registered() adds further accounts to it. The database object remembers the account it looked up
 * last, so several tests look up another id first to make the next call read the stored row.
 * Covered are accounts, passwords, outside identities and login tokens, including missing
 * accounts, expired tokens, a full token list and duplicate hashes.
 */
#include "blog/model/BlogUserDatabase.h"

#include "blog/model/BlogSession.h"
#include "blog/model/User.h"
#include "support/TemporaryBlog.h"

#include <Wt/Auth/Identity.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Wt::Auth::Identity;

// A first-run blog (the administrator is user 1) and a session on it.
class BlogUserDatabaseTest : public testing::Test {
protected:
  // The session is opened in the body because its stderr output has to be captured around the
  // construction, which a member initializer could not do.
  BlogUserDatabaseTest()
  {
    testing::internal::CaptureStderr();
    session_ = std::make_unique<BlogSession>(blog_.pool());
    testing::internal::GetCapturedStderr();
  }

  BlogUserDatabase& users() { return session_->userDatabase(); }

  // Creates the account and gives it its name in one transaction, so the two are stored together.
  // The first account registered in a test gets id 2, after the administrator.
  Wt::Auth::User registered(const std::string& name)
  {
    auto transaction = users().startTransaction();
    Wt::Auth::User user = users().registerNew();
    user.addIdentity(Identity::LoginName, Wt::WString::fromUTF8(name));
    transaction->commit();
    return user;
  }

  std::string tokenCount(const Wt::Auth::User& user)
  {
    return blog_.value("select count(*) from token where user_id = " + user.id());
  }

  // Declared before the session so that it is destroyed after it: the session works on this blog's
  // connection pool.
  TemporaryBlog blog_;
  std::unique_ptr<BlogSession> session_;
};

TEST_F(BlogUserDatabaseTest, FindsAccountsByIdAndKeepsTheLastOneWithoutAQuery)
{
  const Wt::Auth::User admin = users().findWithId("1");
  ASSERT_TRUE(admin.isValid());
  EXPECT_EQ(admin.id(), "1");
  EXPECT_FALSE(users().findWithId("42").isValid());
  EXPECT_EQ(users().findWithIdentity(Identity::LoginName, "admin"), admin);
  EXPECT_FALSE(users().findWithIdentity(Identity::LoginName, "nobody").isValid());

  // With the row gone behind its back, the cached account still answers: no query was made.
  EXPECT_TRUE(users().findWithIdentity(Identity::LoginName, "admin").isValid());
  blog_.rows("delete from \"user\" where id = 1");
  EXPECT_TRUE(users().findWithId("1").isValid());
  EXPECT_TRUE(users().findWithIdentity(Identity::LoginName, "admin").isValid());
  EXPECT_FALSE(users().findWithId("2").isValid()); // another id queries, and the cache moves
  // The same call succeeded a moment ago from memory. Now that the lookup of id 2 has displaced
  // the account, it has to query and finds the row gone.
  EXPECT_FALSE(users().findWithId("1").isValid());
}

TEST_F(BlogUserDatabaseTest, EveryOperationOnAMissingAccountThrowsInvalidUser)
{
  // A user handle is just an id and a database, so one can be made for an account that does not
  // exist. The error appears only when an operation needs the row.
  const Wt::Auth::User missing("77", users());
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"addIdentity", [&] { users().addIdentity(missing, Identity::LoginName, "x"); }},
      {"identity", [&] { users().identity(missing, Identity::LoginName); }},
      {"removeIdentity", [&] { users().removeIdentity(missing, "google"); }},
      {"setPassword",
       [&] {
         users().setPassword(missing, {"bcrypt", "", "$2b$x"});
       }},
      {"password", [&] { users().password(missing); }},
      {"addAuthToken",
       [&] {
         users().addAuthToken(missing, {"h", Wt::WDateTime::currentDateTime()});
       }},
      {"removeAuthToken", [&] { users().removeAuthToken(missing, "h"); }},
      {"updateAuthToken", [&] { users().updateAuthToken(missing, "h", "i"); }},
      {"setFailedLoginAttempts", [&] { users().setFailedLoginAttempts(missing, 3); }},
      {"failedLoginAttempts", [&] { users().failedLoginAttempts(missing); }},
      {"setLastLoginAttempt",
       [&] { users().setLastLoginAttempt(missing, Wt::WDateTime::currentDateTime()); }},
      {"lastLoginAttempt", [&] { users().lastLoginAttempt(missing); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    try {
      operation();
      // Reached only if the operation returns normally. An exception of any type other than
      // InvalidUser is not caught here and fails the test as well.
      ADD_FAILURE() << "no exception";
    } catch (const InvalidUser& e) {
      EXPECT_STREQ(e.what(), "Invalid user: 77");
    }
  }
  // The failed writes must leave nothing behind: no token without an owner and no account created
  // on the way.
  EXPECT_EQ(blog_.value("select count(*) from token"), "0");
  EXPECT_EQ(blog_.value("select count(*) from \"user\""), "1");
}

TEST_F(BlogUserDatabaseTest, RegistersAccountsWithNamesAndPasswords)
{
  const Wt::Auth::User ann = registered("ann");
  users().setPassword(ann, {"bcrypt", "salt", "hash-value"});
  users().setFailedLoginAttempts(ann, 4);
  const Wt::WDateTime attempt = Wt::WDateTime::currentDateTime();
  users().setLastLoginAttempt(ann, attempt);

  EXPECT_EQ(ann.id(), "2");
  EXPECT_EQ(blog_.value("select name, role, password, password_method, password_salt, "
                        "failed_login_attempts from \"user\" where id = 2"),
            "ann|0|hash-value|bcrypt|salt|4");
  // After this the getters below have to load ann from the database, so they test what was stored
  // and not the object the setters changed.
  users().findWithId("1"); // forget ann
  EXPECT_EQ(users().password(ann).value(), "hash-value");
  EXPECT_EQ(users().password(ann).function(), "bcrypt");
  EXPECT_EQ(users().password(ann).salt(), "salt");
  EXPECT_EQ(users().failedLoginAttempts(ann), 4);
  // Compared in whole seconds with one second of tolerance, since the time has been converted for
  // storage and back.
  EXPECT_NEAR(static_cast<double>(users().lastLoginAttempt(ann).toTime_t()),
              static_cast<double>(attempt.toTime_t()), 1.0);
  EXPECT_EQ(users().identity(ann, Identity::LoginName), "ann");
  EXPECT_EQ(users().status(ann), Wt::Auth::AccountStatus::Normal);
  // The inner handler checks the message and throws again, so that the outer macro can still check
  // that an exception came out.
  EXPECT_THROW(
      {
        try {
          users().setStatus(ann, Wt::Auth::AccountStatus::Disabled);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Changing status is not supported.");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(BlogUserDatabaseTest, OAuthIdentityRoundTrip)
{
  const Wt::Auth::User ann = registered("ann");
  users().addIdentity(ann, "google", "g-123");

  EXPECT_EQ(blog_.value("select oauth_provider, oauth_id from \"user\" where id = 2"),
            "google|g-123");
  users().findWithId("1");
  EXPECT_EQ(users().findWithIdentity("google", "g-123"), ann);
  // Provider and id have to match together: the right id under another provider finds nobody, and
  // neither does another id under the right provider.
  EXPECT_FALSE(users().findWithIdentity("github", "g-123").isValid());
  EXPECT_FALSE(users().findWithIdentity("google", "g-999").isValid());
  EXPECT_EQ(users().identity(ann, "google"), "g-123");
  EXPECT_EQ(users().identity(ann, "github"), "");

  // Removing an identity the account does not have leaves the existing one alone. Removing
  // "google" then empties both columns but keeps the login name.
  users().removeIdentity(ann, "github");
  EXPECT_EQ(users().identity(ann, "google"), "g-123");
  users().removeIdentity(ann, "google");
  EXPECT_EQ(blog_.value("select oauth_provider, oauth_id, name from \"user\" where id = 2"),
            "||ann");
  EXPECT_FALSE(users().findWithIdentity("google", "g-123").isValid());
}

TEST_F(BlogUserDatabaseTest, TokensAreFoundUntilTheyExpire)
{
  const Wt::Auth::User admin = users().findWithId("1");
  const Wt::WDateTime now = Wt::WDateTime::currentDateTime();
  users().addAuthToken(admin, {"fresh", now.addSecs(3600)});
  users().addAuthToken(admin, {"stale", now.addSecs(-3600)});

  // There is no account 2; the lookup only displaces the administrator, so the token searches do
  // not start from a remembered account.
  users().findWithId("2");
  EXPECT_EQ(users().findWithAuthToken("fresh"), admin);
  EXPECT_FALSE(users().findWithAuthToken("stale").isValid());
  EXPECT_FALSE(users().findWithAuthToken("unknown").isValid());
  // The result 0 says that no token was updated, for an expired hash as well as for an unknown
  // one.
  EXPECT_EQ(users().updateAuthToken(admin, "stale", "stale-2"), 0);
  EXPECT_EQ(users().updateAuthToken(admin, "no-such-hash", "x"), 0);
  EXPECT_EQ(blog_.rows("select value from token"), std::vector<std::string>{"fresh"})
      << "no token added, the expired one dropped";

  // Removing an unknown hash is allowed and does nothing.
  users().removeAuthToken(admin, "no-such-hash");
  users().removeAuthToken(admin, "fresh");
  EXPECT_EQ(blog_.value("select count(*) from token"), "0");
}

TEST_F(BlogUserDatabaseTest, AFullAccountGivesUpTheTokenThatExpiresFirst)
{
  const Wt::Auth::User admin = users().findWithId("1");
  const Wt::WDateTime now = Wt::WDateTime::currentDateTime();
  // Fills the account to its limit of 51. Token 7 expires after 1 day and the others after 2 + i
  // days, so token 1 has 3 days and token 51 has 53. The first to expire is thus neither the
  // oldest nor the newest entry.
  for (int i = 1; i <= 51; ++i)
    users().addAuthToken(admin, {"token-" + std::to_string(i), now.addDays(i == 7 ? 1 : 2 + i)});
  EXPECT_EQ(tokenCount(admin), "51");

  EXPECT_NO_THROW(users().addAuthToken(admin, {"token-52", now.addDays(14)}));
  EXPECT_EQ(tokenCount(admin), "51");
  EXPECT_EQ(users().findWithAuthToken("token-52"), admin) << "the newest login is kept";
  EXPECT_FALSE(users().findWithAuthToken("token-7").isValid()) << "the one that expires first goes";
  // Token 1 was added first and is the next to expire, yet it stays: one token makes room, chosen
  // by expiry and not by age.
  EXPECT_EQ(users().findWithAuthToken("token-1"), admin);
}

TEST_F(BlogUserDatabaseTest, AStoredHashIsNeverStoredTwice)
{
  const Wt::Auth::User admin = users().findWithId("1");
  const Wt::Auth::User ann = registered("ann");
  const Wt::WDateTime expires = Wt::WDateTime::currentDateTime().addDays(1);
  users().addAuthToken(admin, {"same", expires});

  // The hash is refused for the account that already has it and for a different one, so it has to
  // be unique across all accounts. A token is looked up by hash alone, and a duplicate would leave
  // its owner unclear.
  for (const auto& account : {admin, ann}) {
    try {
      users().addAuthToken(account, {"same", expires});
      ADD_FAILURE() << "no exception for account " << account.id();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Token hash collision");
    }
  }
  EXPECT_EQ(blog_.value("select count(*) from token"), "1");
}

TEST_F(BlogUserDatabaseTest, DboUserOfAFrameworkAccount)
{
  // Database objects are loaded within a transaction, so it stays open while the fields of the
  // account are read.
  Wt::Dbo::Transaction transaction(*session_);
  const Wt::Dbo::ptr<User> admin = users().dboUser(users().findWithId("1"));
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->name, "admin");
  // For an account without a row this gives an empty pointer, unlike the operations tested above,
  // which throw InvalidUser.
  EXPECT_FALSE(users().dboUser(Wt::Auth::User("9", users())));
}

} // namespace
