/*
 * Drives the login widget the way a browser would, by typing into its fields and clicking its
 * buttons, and then checks both what the page says and which rows the database holds. A Page
 * builds one visitor's environment, session and application in the order they depend on each
 * other, and its helpers look up the fields of the login form or of the open dialog by name. Each
 * test starts from its own temporary blog, in which the administrator is user 1, so row counts and
 * ids can be compared exactly. Login tokens are followed through their whole life: stored at
 * login, replaced when a cookie is used, removed at logout or left to expire. The last tests put
 * several sessions on one account, in turn and in parallel threads.
 */
#include "blog/view/BlogLoginWidget.h"

#include "blog/model/BlogSession.h"
#include "blog/model/User.h"
#include "support/TemporaryBlog.h"

#include <Wt/Auth/AuthService.h>
#include <Wt/Auth/Identity.h>
#include <Wt/Auth/PasswordService.h>
#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WCheckBox.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WDialog.h>
#include <Wt/WLineEdit.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testing::HasSubstr;

namespace {

// Has to pass the blog's strength check: the registration and password change tests rely on it
// being accepted, and one test expects it to be called strong enough.
constexpr const char* kNewPassword = "quiet harbour lantern morning";

// One visitor's page: a test environment (with the cookies the browser sends), the blog's
// session for it, and an application showing the login widget at "/" with two buttons that
// open the widget's dialogs the way the blog's links do.
struct Page {
  explicit Page(Wt::Dbo::SqlConnectionPool& pool, const std::string& cookie = "",
                const Wt::WLocale& locale = Wt::WLocale("en"),
                const std::string& cookieName = BlogSession::kAuthCookieName)
  {
    // An empty cookie string means the browser sends none. Cookie and locale are in place before
    // the application is built from the environment.
    if (!cookie.empty())
      env.setCookie(cookieName, cookie);
    env.setLocale(locale);
    // Swallows what opening a session writes to stderr, and the captured text is dropped.
    // Googletest allows one stderr capture at a time, so it ends before anything else can start
    // another.
    testing::internal::CaptureStderr();
    session = std::make_unique<BlogSession>(pool);
    testing::internal::GetCapturedStderr();
    app = std::make_unique<Wt::WApplication>(env);
    // The macro is a string literal that joins with the path at compile time. The bundle is added
    // before the widget is, so its texts can be resolved from the start.
    app->messageResourceBundle().use(ORVANTA_SOURCE_DIR "/approot/blog");
    widget = app->root()->addNew<BlogLoginWidget>(*session, "/blog/");
    registerButton = app->root()->addNew<Wt::WPushButton>("register");
    // Both click handlers capture this page, so a Page has to stay at the address where it was
    // built.
    registerButton->clicked().connect([this] { widget->registerNewUser(); });
    profileButton = app->root()->addNew<Wt::WPushButton>("profile");
    // The user is read at the click, not here, so the dialog is for whoever is logged in by then.
    // The tests that use it log in first.
    profileButton->clicked().connect(
        [this] { widget->letUpdatePassword(session->loginState().user(), true); });
    // Cookies take effect here: a page given a valid token is already logged in when the
    // constructor returns.
    widget->processEnvironment();
    env.renderPage();
  }

  // Finds the widget bound to a name in a template. A missing widget and one of another type both
  // end in the exception, so a test fails with the field's name instead of following a null
  // pointer.
  template <class W = Wt::WLineEdit> static W* field(Wt::WTemplate* form, const char* name)
  {
    auto* widget = dynamic_cast<W*>(form->resolveWidget(name));
    if (!widget)
      throw std::runtime_error(std::string("no field ") + name);
    return widget;
  }

  void type(Wt::WTemplate* form, const char* name, const std::string& value)
  {
    // Sets the value only. A test that depends on a browser event, such as the strength display,
    // fires that event itself.
    env.setValue(field(form, name), value);
  }

  // Needs the login form to be showing. While someone is logged in, "user-name" is a text and not
  // a line edit, so a second call without a logout throws from field().
  void logIn(const std::string& name, const std::string& password, bool rememberMe = false)
  {
    type(widget, "user-name", name);
    type(widget, "password", password);
    // Set on each call, also to false, so a tick from an earlier login on the same page does not
    // carry over.
    env.setChecked(field<Wt::WCheckBox>(widget, "remember-me"), rememberMe);
    env.click(widget->resolveWidget("login"));
  }

  // The form in the dialog opened last.
  Wt::WTemplate* dialogForm() const
  {
    // The form is expected to be the first child of the dialog's contents. Empty contents make
    // at() throw, and a child that is no template gives null.
    return dynamic_cast<Wt::WTemplate*>(widget->dialog()->contents()->children().at(0));
  }

  std::string text(Wt::WTemplate* form, const char* name)
  {
    return field<Wt::WText>(form, name)->text().toUTF8();
  }

  // The empty string stands for nobody logged in. A weak login, made from a cookie, gives the name
  // just as a password login does.
  std::string loggedInName()
  {
    return session->loginState().loggedIn()
               ? session->loginState().user().identity(Wt::Auth::Identity::LoginName).toUTF8()
               : "";
  }

  // Members are destroyed in reverse order: the application and its widgets go first, then the
  // session the login widget refers to, then the environment. Reordering these would leave
  // references to destroyed objects.
  Wt::Test::WTestEnvironment env;
  std::unique_ptr<BlogSession> session;
  std::unique_ptr<Wt::WApplication> app;
  // The three raw pointers refer to widgets owned by the application's root container.
  BlogLoginWidget* widget = nullptr;
  Wt::WPushButton* registerButton = nullptr;
  Wt::WPushButton* profileButton = nullptr;
};

// Whether the page was ever told that an event failed.
bool noticeShown(const Page& page)
{
  // Looks through the updates from the whole life of the page, so an earlier failure still shows
  // up in a later check. The quotes are part of the search, so the bare word in running text does
  // not match.
  for (const std::string& update : page.env.updates())
    if (update.find("\"notice\"") != std::string::npos)
      return true;
  return false;
}

// Googletest makes a new fixture for each test, so tokens, accounts and failure counts do not leak
// from one test into the next.
class BlogLoginWidgetTest : public testing::Test {
protected:
  TemporaryBlog blog_;

  // A new login token of the administrator, stored as the login of a remembered browser is.
  std::string adminToken()
  {
    // Uses a short-lived session of its own, so that a token exists without any page having logged
    // in. The plain token is returned for use as a cookie value, while the database keeps its
    // hash.
    testing::internal::CaptureStderr();
    BlogSession session(blog_.pool());
    testing::internal::GetCapturedStderr();
    return BlogSession::passwordService().baseAuth().createAuthToken(
        session.userDatabase().findWithId("1"));
  }

  // What the database keeps of a token.
  static std::string tokenHash(const std::string& secret)
  {
    // Uses the authentication service's own token hash function, so the result can be compared
    // with the value column.
    return BlogSession::passwordService().baseAuth().tokenHashFunction().compute(secret, "");
  }

  // Whether the token is kept only for the grace of a replaced token: a minute at most.
  std::string inGrace(const std::string& secret)
  {
    // Gives "1" only if the row still exists and has at most 60 seconds left. A token with its
    // full lifetime and a token already deleted both give "0".
    return blog_.value("select count(*) from token where value = '" + tokenHash(secret) +
                       "' and expires <= julianday('now', '+60 seconds')");
  }

  // More than a minute passes, as far as the stored tokens can tell.
  void graceEnds()
  {
    // Expiry times are stored in days, so 61 seconds are 61.0 / 86400 of a day. The decimal point
    // matters, because integer division in SQL would give 0. A token with 60 seconds left ends up
    // one second expired, while one with days left hardly changes.
    blog_.rows("update token set expires = expires - 61.0 / 86400, "
               "original_expires = original_expires - 61.0 / 86400");
  }
};

TEST_F(BlogLoginWidgetTest, TheFormUsesTheBlogTemplateWithFixedPlaceholdersInEveryLanguage)
{
  for (const char* locale : {"en", "th"}) {
    SCOPED_TRACE(locale);
    Page page(blog_.pool(), "", Wt::WLocale(locale));
    const std::string html = page.env.html(page.widget);

    EXPECT_THAT(html, HasSubstr("blog-login"));
    for (const char* name : {"user-name", "password"}) {
      auto* edit = Page::field(page.widget, name);
      const std::string expected = std::string(name) == "user-name" ? "login" : "password";
      // The expected words are the same for both locales: the user name field says "login" and the
      // password field "password", as placeholder and as tooltip.
      EXPECT_EQ(edit->placeholderText().toUTF8(), expected);
      EXPECT_EQ(edit->toolTip().toUTF8(), expected);
    }
    EXPECT_TRUE(page.widget->isInline());
  }
}

TEST_F(BlogLoginWidgetTest, LogsInWithThePasswordAndOutWithTheTextLink)
{
  Page page(blog_.pool());
  // The spaces around the name are deliberate: the login has to find "admin", and the page then
  // shows the trimmed name.
  page.logIn("  admin ", TemporaryBlog::kAdminPassword);

  EXPECT_EQ(page.loggedInName(), "admin");
  EXPECT_EQ(page.session->loginState().state(), Wt::Auth::LoginState::Strong);
  EXPECT_EQ(page.text(page.widget, "user-name"), "admin");
  auto* logout = Page::field<Wt::WText>(page.widget, "logout");
  EXPECT_TRUE(logout->hasStyleClass("link"));
  EXPECT_EQ(logout->text().toUTF8(), "Log out");
  // Without remember-me, the token kept for the browser's session only.
  EXPECT_EQ(blog_.value("select count(*) from token"), "1");

  page.env.click(logout);
  EXPECT_EQ(page.loggedInName(), "");
  // The password field can be found again, which means the login form has replaced the logged-in
  // view.
  EXPECT_NE(page.widget->resolveWidget("password"), nullptr);
  EXPECT_EQ(blog_.value("select count(*) from token"), "0");
}

TEST_F(BlogLoginWidgetTest, RefusedLoginsSayWhyWithoutTellingWhichNamesExist)
{
  Page page(blog_.pool());
  struct Case {
    const char* name;
    const char* password;
    const char* status;
  };
  // A wrong password for a real account and a right password for an unknown name have to give the
  // same sentence; a difference would reveal which names exist.
  const Case cases[] = {
      {"admin", "not the password", "Wrong user name or password."},
      {"nobody", TemporaryBlog::kAdminPassword, "Wrong user name or password."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.logIn(c.name, c.password);
    EXPECT_EQ(page.loggedInName(), "");
    EXPECT_EQ(page.text(page.widget, "status"), c.status);
    EXPECT_EQ(Page::field(page.widget, "password")->text().toUTF8(), "");
  }
  // A missing name is reported next to its own field and not in the general status line.
  page.logIn("", "anything");
  EXPECT_EQ(page.text(page.widget, "user-name-info"), "Enter a user name.");
}

TEST_F(BlogLoginWidgetTest, AThrottledAccountIsToldToWaitEvenWithTheRightPassword)
{
  // Throttling depends on the number of failures and on how recent the last one is, so both
  // columns are set, and before the page opens its session.
  blog_.rows("update \"user\" set failed_login_attempts = 9, last_login_attempt = "
             "julianday('now') where name = 'admin'");
  Page page(blog_.pool());
  page.logIn("admin", TemporaryBlog::kAdminPassword);

  EXPECT_EQ(page.loggedInName(), "");
  // The number of seconds depends on when the test runs, so only its form is checked. The pattern
  // has to match the whole text.
  EXPECT_THAT(page.text(page.widget, "status"),
              testing::MatchesRegex("Too many failed attempts: wait [0-9]+ seconds before you "
                                    "try again\\."));
  // Still 9: an attempt made during the wait is neither counted as another failure nor allowed to
  // clear the count, although the password was right.
  EXPECT_EQ(blog_.value("select failed_login_attempts from \"user\" where name = 'admin'"), "9");
}

TEST_F(BlogLoginWidgetTest, RegistersATrimmedNameWithAStrongPasswordAndLogsItIn)
{
  Page page(blog_.pool());
  page.env.click(page.registerButton);
  Wt::WTemplate* form = page.dialogForm();
  ASSERT_TRUE(page.widget->dialog()->isVisible());

  struct Refusal {
    const char* name;
    const char* password;
    const char* repeat;
    const char* field;
    const char* message;
  };
  // Each row breaks one rule and keeps the others, so the message can only come from that rule. "
  // admin" with its leading space shows that the name is trimmed before it is compared with
  // existing ones.
  const Refusal refusals[] = {
      {"   ", kNewPassword, kNewPassword, "user-name-info", "Enter a user name."},
      {" admin", kNewPassword, kNewPassword, "user-name-info", "This user name is taken"},
      {"carol", "abc", "abc", "choose-password-info", "Mix more kinds of characters"},
      {"carol", kNewPassword, "something else", "repeat-password-info", "The two passwords differ"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    // All three fields are typed again for each row, so no case depends on what the previous
    // refusal left in the form.
    page.type(form, "user-name", r.name);
    page.type(form, "choose-password", r.password);
    page.type(form, "repeat-password", r.repeat);
    page.env.click(form->resolveWidget("ok-button"));
    EXPECT_THAT(page.text(form, r.field), HasSubstr(r.message));
    // Only the administrator exists after each refusal, and the dialog stays open, which lets the
    // same form be used for the next row.
    EXPECT_EQ(blog_.value("select count(*) from \"user\""), "1");
    EXPECT_TRUE(page.widget->dialog()->isVisible());
  }

  page.type(form, "user-name", "  carol \t");
  page.type(form, "choose-password", kNewPassword);
  page.type(form, "repeat-password", kNewPassword);
  page.env.click(form->resolveWidget("ok-button"));

  EXPECT_FALSE(page.widget->dialog()->isVisible());
  EXPECT_EQ(page.loggedInName(), "carol");
  EXPECT_EQ(blog_.value("select count(*) from token where user_id = 2"), "1")
      << "the new account's login lasts while the browser is open";
  // The first seven characters of a bcrypt hash are its version and cost, here 2b and 07, which
  // means 2^7 = 128 rounds. The salt that follows differs on each run, so it is cut off.
  EXPECT_EQ(blog_.value("select name, role, password_method, substr(password, 1, 7) from "
                        "\"user\" where id = 2"),
            "carol|0|bcrypt|$2b$07$");
}

TEST_F(BlogLoginWidgetTest, TheStrengthOfANewPasswordIsShownWhileTyping)
{
  Page page(blog_.pool());
  page.env.click(page.registerButton);
  Wt::WTemplate* form = page.dialogForm();
  page.type(form, "choose-password", kNewPassword);
  // Typing alone fires nothing here; the strength text is updated by this event, without the form
  // being submitted.
  page.env.fire(form->resolveWidget("choose-password"), "input");

  EXPECT_EQ(page.text(form, "choose-password-info"), "The password is strong enough.");
}

TEST_F(BlogLoginWidgetTest, ChangesThePasswordAfterCheckingTheCurrentOne)
{
  Page page(blog_.pool());
  page.logIn("admin", TemporaryBlog::kAdminPassword);
  page.env.click(page.profileButton);
  Wt::WTemplate* form = page.dialogForm();

  // Only the current password is wrong here. The new one is strong and repeated correctly, so the
  // refusal has to come from the check of the current password.
  page.type(form, "password", "not the password");
  page.type(form, "choose-password", kNewPassword);
  page.type(form, "repeat-password", kNewPassword);
  page.env.click(form->resolveWidget("ok-button"));
  EXPECT_EQ(page.text(form, "password-info"), "That is not your current password.");
  EXPECT_TRUE(page.widget->dialog()->isVisible());

  page.type(form, "password", TemporaryBlog::kAdminPassword);
  page.type(form, "choose-password", kNewPassword);
  page.type(form, "repeat-password", kNewPassword);
  page.env.click(form->resolveWidget("ok-button"));
  EXPECT_FALSE(page.widget->dialog()->isVisible());

  page.env.click(page.widget->resolveWidget("logout"));
  // The old password has to be refused before the new one is tried: this proves that it was
  // replaced and not merely joined by a second valid one.
  page.logIn("admin", TemporaryBlog::kAdminPassword);
  EXPECT_EQ(page.loggedInName(), "");
  page.logIn("admin", kNewPassword);
  EXPECT_EQ(page.loggedInName(), "admin");
}

TEST_F(BlogLoginWidgetTest, RememberMeStoresATokenThatLogsInANewSessionUntilItIsReplaced)
{
  {
    Page page(blog_.pool());
    page.logIn("admin", TemporaryBlog::kAdminPassword, true);
    EXPECT_EQ(page.loggedInName(), "admin");
  }
  EXPECT_EQ(blog_.value("select count(*) from token where user_id = 1 and "
                        "expires > julianday('now', '+13 days')"),
            "1");

  // The browser's cookie holds a token like the one just stored; only its hash is kept.
  const std::string secret = adminToken();
  EXPECT_THAT(blog_.fileContents(), testing::Not(HasSubstr(secret)));
  {
    Page page(blog_.pool(), secret);
    EXPECT_EQ(page.loggedInName(), "admin");
    EXPECT_EQ(page.session->loginState().state(), Wt::Auth::LoginState::Weak);
    EXPECT_EQ(inGrace(secret), "1") << "replaced";
    // Three rows: the token from the first page's login, the replaced one in its grace, and its
    // replacement. Logging out below removes one of them.
    EXPECT_EQ(blog_.value("select count(*) from token"), "3");

    page.env.click(page.widget->resolveWidget("logout"));
    EXPECT_EQ(blog_.value("select count(*) from token"), "2");
  }
  // The replaced token is still stored with up to a minute left, so its refusal can only be
  // expected once that time has passed.
  graceEnds();
  Page again(blog_.pool(), secret);
  EXPECT_EQ(again.loggedInName(), "");
}

// The browser-session cookie carries the same kind of token as remember-me: it logs in the
// next page of the browser, is replaced on that use, and is forgotten at the logout.
TEST_F(BlogLoginWidgetTest, TheSessionCookieLogsInTheNextPageUntilItIsReplaced)
{
  const std::string secret = adminToken();
  {
    // The locale is spelled out only to reach the last argument, which puts the token in the
    // session cookie instead of the remember-me cookie.
    Page page(blog_.pool(), secret, Wt::WLocale("en"), BlogSession::kSessionCookieName);
    EXPECT_EQ(page.loggedInName(), "admin");
    EXPECT_EQ(page.session->loginState().state(), Wt::Auth::LoginState::Weak);
    EXPECT_EQ(inGrace(secret), "1") << "replaced";
    // Two rows, the replaced token and its replacement. No earlier page logged in here, so there
    // is one less than in the remember-me test.
    EXPECT_EQ(blog_.value("select count(*) from token"), "2");

    page.env.click(page.widget->resolveWidget("logout"));
    EXPECT_EQ(blog_.value("select count(*) from token"), "1");
  }
  graceEnds();
  Page again(blog_.pool(), secret, Wt::WLocale("en"), BlogSession::kSessionCookieName);
  EXPECT_EQ(again.loggedInName(), "");
}

// Two visitors (or tabs) on the same account, each with its own session on the one database
// file: whatever one records of its logins, the other's next login starts from it.
TEST_F(BlogLoginWidgetTest, OneAccountInTwoSessionsLogsOutAndInAgain)
{
  Page first(blog_.pool()), second(blog_.pool());
  first.logIn("admin", TemporaryBlog::kAdminPassword);
  second.logIn("admin", TemporaryBlog::kAdminPassword);
  ASSERT_EQ(first.loggedInName(), "admin");
  ASSERT_EQ(second.loggedInName(), "admin");

  // The first page comes round again after the second has recorded a login on the same row, so a
  // stale copy of the account held by either session would be exposed.
  for (Page* page : {&first, &second, &first}) {
    page->env.click(page->widget->resolveWidget("logout"));
    EXPECT_EQ(page->loggedInName(), "");
    page->logIn("admin", TemporaryBlog::kAdminPassword);
    EXPECT_EQ(page->loggedInName(), "admin");
    EXPECT_FALSE(noticeShown(*page)) << "no event failed";
  }
  EXPECT_EQ(blog_.value("select failed_login_attempts from \"user\" where name = 'admin'"), "0");
}

TEST_F(BlogLoginWidgetTest, WrongPasswordsFromTwoSessionsInTurnAreAllCounted)
{
  Page first(blog_.pool()), second(blog_.pool());
  // Both have read the account before either fails.
  first.logIn("admin", TemporaryBlog::kAdminPassword);
  second.logIn("admin", TemporaryBlog::kAdminPassword);
  for (Page* page : {&first, &second})
    page->env.click(page->widget->resolveWidget("logout"));

  int expected = 0;
  // The failures have to add up across sessions: 1, 2, 3. If the second session counted from the 0
  // it read earlier, it would write 1 again where 2 is expected.
  for (Page* page : {&first, &second, &first}) {
    page->logIn("admin", "not the password");
    EXPECT_EQ(page->loggedInName(), "");
    EXPECT_FALSE(noticeShown(*page)) << "no event failed";
    EXPECT_EQ(blog_.value("select failed_login_attempts from \"user\" where name = 'admin'"),
              std::to_string(++expected));
  }
  // Three failures in all: the other session is throttled too, even with the right password.
  second.logIn("admin", TemporaryBlog::kAdminPassword);
  EXPECT_EQ(second.loggedInName(), "");
  EXPECT_THAT(second.text(second.widget, "status"), HasSubstr("Too many failed attempts"));
}

// Four clients log in to one account at the same moment, each in its own session and thread,
// several times: every login succeeds although each one records the attempt on the same row.
TEST_F(BlogLoginWidgetTest, FourClientsLoggingInToOneAccountAtOnceAllSucceed)
{
  constexpr int kClients = 4;
  constexpr int kRounds = 5;
  std::vector<std::unique_ptr<BlogSession>> sessions;
  testing::internal::CaptureStderr();
  // Sessions are opened here and not in the threads, because the stderr capture applies to the
  // whole process and cannot be nested.
  for (int i = 0; i < kClients; ++i)
    sessions.push_back(std::make_unique<BlogSession>(blog_.pool()));
  testing::internal::GetCapturedStderr();

  std::atomic<int> ready{0}, succeeded{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (auto& session : sessions) {
    // The session pointer is copied into each thread, while the counters, the mutex and the
    // failure list are shared by reference and must outlive the threads.
    clients.emplace_back([&, s = session.get()] {
      ++ready;
      // A simple starting gate: each thread waits until all four have arrived, which makes their
      // first logins overlap as much as possible.
      while (ready < kClients)
        std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        // An exception leaving a thread's function would end the whole test program, so its text
        // is collected under the mutex and checked after the threads are done.
        try {
          const Wt::Auth::User user = s->userDatabase().findWithIdentity(
              Wt::Auth::Identity::LoginName, Wt::WString::fromUTF8("admin"));
          const auto result = BlogSession::passwordService().verifyPassword(
              user, Wt::WString::fromUTF8(TemporaryBlog::kAdminPassword));
          // Any other result raises no exception and leaves no message; it shows only as a total
          // below the expected 4 * 5 = 20.
          if (result == Wt::Auth::PasswordResult::PasswordValid) {
            s->loginState().login(user);
            s->loginState().logout();
            ++succeeded;
          }
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> lock(failuresMutex);
          failures.push_back(e.what());
        }
      }
    });
  }
  // The joins come before the checks, so the failure list is read without the lock once no thread
  // can write to it.
  for (auto& client : clients)
    client.join();
  EXPECT_THAT(failures, testing::IsEmpty());
  EXPECT_EQ(succeeded, kClients * kRounds);
  EXPECT_EQ(blog_.value("select failed_login_attempts from \"user\" where name = 'admin'"), "0");
}

} // namespace
