/*
 * Drives a provider login through AuthWidget against a fake provider, from the click on the button
 * to the resulting login, account and status text. GoogleAtFakeProvider writes a configuration
 * with the fake provider's addresses and constructs a server from it; the fixture then sets up
 * services, database, session and widget. A test calls startGoogleLogin to get the state that was
 * sent to the browser, and passes it, or a changed one, to redirect, which finishes the login
 * inside the session.
 */
#include "Wt/Auth/AuthWidget.h"

#include "../FakeProvider.h"
#include "AccountsDatabase.h"

#include "Wt/Auth/AuthModel.h"
#include "Wt/Auth/AuthService.h"
#include "Wt/Auth/GoogleService.h"
#include "Wt/Auth/Identity.h"
#include "Wt/Auth/Login.h"
#include "Wt/Auth/PasswordService.h"
#include "Wt/Test/WTestEnvironment.h"
#include "Wt/WApplication.h"
#include "Wt/WContainerWidget.h"
#include "Wt/WPushButton.h"
#include "Wt/WServer.h"
#include "Wt/WText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace Wt::Auth {
namespace {

// A server (constructed, not started) configured for Google logins at the fake provider.
class GoogleAtFakeProvider {
public:
  // The endpoint addresses come from the provider object, so the configuration file is written
  // afresh for each instance, in a folder of its own.
  explicit GoogleAtFakeProvider(const test::FakeProvider& provider)
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "wt-auth-ui-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real folder name.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    std::filesystem::create_directories(folder_ / "docroot");
    std::filesystem::create_directories(folder_ / "approot");
    const std::filesystem::path config = folder_ / "approot" / "wt_config.xml";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the server is constructed.
    std::ofstream(config) << "<server><application-settings location=\"*\"><properties>"
                          << property("redirect-endpoint", test::FakeProvider::kRedirect)
                          << property("client-id", test::FakeProvider::kClientId)
                          << property("client-secret", test::FakeProvider::kClientSecret)
                          << property("auth-endpoint", provider.url("/auth"))
                          << property("token-endpoint", provider.url("/token"))
                          << property("userinfo-endpoint", provider.url("/userinfo"))
                          << "</properties></application-settings></server>";
    std::vector<std::string> args = {"test",
                                     "--docroot",
                                     (folder_ / "docroot").string(),
                                     "--approot",
                                     (folder_ / "approot").string(),
                                     "-c",
                                     config.string()};
    // These pointers lead into the strings of args, which must stay unchanged and alive until the
    // server's constructor returns.
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    server_ = std::make_unique<WServer>(static_cast<int>(argv.size()), argv.data());
  }

  ~GoogleAtFakeProvider()
  {
    // The server goes before the folder it was configured with. Removal uses the error_code
    // overload, so that a failure does not throw out of the destructor.
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

private:
  // Adds the common prefix: "client-id" becomes the property "google-oauth2-client-id".
  static std::string property(const std::string& name, const std::string& value)
  {
    return "<property name=\"google-oauth2-" + name + "\">" + value + "</property>";
  }

  std::filesystem::path folder_;
  std::unique_ptr<WServer> server_;
};

class AuthWidgetOAuthTest : public testing::Test {
protected:
  AuthWidgetOAuthTest()
  {
    auto model = std::make_unique<AuthModel>(auth_, users_);
    model->addPasswordAuth(&passwords_);
    model->addOAuth(std::vector<const OAuthService*>{&google_});
    // The root container owns the widget; widget_ is a borrowed pointer, usable as long as app_
    // lives.
    widget_ = app_.root()->addNew<AuthWidget>(login_);
    widget_->setModel(std::move(model));
    env_.renderPage();
  }

  // Clicks the provider's button and returns the `state` of the URL the browser is sent to.
  std::string startGoogleLogin()
  {
    // Google is the one service added to the model, so the first child is its button.
    auto* oauth = dynamic_cast<WContainerWidget*>(widget_->resolveWidget("oauth"));
    env_.click(oauth->children().at(0));
    // The click's script is taken to be the latest one, so nothing that sends a script may come
    // between the click and this line.
    const std::string script = env_.scripts().back();
    EXPECT_NE(script.find("window.open('" + provider_.url("/auth?")), std::string::npos) << script;
    std::smatch state;
    // The match ends at the first character outside the set, such as "&" or a quote. Without a
    // match the failure is recorded and an empty string is returned.
    EXPECT_TRUE(std::regex_search(script, state, std::regex("[?&]state=([A-Za-z0-9_-]+)")));
    return state[1];
  }

  // What the redirect endpoint does: a task posted into the session, pushed to the browser.
  void redirect(const std::string& state, const std::string& code, const std::string& error = "")
  {
    // The strings are captured by value, so the task does not depend on the arguments' lifetime.
    // Running the posted tasks before returning lets a test look at the outcome straight away.
    env_.post([=, this] {
      widget_->finishOAuth(google_, state, code, error);
      app_.triggerUpdate();
    });
    env_.runPostedTasks();
  }

  // Returns the message key rather than the text, so the tests do not depend on wording or
  // language.
  std::string status()
  {
    return dynamic_cast<WText*>(widget_->resolveWidget("status"))->text().key();
  }

  // Members are built in this order and destroyed in reverse. Each one that is given another must
  // follow it: server_ after provider_, the services after auth_, app_ after env_.
  test::FakeProvider provider_;
  GoogleAtFakeProvider server_{provider_};
  AuthService auth_;
  PasswordService passwords_{auth_};
  GoogleService google_{auth_};
  test::AccountsDatabase users_;
  Login login_;
  Wt::Test::WTestEnvironment env_;
  WApplication app_{env_};
  AuthWidget* widget_ = nullptr;
};

TEST_F(AuthWidgetOAuthTest, AProviderLoginMakesAnAccountOnceAndLogsItIn)
{
  redirect(startGoogleLogin(), test::FakeProvider::kCode);

  ASSERT_TRUE(login_.loggedIn());
  EXPECT_EQ(login_.state(), LoginState::Strong);
  // The account has two identities: the provider's id for the visitor and a login name taken from
  // the visitor's name there.
  EXPECT_EQ(login_.user().identity("google"), "110169484474386276334");
  EXPECT_EQ(login_.user().identity(Identity::LoginName), "Somchai ใจดี");
  EXPECT_EQ(dynamic_cast<WText*>(widget_->resolveWidget("user-name"))->text(), "Somchai ใจดี");

  // The second round brings the same provider identity, which must lead back to the existing
  // account: the count stays at 1.
  env_.click(widget_->resolveWidget("logout"));
  redirect(startGoogleLogin(), test::FakeProvider::kCode);
  EXPECT_TRUE(login_.loggedIn());
  EXPECT_EQ(users_.accountCount(), 1);
}

// Each case spoils one thing: the first sends a good code with a state that was not issued, the
// second the right state and code but with an error.
TEST_F(AuthWidgetOAuthTest, RefusedOrForgedRedirectsLogNobodyIn)
{
  struct Case {
    const char* name;
    bool sameState;
    const char* error;
  };
  const Case cases[] = {{"another state", false, ""},
                        {"refused by the visitor", true, "access_denied"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = startGoogleLogin();
    redirect(c.sameState ? state : state + "x", test::FakeProvider::kCode, c.error);
    EXPECT_FALSE(login_.loggedIn());
    EXPECT_EQ(status(), "Wt.Auth.oauth-failed");
  }
  // Counted over both cases: the code was not even exchanged for a token, and no account was left
  // behind.
  EXPECT_EQ(provider_.tokenRequests(), 0);
  EXPECT_EQ(users_.accountCount(), 0);
}

} // namespace
} // namespace Wt::Auth
