/*
 * Pins down what the user database base class does when a subclass supplies only the required
 * lookups and identity operations. Optional queries must give empty or neutral answers, while
 * optional changes must throw an error that names the operation. Calls go partly through the
 * database and partly through User, which forwards to the database it was created with.
 */
#include "Wt/Auth/AbstractUserDatabase.h"

#include "Wt/Auth/Identity.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace Wt::Auth;
using Wt::WDateTime;
using Wt::WString;

// Only what every database must provide: one account, identities by provider.
class MinimalDatabase : public AbstractUserDatabase {
public:
  // Each returned User refers back to this database, so the database must outlive it. An unknown
  // id gives a default User, which is invalid.
  User findWithId(const std::string& id) const override
  {
    return id == "1" ? User("1", *this) : User();
  }
  User findWithIdentity(const std::string& provider, const WString& identity) const override
  {
    auto found = identities_.find(provider);
    return found != identities_.end() && found->second == identity ? User("1", *this) : User();
  }
  void addIdentity(const User&, const std::string& provider, const WString& identity) override
  {
    // emplace leaves an existing value alone, so adding a second identity for the same provider
    // has no effect until the first has been removed. SetIdentityReplacesTheIdentity relies on
    // this.
    identities_.emplace(provider, identity);
  }
  WString identity(const User&, const std::string& provider) const override
  {
    auto found = identities_.find(provider);
    return found != identities_.end() ? found->second : WString();
  }
  void removeIdentity(const User&, const std::string& provider) override
  {
    identities_.erase(provider);
  }

private:
  std::map<std::string, WString> identities_;
};

TEST(AbstractUserDatabase, DefaultsDescribeADatabaseWithoutOptionalFeatures)
{
  MinimalDatabase db;
  const User user = db.findWithId("1");
  ASSERT_TRUE(user.isValid());

  // A null transaction means that the database has no transaction support, so callers have to
  // allow for it.
  EXPECT_EQ(db.startTransaction(), nullptr);
  EXPECT_EQ(user.status(), AccountStatus::Normal);
  EXPECT_TRUE(user.password().empty());
  EXPECT_EQ(user.email(), "");
  EXPECT_EQ(db.unverifiedEmail(user), "");
  EXPECT_FALSE(db.findWithEmail("a@example.com").isValid());
  EXPECT_TRUE(db.emailToken(user).empty());
  EXPECT_EQ(db.emailTokenRole(user), EmailTokenRole::VerifyEmail);
  EXPECT_FALSE(db.findWithEmailToken("hash").isValid());
  EXPECT_FALSE(db.findWithAuthToken("hash").isValid());
  EXPECT_EQ(user.updateAuthToken("old", "new"), 0);
  EXPECT_EQ(user.failedLoginAttempts(), 0);
  EXPECT_TRUE(user.lastLoginAttempt().isNull());
  // The default is the JSON text null, not an empty string, so the result can still be parsed as
  // JSON.
  EXPECT_EQ(db.idpJsonClaim(user, "email"), "null");
  EXPECT_FALSE(db.idpTokenFindWithValue("access", "value").isValid());
  EXPECT_FALSE(db.idpClientFindWithId("client").isValid());
  EXPECT_FALSE(db.idpVerifySecret(OAuthClient(), "secret"));
  EXPECT_TRUE(db.idpClientRedirectUris(OAuthClient()).empty());

  // Each row pairs a call with the database operation that must appear in the error. The two names
  // can differ when the call goes through User: setAuthenticated(false) has to record a failed
  // attempt, so the refusal names setFailedLoginAttempts. The lambdas capture db and user by
  // reference and run within this test.
  const std::pair<const char*, std::function<void()>> unsupported[] = {
      {"registerNew", [&] { db.registerNew(); }},
      {"deleteUser", [&] { db.deleteUser(user); }},
      {"setStatus", [&] { user.setStatus(AccountStatus::Disabled); }},
      {"setPassword", [&] { user.setPassword(PasswordHash("sha1", "salt", "value")); }},
      {"setEmail", [&] { db.setEmail(user, "a@example.com"); }},
      {"setUnverifiedEmail", [&] { db.setUnverifiedEmail(user, "a@example.com"); }},
      {"setEmailToken",
       [&] { db.setEmailToken(user, Token("hash", WDateTime()), EmailTokenRole::LostPassword); }},
      {"addAuthToken", [&] { user.addAuthToken(Token("hash", WDateTime())); }},
      {"removeAuthToken", [&] { user.removeAuthToken("hash"); }},
      {"setFailedLoginAttempts", [&] { user.setAuthenticated(false); }},
      {"idpTokenAdd", [&] { db.idpTokenAdd("v", WDateTime(), "p", "s", "r", user, {}); }},
      {"idpTokenRemove", [&] { db.idpTokenRemove(IssuedToken()); }},
      {"idpClientAdd",
       [&] { db.idpClientAdd("c", true, {}, ClientSecretMethod::RequestBodyParameter, "s"); }},
  };
  for (const auto& [operation, call] : unsupported) {
    // ADD_FAILURE records the failure without throwing, so the remaining rows still run. An
    // exception of a type not derived from std::runtime_error leaves the loop and fails the whole
    // test.
    try {
      call();
      ADD_FAILURE() << operation << " did not refuse";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(operation), std::string::npos) << e.what();
    }
  }
}

TEST(AbstractUserDatabase, SetIdentityReplacesTheIdentity)
{
  MinimalDatabase db;
  const User user = db.findWithId("1");
  user.addIdentity(Identity::LoginName, "alice");
  // Passes only if the old identity is removed before the new one is added, because the map here
  // would otherwise keep "alice".
  user.setIdentity(Identity::LoginName, "alicia");
  EXPECT_EQ(user.identity(Identity::LoginName), "alicia");
  EXPECT_EQ(db.findWithIdentity(Identity::LoginName, "alicia"), user);
  EXPECT_FALSE(db.findWithIdentity(Identity::LoginName, "alice").isValid());
}

TEST(User, InvalidUserRefusesEveryAccessor)
{
  const User nobody;
  EXPECT_FALSE(nobody.isValid());
  EXPECT_EQ(nobody.database(), nullptr);
  // Misuse of an invalid user is a logic_error, unlike the runtime_error used for unsupported
  // operations.
  EXPECT_THROW(nobody.password(), std::logic_error);
  EXPECT_THROW(nobody.identity(Identity::LoginName), std::logic_error);
  // Two users without a database compare equal.
  EXPECT_EQ(nobody, User());
}

} // namespace
