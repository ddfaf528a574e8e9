/*
 * Checks what start-up does to a blog's database file and what a session does on it afterwards.
 * Each test builds its own TemporaryBlog, with or without an administrator's password in the
 * configuration, and compares the start log and the rows read straight from the file with the
 * expected text. Some tests also open a BlogSession on the blog's pool and go through its user
 * database and login state, or ask the static authentication services, which are shared by the
 * whole process.
 */
#include "blog/model/BlogSession.h"

#include "blog/model/User.h"
#include "support/TemporaryBlog.h"

#include <Wt/Auth/AuthService.h>
#include <Wt/Auth/Identity.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using testing::HasSubstr;
using testing::Not;

namespace {

std::string count(const TemporaryBlog& blog, const std::string& table)
{
  // The quotes make the name an identifier whatever words SQL reserves. The number comes back as
  // text, so callers compare it with "1", not 1.
  return blog.value("select count(*) from \"" + table + "\"");
}

// Every row of every blog table.
std::vector<std::string> snapshot(const TemporaryBlog& blog)
{
  std::vector<std::string> rows;
  // The fixed table order and the table name before each row make two snapshots comparable with
  // ==, and a mismatch shows which table changed.
  for (const char* table : {"user", "post", "comment", "token", "tag", "post_tag"})
    for (const std::string& row : blog.rows(std::string("select * from \"") + table + "\""))
      rows.push_back(std::string(table) + ": " + row);
  return rows;
}

} // namespace

TEST(BlogSession, FirstStartCreatesAdministratorWelcomePostAndRootComment)
{
  // Capturing starts before the blog is built, so whatever its construction writes to stderr is
  // searched for the password below.
  testing::internal::CaptureStderr();
  TemporaryBlog blog;
  const std::string output = blog.startLog() + testing::internal::GetCapturedStderr();

  EXPECT_EQ(blog.startLog(), "Created database, and user admin\n");
  EXPECT_THAT(blog.rows("select name from sqlite_master where type = 'table' and name not like "
                        "'sqlite%' order by name"),
              testing::ElementsAre("comment", "post", "post_tag", "tag", "token", "user"));
  // Just the first seven characters of the hash are compared: they hold bcrypt's version and cost,
  // while the random salt behind them differs from run to run.
  EXPECT_EQ(blog.value("select name, role, password_method, substr(password, 1, 7) from \"user\""),
            "admin|1|bcrypt|$2b$07$");
  // SQLite yields 1 for a true comparison, so the two middle ones in "1|1|1" say that HTML and
  // source are equal; the last is the administrator's id.
  EXPECT_EQ(blog.value("select state, title, brief_src, brief_html = brief_src, "
                       "body_html = body_src, author_id from post"),
            "1|Welcome!|Welcome to your own blog.|1|1|1");
  EXPECT_THAT(blog.value("select body_src from post"),
              HasSubstr("We have created for you an admin user"));
  // The text after the last bar is empty and not "NULL", so the root comment stores an empty
  // string, while its parent and author are NULL.
  EXPECT_EQ(blog.value("select post_id, parent_id, author_id, text_source from comment"),
            "1|NULL|NULL|");
  EXPECT_THAT(output, Not(HasSubstr(TemporaryBlog::kAdminPassword)));
  // Searching the raw bytes also covers places a query would not show, such as free pages.
  EXPECT_THAT(blog.fileContents(), Not(HasSubstr(TemporaryBlog::kAdminPassword)));
}

TEST(BlogSession, LaterStartsAndSessionsLeaveTheDatabaseAsItIs)
{
  TemporaryBlog blog;
  const auto before = snapshot(blog);

  EXPECT_EQ(blog.prepare(), "Using existing database\n");
  EXPECT_EQ(snapshot(blog), before);

  // A session reads and writes nothing by itself: not even a statement runs.
  testing::internal::CaptureStderr();
  {
    // The scope ends the session while stderr is still captured, so its destruction is held to the
    // same silence as its construction.
    BlogSession session(blog.pool());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(snapshot(blog), before);
}

TEST(BlogSession, WithoutThePasswordNothingIsCreatedUntilItIsSet)
{
  TemporaryBlog blog(std::nullopt);
  const std::string refused = blog.startLog();

  EXPECT_THAT(refused, HasSubstr("blog-admin-password"));
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << refused;
  // An empty sqlite_master means that not even a table was made before the refusal, so the next
  // start still counts as the first.
  EXPECT_EQ(blog.value("select count(*) from sqlite_master"), "0");

  // The database file stays as the refused start left it; only the configuration changes, and
  // prepare() then has to do the full first-run work.
  blog.reconfigure(std::string(TemporaryBlog::kAdminPassword));
  const std::string created = blog.prepare();

  EXPECT_EQ(created, "Created database, and user admin\n");
  EXPECT_EQ(count(blog, "user"), "1");
  EXPECT_THAT(created, Not(HasSubstr(TemporaryBlog::kAdminPassword)));
}

TEST(BlogSession, AdministratorLogsInWithTheConfiguredPasswordOnly)
{
  TemporaryBlog blog;
  // The capture spans both password checks, so neither the failed nor the successful one may write
  // the password to the log.
  testing::internal::CaptureStderr();
  BlogSession session(blog.pool());
  const Wt::Auth::User admin =
      session.userDatabase().findWithIdentity(Wt::Auth::Identity::LoginName, "admin");
  const auto& passwords = BlogSession::passwordService();

  EXPECT_EQ(passwords.verifyPassword(admin, "wrong password"),
            Wt::Auth::PasswordResult::PasswordInvalid);
  EXPECT_EQ(passwords.verifyPassword(admin, TemporaryBlog::kAdminPassword),
            Wt::Auth::PasswordResult::PasswordValid);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              Not(HasSubstr(TemporaryBlog::kAdminPassword)));
}

TEST(BlogSession, CurrentUserFollowsTheLogin)
{
  TemporaryBlog blog;
  testing::internal::CaptureStderr();
  BlogSession session(blog.pool());
  testing::internal::GetCapturedStderr();
  // currentUser() hands out a database object, and reading its fields needs an open transaction,
  // so this one spans the whole login and logout.
  Wt::Dbo::Transaction transaction(session);

  EXPECT_FALSE(session.currentUser());

  session.loginState().login(
      session.userDatabase().findWithIdentity(Wt::Auth::Identity::LoginName, "admin"));
  ASSERT_TRUE(session.currentUser());
  EXPECT_EQ(session.currentUser()->name, "admin");
  EXPECT_EQ(session.currentUser()->role, User::Admin);

  session.loginState().logout();
  EXPECT_FALSE(session.currentUser());
}

TEST(BlogSession, NoOAuthServicesWithoutTheirProperties)
{
  TemporaryBlog blog;
  EXPECT_TRUE(BlogSession::oauthServices().empty());
  // Throttling belongs to the service shared by the process, so it is checked without a session.
  EXPECT_TRUE(BlogSession::passwordService().attemptThrottlingEnabled());
  EXPECT_EQ(BlogSession::passwordService().baseAuth().authTokenCookieName(), "bloglogin");
}
