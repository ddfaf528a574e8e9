// A small site for the browser test of the login (tests/browser/login.test.mjs): the blog's
// login widget at "/", with the links the blog's status bar has, on a fresh database. It is
// a disabled test, run only when the browser test asks for it:
//
//   accounts_tests --gtest_also_run_disabled_tests --gtest_filter=LoginSite.DISABLED_Serve
//
// with LOGIN_SITE_FOLDER (an empty folder: application root and database) and
// LOGIN_SITE_PORT (a loopback port) in the environment. It serves until SIGTERM.
#include "blog/view/BlogLoginWidget.h"

#include "blog/model/BlogSession.h"

#include <Wt/Auth/Identity.h>
#include <Wt/Auth/Login.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WServer.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The page for one browser session. Its login state drives what is shown: a change of login calls
// showLogin(), which updates the name and the profile link. The ids set on the widgets are fixed
// names by which the page's elements can be found.
class LoginApplication : public Wt::WApplication {
public:
  LoginApplication(const Wt::WEnvironment& env, Wt::Dbo::SqlConnectionPool& pool)
      : Wt::WApplication(env), session_(pool)
  {
    messageResourceBundle().use(ORVANTA_SOURCE_DIR "/approot/blog");
    setTitle("Login");
    who_ = root()->addNew<Wt::WText>();
    who_->setId("who");
    auto* registerLink = root()->addNew<Wt::WText>(Wt::WString::tr("Wt.Auth.register"));
    registerLink->setId("register-link");
    login_ = root()->addNew<BlogLoginWidget>(session_, "/");
    // login_ is read when the click arrives, not when the handler is connected, so the handler
    // sees the widget assigned above.
    registerLink->clicked().connect([this] { login_->registerNewUser(); });
    profileLink_ = root()->addNew<Wt::WText>(Wt::WString::tr("profile"));
    profileLink_->setId("profile-link");
    // The true asks for the current password before a new one can be set.
    profileLink_->clicked().connect(
        [this] { login_->letUpdatePassword(session_.loginState().user(), true); });
    // Connected before processEnvironment(), which can log a visitor in from a remembered cookie,
    // so that such a login reaches showLogin() too.
    session_.loginState().changed().connect(this, &LoginApplication::showLogin);
    login_->processEnvironment();
    // Without a login no change is signalled, so the first state is drawn by hand.
    showLogin();
  }

  // The widgets hold on to session_, and members are destroyed before the base class with its
  // widget tree. Clearing the root here removes them while the session still exists.
  ~LoginApplication() override { root()->clear(); }

private:
  BlogSession session_;
  // The three widget pointers do not own anything: the root container does, and they are valid
  // until it is cleared.
  Wt::WText* who_;
  BlogLoginWidget* login_;
  Wt::WText* profileLink_;

  void showLogin()
  {
    const Wt::Auth::Login& login = session_.loginState();
    // The identity is asked for only when somebody is logged in; otherwise there is no account to
    // ask.
    who_->setText(login.loggedIn() ? login.user().identity(Wt::Auth::Identity::LoginName)
                                   : Wt::WString::fromUTF8("nobody"));
    profileLink_->setHidden(!login.loggedIn());
  }
};

// Throws when the variable is not set, so the site does not start half configured. A variable set
// to an empty string passes.
std::string environmentValue(const char* name)
{
  const char* value = std::getenv(name);
  if (!value)
    throw std::runtime_error(std::string("set ") + name);
  return value;
}

} // namespace

TEST(LoginSite, DISABLED_Serve)
{
  const std::string folder = environmentValue("LOGIN_SITE_FOLDER");
  const std::string config = folder + "/wt_config.xml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the server reads it. The session limit is raised to 1000 a minute so that a quick run
  // of browser tests does not hit it.
  std::ofstream(config) << "<server><application-settings location=\"*\"><session-management>"
                           "<max-new-sessions-per-minute>1000</max-new-sessions-per-minute>"
                           "</session-management><log-level>error</log-level><properties>"
                           "<property name=\"blog-admin-password\">"
                        << environmentValue("LOGIN_SITE_ADMIN_PASSWORD")
                        << "</property></properties></application-settings></server>";
  std::vector<std::string> arguments = {"login-site",
                                        "--docroot",
                                        ORVANTA_SOURCE_DIR "/docroot",
                                        "--approot",
                                        folder,
                                        "-c",
                                        config,
                                        "--http-address",
                                        "127.0.0.1",
                                        "--http-port",
                                        environmentValue("LOGIN_SITE_PORT")};
  // These pointers refer to the strings in arguments, which must not be changed or resized while
  // argv is in use.
  std::vector<char*> argv;
  for (auto& a : arguments)
    argv.push_back(a.data());
  Wt::WServer server(static_cast<int>(argv.size()), argv.data());
  // The server comes first, because its configuration supplies the properties for the services and
  // the administrator's password for a new database.
  BlogSession::configureAuthServices();
  auto pool = BlogSession::openConnectionPool(folder + "/blog.db");
  // The pool is captured by reference. That holds because run() blocks until shutdown, and the
  // pool was created in this scope before it.
  server.addEntryPoint(Wt::EntryPointType::Application, [&](const Wt::WEnvironment& env) {
    return std::make_unique<LoginApplication>(env, *pool);
  });
  server.run();
}
