/*
 * Tests password checks through the whole chain: PasswordService applies throttling, a
 * PasswordVerifier with two hash functions judges the password, and FakeUserDatabase keeps the
 * hash, the failure count and the time of the last attempt. Tests move time by rewriting
 * lastLoginAttempt in the stored account, so none has to wait for a delay to pass. The database's
 * counters show what the service did without saying so in its result.
 */
#include "Wt/Auth/PasswordService.h"

#include "FakeUserDatabase.h"
#include "Wt/Auth/AuthService.h"
#include "Wt/Auth/HashFunction.h"
#include "Wt/Auth/PasswordStrengthValidator.h"
#include "Wt/Auth/PasswordVerifier.h"

#include <gtest/gtest.h>

namespace {

using namespace Wt::Auth;
using Wt::WDateTime;
using Wt::WString;

// Set up as the blog does: bcrypt for new passwords, SHA-1 still accepted, throttling on.
class PasswordServiceTest : public ::testing::Test {
protected:
  // The order of the hash functions matters: bcrypt is added first and is the one that new and
  // renewed hashes use, while SHA-1 serves to verify old ones.
  PasswordServiceTest() : service_(auth_)
  {
    auto verifier = std::make_unique<PasswordVerifier>();
    verifier->addHashFunction(std::make_unique<BCryptHashFunction>(7));
    verifier->addHashFunction(std::make_unique<SHA1HashFunction>());
    service_.setVerifier(std::move(verifier));
    service_.setAttemptThrottlingEnabled(true);
    service_.setStrengthValidator(std::make_unique<PasswordStrengthValidator>());
    user_ = db_.add("alice");
  }

  test::FakeUserDatabase::Account& account() { return db_.account(user_); }

  AuthService auth_;
  PasswordService service_;
  test::FakeUserDatabase db_;
  User user_;
};

TEST_F(PasswordServiceTest, UpdatedPasswordIsBcryptAndVerifies)
{
  service_.updatePassword(user_, "Tr0ub4dor&3");
  EXPECT_EQ(account().password.function(), "bcrypt");
  EXPECT_EQ(account().password.value().substr(0, 7), "$2b$07$");
  // The stored value must not contain the password in readable form.
  EXPECT_EQ(account().password.value().find("Tr0ub4dor&3"), std::string::npos);

  EXPECT_EQ(service_.verifyPassword(user_, "Tr0ub4dor&3"), PasswordResult::PasswordValid);
  EXPECT_EQ(service_.verifyPassword(user_, "tr0ub4dor&3"), PasswordResult::PasswordInvalid);
  EXPECT_EQ(service_.verifyPassword(user_, ""), PasswordResult::PasswordInvalid);
}

// The move to bcrypt needs the plain password, so it can happen only in a successful check. The
// wrong guess leaves the SHA-1 hash alone, and the last check shows that the new hash accepts the
// same password.
TEST_F(PasswordServiceTest, StoredSha1HashVerifiesAndIsRehashedWithBcrypt)
{
  account().password = PasswordHash("sha1", "abcdefghijkl", "44FR1AkvaUulhASB/foitUozM39=");

  EXPECT_EQ(service_.verifyPassword(user_, "secret passwore"), PasswordResult::PasswordInvalid);
  EXPECT_EQ(account().password.function(), "sha1");

  EXPECT_EQ(service_.verifyPassword(user_, "secret password"), PasswordResult::PasswordValid);
  EXPECT_EQ(account().password.function(), "bcrypt");
  EXPECT_EQ(service_.verifyPassword(user_, "secret password"), PasswordResult::PasswordValid);
}

// An empty password must not match the empty hash of an account that has none.
TEST_F(PasswordServiceTest, AccountWithoutPasswordNeverVerifies)
{
  EXPECT_EQ(service_.verifyPassword(user_, ""), PasswordResult::PasswordInvalid);
}

TEST_F(PasswordServiceTest, ThrottleGrowsWithConsecutiveFailures)
{
  // Pairs of consecutive failures and seconds to wait: nothing up to 2, then 1, 5, 10, 25, 50 and
  // 100, and 900 after 30 failures.
  const std::pair<int, int> table[] = {{0, 0},  {1, 0},  {2, 0},  {3, 1},   {4, 5},
                                       {5, 10}, {6, 25}, {7, 50}, {8, 100}, {30, 900}};
  for (const auto& [failures, seconds] : table)
    EXPECT_EQ(service_.getPasswordThrottle(failures), seconds) << failures << " failures";
  // Checks the counts between the table's entries as well: one more failure must never shorten the
  // wait.
  for (int failures = 1; failures < 40; ++failures)
    EXPECT_GE(service_.getPasswordThrottle(failures), service_.getPasswordThrottle(failures - 1));
}

TEST_F(PasswordServiceTest, DelayCountsFromTheLastAttempt)
{
  // Six failures mean a delay of 25 seconds, so an attempt made just now leaves between 1 and 25,
  // and one made 26 seconds ago leaves none.
  account().failedLoginAttempts = 6;
  account().lastLoginAttempt = WDateTime::currentDateTime();
  EXPECT_GT(service_.delayForNextAttempt(user_), 0);
  EXPECT_LE(service_.delayForNextAttempt(user_), 25);

  account().lastLoginAttempt = WDateTime::currentDateTime().addSecs(-26);
  EXPECT_EQ(service_.delayForNextAttempt(user_), 0);

  // A last attempt in the future counts as now, not as a longer delay.
  account().lastLoginAttempt = WDateTime::currentDateTime().addSecs(3600);
  EXPECT_EQ(service_.delayForNextAttempt(user_), 25);
}

TEST_F(PasswordServiceTest, FailuresAreCountedAndThrottlingIsEnforced)
{
  service_.updatePassword(user_, "Tr0ub4dor&3");
  // None of these guesses may be throttled, so each one is judged and counted. Afterwards the
  // count stands at the first value that brings a delay.
  for (int i = 1; i <= PasswordService::kFreeAttempts; ++i) {
    EXPECT_EQ(service_.verifyPassword(user_, "guess"), PasswordResult::PasswordInvalid);
    EXPECT_EQ(account().failedLoginAttempts, i);
  }

  // Inside the delay even the right password is refused, without being looked at, and the
  // refusal is not recorded.
  const int reads = db_.counters().passwordReads;
  const WDateTime last = account().lastLoginAttempt;
  // LoginThrottling, not PasswordInvalid: the caller can tell a refusal from a wrong guess.
  EXPECT_EQ(service_.verifyPassword(user_, "Tr0ub4dor&3"), PasswordResult::LoginThrottling);
  EXPECT_EQ(db_.counters().passwordReads, reads);
  EXPECT_EQ(account().failedLoginAttempts, PasswordService::kFreeAttempts);
  EXPECT_EQ(account().lastLoginAttempt, last);

  // Once the delay has passed, the next failure counts and lengthens the delay.
  account().lastLoginAttempt = WDateTime::currentDateTime().addSecs(-2);
  EXPECT_EQ(service_.verifyPassword(user_, "guess"), PasswordResult::PasswordInvalid);
  EXPECT_EQ(account().failedLoginAttempts, PasswordService::kFreeAttempts + 1);
  // Four failures now mean 5 seconds, so an immediate attempt is refused again. Setting the last
  // attempt back by 6 seconds below gets past that delay.
  EXPECT_EQ(service_.verifyPassword(user_, "Tr0ub4dor&3"), PasswordResult::LoginThrottling);

  // Success resets the count.
  account().lastLoginAttempt = WDateTime::currentDateTime().addSecs(-6);
  EXPECT_EQ(service_.verifyPassword(user_, "Tr0ub4dor&3"), PasswordResult::PasswordValid);
  EXPECT_EQ(account().failedLoginAttempts, 0);
  EXPECT_EQ(service_.delayForNextAttempt(user_), 0);
}

TEST_F(PasswordServiceTest, EachCheckRunsInOneCommittedTransaction)
{
  service_.updatePassword(user_, "Tr0ub4dor&3");
  // This has to be a copy, since counters() returns a reference that would change along with the
  // check and hide the difference.
  const auto before = db_.counters();
  service_.verifyPassword(user_, "Tr0ub4dor&3");
  EXPECT_EQ(db_.counters().transactionsStarted, before.transactionsStarted + 1);
  EXPECT_EQ(db_.counters().commits, before.commits + 1);
}

// With throttling off, the 20 recorded failures cause no delay, and the successful login does not
// reset them.
TEST_F(PasswordServiceTest, WithoutThrottlingNothingIsDelayedOrRecorded)
{
  service_.setAttemptThrottlingEnabled(false);
  service_.updatePassword(user_, "Tr0ub4dor&3");
  account().failedLoginAttempts = 20;
  account().lastLoginAttempt = WDateTime::currentDateTime();
  EXPECT_EQ(service_.delayForNextAttempt(user_), 0);
  EXPECT_EQ(service_.verifyPassword(user_, "Tr0ub4dor&3"), PasswordResult::PasswordValid);
  EXPECT_EQ(account().failedLoginAttempts, 20);
}

// A service without a verifier throws std::logic_error on both calls, so the missing setup is not
// mistaken for a wrong password.
TEST(PasswordServiceSetup, RefusesToWorkWithoutVerifier)
{
  AuthService auth;
  PasswordService service(auth);
  test::FakeUserDatabase db;
  const User user = db.add("bob");
  EXPECT_THROW(service.verifyPassword(user, "x"), std::logic_error);
  EXPECT_THROW(service.updatePassword(user, "x"), std::logic_error);
  EXPECT_EQ(&service.baseAuth(), &auth);
}

} // namespace
