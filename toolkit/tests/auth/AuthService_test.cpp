/*
 * Runs the login-token side of AuthService against an in-memory database. The fixture enables
 * tokens and adds one account. The tests then create a secret, hand it back to processAuthToken
 * and compare the result with the records the database holds. Those records are read directly, so
 * a test can check hashes and expiry times that the service itself doesn't return.
 */
#include "Wt/Auth/AuthService.h"

#include "FakeUserDatabase.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Wt::Auth;
using Wt::WDateTime;

class AuthServiceTest : public ::testing::Test {
protected:
  AuthServiceTest()
  {
    auth_.setAuthTokensEnabled(true, "bloglogin", "");
    user_ = db_.add("alice");
  }

  // Refers to the live vector, which grows when a token is created or rotated. Call it again after
  // such a step, because a reference to an element may no longer be valid.
  std::vector<Token>& tokens() { return db_.account(user_).tokens; }

  AuthService auth_;
  test::FakeUserDatabase db_;
  User user_;
};

TEST_F(AuthServiceTest, Settings)
{
  EXPECT_TRUE(auth_.authTokensEnabled());
  EXPECT_EQ(auth_.authTokenCookieName(), "bloglogin");
  EXPECT_EQ(auth_.authTokenCookieDomain(), "");
  // Counted in minutes, 14 * 24 * 60 = 20160, whereas newTokenValidity() further down is compared
  // in seconds.
  EXPECT_EQ(auth_.authTokenValidity(), 14 * 24 * 60);
  EXPECT_EQ(auth_.identityPolicy(), IdentityPolicy::LoginName);
  EXPECT_FALSE(auth_.emailVerificationEnabled());
  EXPECT_THROW(auth_.setEmailVerificationEnabled(true), std::invalid_argument);
  EXPECT_THROW(auth_.setAuthTokenValidity(0), std::invalid_argument);
}

TEST_F(AuthServiceTest, SessionTokensNeedANameAndRememberMeTokens)
{
  EXPECT_FALSE(auth_.sessionTokensEnabled());
  EXPECT_THROW(auth_.setSessionTokensEnabled(true, ""), std::invalid_argument);
  auth_.setSessionTokensEnabled(true, "bloglogin-session");
  EXPECT_TRUE(auth_.sessionTokensEnabled());
  EXPECT_EQ(auth_.sessionTokenCookieName(), "bloglogin-session");
  // Session tokens were on until here; switching off the remember-me tokens must switch them off
  // as well.
  auth_.setAuthTokensEnabled(false);
  EXPECT_FALSE(auth_.sessionTokensEnabled());
}

TEST_F(AuthServiceTest, RandomTokensAreLongUrlSafeAndDistinct)
{
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = auth_.createRandomToken();
    // 32 bytes in base64 without padding take 43 characters.
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    seen.insert(token);
  }
  // A set drops duplicates, so a single repeated token would leave fewer than 100 entries.
  EXPECT_EQ(seen.size(), 100u);
}

TEST_F(AuthServiceTest, CreatedTokenIsStoredOnlyAsItsHash)
{
  // Read before the token is made, so that its expiry can be bracketed between this time and a
  // later one, each plus 14 days, without assuming how long the call takes.
  const WDateTime before = WDateTime::currentDateTime();
  const std::string secret = auth_.createAuthToken(user_);
  ASSERT_EQ(tokens().size(), 1u);
  const Token& stored = tokens().front();
  EXPECT_NE(stored.hash(), secret);
  EXPECT_EQ(stored.hash().find(secret), std::string::npos);
  // The salt is empty, so the same secret gives the same hash and a token can be found by
  // comparing hashes.
  EXPECT_EQ(stored.hash(), auth_.tokenHashFunction().compute(secret, ""));
  EXPECT_EQ(auth_.tokenHashFunction().name(), "sha256");
  EXPECT_GE(stored.expirationTime(), before.addSecs(14 * 24 * 3600));
  EXPECT_LE(stored.expirationTime(), WDateTime::currentDateTime().addSecs(14 * 24 * 3600));
}

TEST_F(AuthServiceTest, ProcessedTokenIsRotated)
{
  const std::string secret = auth_.createAuthToken(user_);
  const AuthTokenResult result = auth_.processAuthToken(secret, db_);
  ASSERT_EQ(result.state(), AuthTokenState::Valid);
  EXPECT_EQ(result.user(), user_);
  EXPECT_FALSE(result.newToken().empty());
  EXPECT_NE(result.newToken(), secret);
  EXPECT_GT(result.newTokenValidity(), 0);
  EXPECT_LE(result.newTokenValidity(), 14 * 24 * 3600);
  // The replaced token stays in the list with a shortened life and the new one is appended, which
  // is why back() is the new one.
  ASSERT_EQ(tokens().size(), 2u);
  EXPECT_EQ(tokens().back().hash(), auth_.tokenHashFunction().compute(result.newToken(), ""));

  // Within its grace the old secret logs in again (a page loaded at the same moment), with a
  // new token of its own that ends with the first; the new ones work in their turn.
  const AuthTokenResult racing = auth_.processAuthToken(secret, db_);
  ASSERT_EQ(racing.state(), AuthTokenState::Valid);
  EXPECT_NE(racing.newToken(), result.newToken());
  // Both replacements inherit the first token's expiry, but the seconds left are counted at two
  // moments, hence the tolerance of 1.
  EXPECT_NEAR(racing.newTokenValidity(), result.newTokenValidity(), 1);
  EXPECT_EQ(auth_.processAuthToken(result.newToken(), db_).state(), AuthTokenState::Valid);
  EXPECT_EQ(auth_.processAuthToken(racing.newToken(), db_).state(), AuthTokenState::Valid);
  // Rollbacks aren't counted, so a transaction left without a commit would show up as a difference
  // here.
  EXPECT_EQ(db_.counters().transactionsStarted, db_.counters().commits);
}

TEST_F(AuthServiceTest, InvalidTokens)
{
  const std::string expired = auth_.createRandomToken();
  // Put straight into the record, with an expiry one hour in the past, because the service refuses
  // a validity of 0.
  tokens().emplace_back(auth_.tokenHashFunction().compute(expired, ""),
                        WDateTime::currentDateTime().addSecs(-3600));
  const std::string valid = auth_.createAuthToken(user_);
  // Hashing the hash must not work either: the database holds hashes, not secrets.
  const std::string storedHash = tokens().back().hash();

  for (const std::string& token : {expired, std::string(), std::string("unknown"), storedHash}) {
    const AuthTokenResult result = auth_.processAuthToken(token, db_);
    EXPECT_EQ(result.state(), AuthTokenState::Invalid) << token;
    EXPECT_FALSE(result.user().isValid());
    EXPECT_TRUE(result.newToken().empty());
  }
  // The refused attempts must not have rotated or replaced the valid token.
  EXPECT_EQ(tokens().back().hash(), storedHash);

  // The secret hasn't been used yet and is still in date, so the account's status alone must cause
  // the refusal.
  db_.account(user_).status = AccountStatus::Disabled;
  EXPECT_EQ(auth_.processAuthToken(valid, db_).state(), AuthTokenState::Invalid);
}

TEST(AuthServiceSetup, TokensMustBeEnabledFirst)
{
  // Built without the fixture, whose constructor would already have enabled tokens.
  AuthService auth;
  test::FakeUserDatabase db;
  const User user = db.add("bob");
  EXPECT_FALSE(auth.authTokensEnabled());
  EXPECT_THROW(auth.createAuthToken(user), std::logic_error);
  // Creating a token throws while tokens are off, but processing one just reports it as invalid.
  EXPECT_EQ(auth.processAuthToken("anything", db).state(), AuthTokenState::Invalid);
}

} // namespace
