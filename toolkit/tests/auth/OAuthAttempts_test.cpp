/*
 * Checks the store that maps the state of an open OAuth attempt to its session: take() hands a
 * session out once, and the oldest entries give way when the store is full.
 */
#include "auth/OAuthAttempts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Wt::Auth::detail::OAuthAttempts;

TEST(OAuthAttempts, KeepsAtMostTheNewestAttempts)
{
  OAuthAttempts attempts;
  // The <= adds one attempt more than fits, so exactly "state-0" is pushed out and "state-1" is
  // the oldest one left.
  for (std::size_t i = 0; i <= OAuthAttempts::kMaxAttempts; ++i)
    attempts.add("state-" + std::to_string(i), "session-" + std::to_string(i));
  EXPECT_EQ(attempts.take("state-0"), "");
  EXPECT_EQ(attempts.take("state-1"), "session-1");
  const std::string newest = std::to_string(OAuthAttempts::kMaxAttempts);
  EXPECT_EQ(attempts.take("state-" + newest), "session-" + newest);
}

TEST(OAuthAttempts, ForgottenAndTakenAttemptsAreGone)
{
  OAuthAttempts attempts;
  attempts.add("a", "session-a");
  attempts.add("b", "session-b");
  attempts.forget("a");
  // Forgetting a state that was not added does nothing and leaves the other entries alone.
  attempts.forget("unknown");
  EXPECT_EQ(attempts.take("a"), "");
  EXPECT_EQ(attempts.take("b"), "session-b");
  EXPECT_EQ(attempts.take("b"), "");
}

} // namespace
