/*
 * Drives a Login through logins and logouts with users from the fake database, and checks its
 * state, its user and how often changed() fires. The signal follows real changes, so repeating a
 * call with the same outcome stays silent.
 */
#include "Wt/Auth/Login.h"

#include "FakeUserDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Wt::Auth;

TEST(Login, ChangesEmitChangedOnce)
{
  test::FakeUserDatabase db;
  const User alice = db.add("alice");
  const User bob = db.add("bob");
  db.account(bob).status = AccountStatus::Disabled;

  Login login;
  int changes = 0;
  login.changed().connect([&] { ++changes; });
  EXPECT_EQ(login.state(), LoginState::LoggedOut);
  EXPECT_FALSE(login.loggedIn());

  // `changes` is the running total after the step, not the number of signals from that step, so
  // two equal values in a row mean that nothing was emitted.
  struct Step {
    std::function<void()> action;
    int changes;
    LoginState state;
    bool loggedIn;
  };
  // The steps build on each other and must keep their order. Going from Weak to Strong counts as a
  // change for the same user. Bob's disabled account turns a login into Disabled, which is not
  // logged in, and an invalid user or a requested LoggedOut ends as logged out.
  const Step steps[] = {
      {[&] { login.login(alice, LoginState::Weak); }, 1, LoginState::Weak, true},
      {[&] { login.login(alice, LoginState::Weak); }, 1, LoginState::Weak, true},
      {[&] { login.login(alice); }, 2, LoginState::Strong, true},
      {[&] { login.logout(); }, 3, LoginState::LoggedOut, false},
      {[&] { login.logout(); }, 3, LoginState::LoggedOut, false},
      {[&] { login.login(bob); }, 4, LoginState::Disabled, false},
      {[&] { login.login(alice); }, 5, LoginState::Strong, true},
      {[&] { login.login(User()); }, 6, LoginState::LoggedOut, false},
      {[&] { login.login(alice, LoginState::LoggedOut); }, 6, LoginState::LoggedOut, false},
  };
  int index = 0;
  for (const Step& step : steps) {
    step.action();
    EXPECT_EQ(changes, step.changes) << "step " << index;
    EXPECT_EQ(login.state(), step.state) << "step " << index;
    EXPECT_EQ(login.loggedIn(), step.loggedIn) << "step " << index;
    ++index;
  }
  EXPECT_FALSE(login.user().isValid());
}

TEST(Login, KnowsWhoIsLoggedIn)
{
  test::FakeUserDatabase db;
  const User alice = db.add("alice");
  Login login;
  login.login(db.findWithIdentity(Identity::LoginName, "alice"));
  EXPECT_EQ(login.user(), alice);
  EXPECT_EQ(login.user().identity(Identity::LoginName), "alice");
}

} // namespace
