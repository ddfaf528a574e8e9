#ifndef BLOG_TESTS_BLOG_TEST_SITE_H
#define BLOG_TESTS_BLOG_TEST_SITE_H

#include "blog/model/BlogSession.h"
#include "blog/model/Post.h"
#include "blog/model/User.h"
#include "support/TemporaryBlog.h"

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WDateTime.h>

#include <memory>
#include <string>

class CommentView;

namespace Wt {
class WTemplate;
class WWidget;
} // namespace Wt

// A blog database with its tables in a fresh temporary folder (removed with it), filled
// through a session of its own, and an application in a test environment that uses the real
// "blog" bundle of approot/, its page rendered on first use.
class BlogTestSite {
public:
  explicit BlogTestSite(const std::string& internalPath = "/");
  ~BlogTestSite();

  BlogTestSite(const BlogTestSite&) = delete;
  BlogTestSite& operator=(const BlogTestSite&) = delete;

  Wt::Dbo::SqlConnectionPool& pool() { return blog_.pool(); }
  Wt::Test::WTestEnvironment& env() { return env_; }
  Wt::WApplication& app() { return *app_; }
  // The session that fills the database.
  BlogSession& seed() { return *seed_; }
  // The session of the views under test; it outlives the application.
  BlogSession& session() { return *session_; }
  // A new session, to read what is stored without the other sessions' loaded copies.
  std::unique_ptr<BlogSession> freshSession()
  {
    return std::make_unique<BlogSession>(blog_.pool());
  }

  long long addUser(const std::string& name, User::Role role = User::Regular);
  // A post with its root comment; returns the post's id.
  long long addPost(long long authorId, const std::string& title, const Wt::WDateTime& date,
                    Post::State state = Post::Published, const std::string& brief = "Brief",
                    const std::string& body = "<p>Body</p>");
  // A reply below `parentId` (a post's root comment when -1); authorId -1 writes anonymously.
  long long addComment(long long postId, long long parentId, long long authorId,
                       const std::string& text, const Wt::WDateTime& date);
  long long rootCommentOf(long long postId);

  // Logs `session` in as the user with `userId` (-1 logs out).
  static void login(BlogSession& session, long long userId);

  // The reply shown at `index` below `view` (newest first) as a comment view: one still drawn
  // as HTML is opened, as a visitor's action on it opens it, and sent to the page.
  // Null when there is none.
  CommentView* shownReply(CommentView* view, int index);

  // The page as the browser has it now: the first page, then every widget's fresh HTML.
  std::string html(Wt::WWidget* widget) { return env_.html(widget); }

private:
  TemporaryBlog blog_{TemporaryBlog::WithTables{}};
  std::unique_ptr<BlogSession> seed_;
  std::unique_ptr<BlogSession> session_;
  Wt::Test::WTestEnvironment env_;
  std::unique_ptr<Wt::WApplication> app_;
};

// The widget bound as `name` in `bound`, or null; fails the test when it has another type.
template <class W> W* boundWidget(Wt::WTemplate* bound, const std::string& name);

bool contains(const std::string& text, const std::string& part);

// How many replies `view` shows directly below its comment (editors of new replies included).
int shownReplyCount(CommentView* view);

#include "BoundWidget.h"

#endif
