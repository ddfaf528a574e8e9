// A remember-me token used by several requests at the same moment (the pages of a browser
// that restores them together), on either backend: each is logged in with a token of its
// own, and the token they used is refused once its grace is over.
#include "blog/model/BlogSchema.h"
#include "blog/model/BlogSession.h"
#include "blog/model/Token.h"
#include "blog/model/User.h"
#include "support/TemporaryBlog.h"
#include "support/TestPostgresServer.h"

#include <Wt/Auth/AuthService.h>
#include <Wt/Auth/Identity.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Wt::Auth::AuthTokenResult;
using Wt::Auth::AuthTokenState;

// The parameter of the suite: the test bodies run once per value, and SetUp alone decides what the
// value means.
enum class Backend { Sqlite, Postgres };

// Taken from the library's constant, so the expected times below follow it when it changes.
constexpr int kGrace = Wt::Auth::AbstractUserDatabase::kReplacedAuthTokenGrace;

class TokenRotationTest : public testing::TestWithParam<Backend> {
protected:
  // Leaves exactly one of `postgresPool_` and `sqlite_` set, which pool() relies on. A skip
  // returns before either is set, and the test body then does not run.
  void SetUp() override
  {
    if (GetParam() == Backend::Postgres) {
      if (!TestPostgresServer::available())
        GTEST_SKIP() << TestPostgresServer::missingMessage();
      // A database for this test alone: expiredTokens() counts the whole table, so rows of another
      // test would spoil it.
      postgresPool_ =
          BlogSession::openPostgresConnectionPool(TestPostgresServer::shared().createDatabase());
      BlogSession session(*postgresPool_);
      BlogSchema::create(session);
    } else {
      sqlite_.emplace(TemporaryBlog::WithTables{});
    }
    auth_.setAuthTokensEnabled(true, "remembered");

    BlogSession session(pool());
    auto transaction = session.userDatabase().startTransaction();
    const Wt::Auth::User ann = session.userDatabase().registerNew();
    ann.addIdentity(Wt::Auth::Identity::LoginName, "ann");
    transaction->commit();
    // Only the id is kept, because a User refers to the database of the session it came from, and
    // that session ends here. Later sessions build their own User from the id.
    annId_ = ann.id();
  }

  Wt::Dbo::SqlConnectionPool& pool() { return postgresPool_ ? *postgresPool_ : sqlite_->pool(); }

  // A token of ann's that has `seconds` left.
  std::string tokenWithSecondsLeft(int seconds)
  {
    // The table gets the hash and the caller the secret, as a browser would hold it. Lookups in
    // these tests therefore hash the secret first.
    const std::string secret = auth_.createRandomToken();
    BlogSession session(pool());
    session.userDatabase().addAuthToken(
        Wt::Auth::User(annId_, session.userDatabase()),
        {hash(secret), Wt::WDateTime::currentDateTime().addSecs(seconds)});
    return secret;
  }

  // The token used by a request of its own, as another process would serve it.
  AuthTokenResult use(const std::string& secret)
  {
    // The session ends on return, so the result's user may be asked for its id but not for
    // anything that reads the database.
    BlogSession session(pool());
    return auth_.processAuthToken(secret, session.userDatabase());
  }

  // Seconds until the stored token stops working.
  int secondsLeft(const std::string& secret)
  {
    BlogSession session(pool());
    Wt::Dbo::Transaction transaction(session);
    const auto token = session.find<Token>().where("value = ?").bind(hash(secret)).resultValue();
    return Wt::WDateTime::currentDateTime().secsTo(token->expires);
  }

  // `seconds` pass, as far as the stored tokens can tell.
  void timePasses(int seconds)
  {
    // Moves the stored times back instead of sleeping. Both times move by the same amount, which
    // keeps the distance between them; `originalExpires` may be unset and is then left so.
    BlogSession session(pool());
    Wt::Dbo::Transaction transaction(session);
    for (const Wt::Dbo::ptr<Token>& token : session.find<Token>().resultList()) {
      Token* changed = token.modify();
      changed->expires = changed->expires.addSecs(-seconds);
      if (changed->originalExpires.isValid())
        changed->originalExpires = changed->originalExpires.addSecs(-seconds);
    }
    transaction.commit();
  }

  long long expiredTokens()
  {
    BlogSession session(pool());
    Wt::Dbo::Transaction transaction(session);
    return session.query<long long>("select count(1) from token where expires <= ?")
        .bind(Wt::WDateTime::currentDateTime())
        .resultValue();
  }

  std::string hash(const std::string& secret) const
  {
    return auth_.tokenHashFunction().compute(secret, "");
  }

  std::optional<TemporaryBlog> sqlite_;
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> postgresPool_;
  Wt::Auth::AuthService auth_;
  std::string annId_;
};

TEST_P(TokenRotationTest, AReplacedTokenLogsInDuringItsGraceOnlyAndNeverPastItsExpiry)
{
  // The short one first: what it leaves expires, and the rotations of the others drop it.
  for (const int left : {20, 3600, 14 * 24 * 3600}) {
    SCOPED_TRACE(left);
    const std::string secret = tokenWithSecondsLeft(left);

    const AuthTokenResult first = use(secret);
    const AuthTokenResult second = use(secret);
    ASSERT_EQ(first.state(), AuthTokenState::Valid);
    ASSERT_EQ(second.state(), AuthTokenState::Valid) << "a page loaded at the same moment";
    EXPECT_EQ(second.user().id(), annId_);
    EXPECT_NE(first.newToken(), second.newToken());
    EXPECT_NEAR(first.newTokenValidity(), left, 2) << "the login ends when it would have";
    EXPECT_NEAR(second.newTokenValidity(), left, 2);
    // The first use shortens the old token to the grace but never lengthens it. Were the grace 60,
    // a token with 20 seconds left would keep 20, and one with 3600 would drop to 60.
    EXPECT_NEAR(secondsLeft(secret), std::min(left, kGrace), 2);

    timePasses(kGrace + 1);
    EXPECT_EQ(use(secret).state(), AuthTokenState::Invalid);
    // The new tokens inherit the old login's end. With a grace of 60, 61 seconds pass: the
    // successors of a 20-second token are over, those of a 3600-second one have about 3539 left.
    const AuthTokenState later =
        left > kGrace + 1 ? AuthTokenState::Valid : AuthTokenState::Invalid;
    EXPECT_EQ(use(first.newToken()).state(), later);
    EXPECT_EQ(use(second.newToken()).state(), later);
  }
  // Holds because the last round's successors are still valid: using them after the time has
  // passed is a replacement, which clears the expired rows.
  EXPECT_EQ(expiredTokens(), 0) << "expired tokens are dropped as the account's are replaced";
}

TEST_P(TokenRotationTest, RequestsUsingOneTokenAtOnceAreAllLoggedIn)
{
  constexpr int kRequests = 4;
  const std::string secret = tokenWithSecondsLeft(14 * 24 * 3600);

  // Sized before the threads start, and each thread writes only its own index, so no lock is
  // needed; the results are read after the joins.
  std::vector<std::optional<AuthTokenResult>> results(kRequests);
  std::vector<std::string> failures(kRequests);
  std::latch start(kRequests);
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i)
    requests.emplace_back([&, i] {
      BlogSession session(pool());
      // Each thread has its session ready before it waits here, so the calls below overlap as
      // closely as possible.
      start.arrive_and_wait();
      try {
        results[i] = auth_.processAuthToken(secret, session.userDatabase());
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  for (std::thread& request : requests)
    request.join();

  std::set<std::string> newTokens;
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(failures[i], "");
    ASSERT_TRUE(results[i]);
    EXPECT_EQ(results[i]->state(), AuthTokenState::Valid);
    newTokens.insert(results[i]->newToken());
  }
  // A set drops duplicates, so four entries mean four different tokens.
  EXPECT_EQ(newTokens.size(), std::size_t(kRequests)) << "each with a token of its own";
  for (const std::string& token : newTokens)
    EXPECT_EQ(use(token).state(), AuthTokenState::Valid);
}

INSTANTIATE_TEST_SUITE_P(Backends, TokenRotationTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& info) {
                           // The name ends the test's full name, as in
                           // "Backends/TokenRotationTest.RequestsUsingOneTokenAtOnceAreAllLoggedIn/Sqlite",
                           // so a filter can pick one backend. GoogleTest requires these names to
                           // be unique and without spaces.
                           return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
