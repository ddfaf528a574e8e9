/*
 * Runs the blog view in a simulated browser session and checks what each path, login and click
 * leaves on the page and in the database. The fixture stores a fixed set of posts, and open() then
 * adds the view; the helpers that reach into it work only after that. Tests act through the
 * environment (paths, clicks, raw events) and read the result back as HTML or widgets. What was
 * stored is mostly read through a fresh session, so that objects already loaded by the view cannot
 * hide a missing write. Many expected values are counts and orders that follow from the fixture's
 * posts, so a post added there changes them.
 */
#include "blog/view/BlogView.h"

#include "BlogTestSite.h"

#include "blog/model/Comment.h"
#include "blog/view/BlogImpl.h"
#include "blog/view/CommentView.h"
#include "blog/view/DeleteConfirmation.h"
#include "blog/view/EditUser.h"
#include "blog/view/EditUsers.h"
#include "blog/view/PostView.h"

#include <Wt/Auth/AuthModel.h>
#include <Wt/Auth/AuthWidget.h>
#include <Wt/Auth/Login.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <vector>

namespace {

// The time is 30 seconds past the full hour, 10:00:30 by default. A different `hour` puts two
// entries of the same day in a known order.
Wt::WDateTime on(int year, int month, int day, int hour = 10)
{
  return Wt::WDateTime(Wt::WDate(year, month, day), Wt::WTime(hour, 0, 30));
}

// A blog with posts from 2016 to 2018 shown by a BlogView on the base path /blog/, opened at
// `path`.
class BlogViewTest : public ::testing::Test {
protected:
  // The members are initialized in this order: the site must exist before the two users are added.
  // In the fresh database the administrator gets id 1 and the writer id 2, which the paths
  // /blog/edituser/1 and /blog/edituser/2 rely on.
  BlogTestSite site{"/blog/"};
  const long long admin = site.addUser("admin", User::Admin);
  const long long writer = site.addUser("writer");
  // Null until open() is called; the accessors below go through it.
  BlogView* view = nullptr;

  // Thirteen posts, twelve of them published. The administrator has eleven published posts and no
  // draft; the writer has one published post and one draft. Twelve is more than the ten that the
  // front page shows, so the tests can see where it stops.
  void SetUp() override
  {
    site.addPost(writer, "March one", on(2018, 3, 5));
    site.addPost(admin, "March two", on(2018, 3, 20));
    site.addPost(writer, "Draft", on(2018, 3, 6), Post::Unpublished);
    site.addPost(admin, "January", on(2018, 1, 10));
    site.addPost(admin, "Last year", on(2017, 12, 31, 23));
    for (int month = 1; month <= 8; ++month)
      site.addPost(admin, "Old " + std::to_string(month), on(2016, month, 1));
  }

  // The site's session starts at /blog/; other paths are followed from there.
  void open(const std::string& path)
  {
    view = site.app().root()->addNew<BlogView>("/blog/", site.pool(), "/wt/blog/feed/");
    site.env().renderPage();
    if (path != "/blog/")
      site.env().followPath(path);
  }

  // These accessors depend on the order of the children in the blog's implementation widget:
  // status bar, panel, posts. The casts are unchecked, so a change of that order needs a change
  // here too.
  BlogImpl* impl() const { return static_cast<BlogImpl*>(view->children().at(0)); }
  Wt::WTemplate* statusBar() const { return static_cast<Wt::WTemplate*>(impl()->widget(0)); }
  Wt::WStackedWidget* panel() const { return static_cast<Wt::WStackedWidget*>(impl()->widget(1)); }
  Wt::WContainerWidget* items() const
  {
    return static_cast<Wt::WContainerWidget*>(impl()->widget(2));
  }
  Wt::Auth::AuthWidget* loginWidget() const
  {
    return boundWidget<Wt::Auth::AuthWidget>(statusBar(), "login");
  }

  // Logs the blog's own session in (-1: out), as the login form does once it accepts.
  void login(long long userId)
  {
    // The view is given only the pool, not the site's session, so the login state has to be
    // reached through its own login widget. The user is built from the id as text and the user
    // database of that widget's model.
    Wt::Auth::AuthWidget* widget = loginWidget();
    if (userId < 0)
      widget->login().logout();
    else
      widget->login().login(Wt::Auth::User(std::to_string(userId), widget->model()->users()));
    // An event brings the browser the widgets that the login change made.
    site.env().followPath(site.app().internalPath());
  }

  // The titles of the posts shown in full form, in page order.
  std::vector<std::string> shownTitles()
  {
    // Reads the titles from freshly rendered HTML, so it sees what the browser would get. The
    // pattern takes text up to the next "<"; a title with an element inside the heading would not
    // match.
    const std::string html = site.html(items());
    static const std::regex title("<h2 class=\"blog-post-title\">([^<]*)</h2>");
    std::vector<std::string> titles;
    for (auto m = std::sregex_iterator(html.begin(), html.end(), title);
         m != std::sregex_iterator(); ++m)
      titles.push_back((*m)[1]);
    return titles;
  }

  // Works on its own copy, so the caller's titles keep their page order.
  static std::vector<std::string> sorted(std::vector<std::string> titles)
  {
    std::sort(titles.begin(), titles.end());
    return titles;
  }
};

// One view is led through all the paths in turn, so each case also shows that nothing of the page
// before it is left over.
TEST_F(BlogViewTest, PathsBelowTheBasePath)
{
  const std::string noPost = "Sorry, there is no post at this address.";
  struct Case {
    const char* path;
    // Only the sign counts: -1 is a visitor who is not logged in, and any other value logs in the
    // writer. The 1 in the table is therefore not the administrator's id.
    long long viewer;
    std::vector<std::string> titles;
    // When false, the shown titles are sorted before the comparison, so `titles` must be written
    // in alphabetical order.
    bool ordered;
    // Text that the page must contain; when empty, no message is looked for.
    std::string text;
  };
  // The ten newest of the twelve published posts, newest first. "Old 2" and "Old 1" no longer fit,
  // and the draft of 6 March is left out.
  const std::vector<std::string> front = {"March two", "March one", "January", "Last year",
                                          "Old 8",     "Old 7",     "Old 6",   "Old 5",
                                          "Old 4",     "Old 3"};
  // A well-formed date without visible posts, such as 2019 or the draft's day, gives an empty
  // page. A path that is no date, such as month 13, 30 February or a year with trailing text,
  // gives the message. The title must belong to the day: "march_two" is a post of 20 March, so it
  // is not found under 5 March. The administrator's page stops after ten of eleven posts, which
  // leaves out "Old 1".
  const Case cases[] = {
      {"/blog/", -1, front, true, ""},
      {"/blog", -1, front, true, ""},
      {"/blog/2018", -1, {"January", "March one", "March two"}, false, ""},
      {"/blog/2018/3", -1, {"March one", "March two"}, false, ""},
      {"/blog/2018/03", -1, {"March one", "March two"}, false, ""},
      {"/blog/2018/03", 1, {"Draft", "March one", "March two"}, false, ""},
      {"/blog/2018/03/05", -1, {"March one"}, false, ""},
      {"/blog/2018/03/06", -1, {}, false, ""},
      {"/blog/2018/03/05/march_one", -1, {"March one"}, true, ""},
      {"/blog/2018/03/05/march_one/comments", -1, {"March one"}, true, ""},
      {"/blog/2018/03/05/march_two", -1, {}, false, noPost},
      {"/blog/2019", -1, {}, false, ""},
      {"/blog/author/writer", -1, {"March one"}, true, ""},
      {"/blog/author/admin",
       -1,
       {"March two", "January", "Last year", "Old 8", "Old 7", "Old 6", "Old 5", "Old 4", "Old 3",
        "Old 2"},
       true,
       ""},
      {"/blog/author/nobody", -1, {}, false, "There is no author called “nobody”."},
      {"/blog/author/<b>x", -1, {}, false, "called “&lt;b&gt;x”"},
      {"/blog/2018x", -1, {}, false, noPost},
      {"/blog/2018/", -1, {}, false, noPost},
      {"/blog/login", -1, {}, false, noPost},
      {"/blog/2018/13", -1, {}, false, noPost},
      {"/blog/2018/02/30", -1, {}, false, noPost},
      {"/blog/2018/03/32", -1, {}, false, noPost},
      {"/blog/20180000000", -1, {}, false, noPost},
  };
  open("/blog/");
  for (const auto& c : cases) {
    // The viewer changes before the path does, because login() itself follows the current path
    // again. The page under test is then built for the right viewer.
    login(c.viewer < 0 ? -1 : writer);
    site.env().followPath(c.path);
    const std::vector<std::string> titles = shownTitles();
    EXPECT_EQ(c.ordered ? titles : sorted(titles), c.titles) << c.path;
    const std::string html = site.html(items());
    if (!c.text.empty()) {
      EXPECT_TRUE(contains(html, c.text)) << c.path << html;
    }
    // The author name in the path is echoed in the message, so it must arrive escaped and not as
    // an element.
    EXPECT_FALSE(contains(html, "<b>x")) << c.path;
  }
}

// Flattens the archive into one list of headings and links, so that a single comparison covers the
// grouping, the order and the addresses.
TEST_F(BlogViewTest, ArchiveListsPublishedPostsByMonth)
{
  open("/blog/all");
  const std::string html = site.html(items());
  // The first alternative matches a month heading (group 1), the second a post link with its path
  // (group 2) and title (group 3). Whether group 1 matched tells the two apart below.
  static const std::regex entry(
      "archive-month-title\">([^<]*)<|data-wt-path=\"(/blog/[^\"]*)\">([^<]*)</a>");
  std::vector<std::string> listed;
  for (auto m = std::sregex_iterator(html.begin(), html.end(), entry); m != std::sregex_iterator();
       ++m)
    listed.push_back((*m)[1].matched ? "# " + (*m)[1].str() : (*m)[3].str() + " " + (*m)[2].str());
  // Twelve published posts under eleven month headings; the draft of March 2018 is missing. Month
  // and day have two digits in the address, and the title is in lower case with underscores: "Old
  // 8" of 1 August 2016 becomes /blog/2016/08/01/old_8.
  const std::vector<std::string> expected = {
      "# March 2018",
      "March two /blog/2018/03/20/march_two",
      "March one /blog/2018/03/05/march_one",
      "# January 2018",
      "January /blog/2018/01/10/january",
      "# December 2017",
      "Last year /blog/2017/12/31/last_year",
      "# August 2016",
      "Old 8 /blog/2016/08/01/old_8",
      "# July 2016",
      "Old 7 /blog/2016/07/01/old_7",
      "# June 2016",
      "Old 6 /blog/2016/06/01/old_6",
      "# May 2016",
      "Old 5 /blog/2016/05/01/old_5",
      "# April 2016",
      "Old 4 /blog/2016/04/01/old_4",
      "# March 2016",
      "Old 3 /blog/2016/03/01/old_3",
      "# February 2016",
      "Old 2 /blog/2016/02/01/old_2",
      "# January 2016",
      "Old 1 /blog/2016/01/01/old_1",
  };
  EXPECT_EQ(listed, expected) << html;
  EXPECT_TRUE(contains(html, "All posts, month by month"));
}

// "/blogger" starts with the same letters as the base path but is not below "/blog/", so a
// comparison without the closing slash would fail here.
TEST_F(BlogViewTest, PathsOutsideTheBlogChangeNothing)
{
  open("/blog/2018/03/05/march_one");
  site.env().followPath("/contact");
  EXPECT_EQ(shownTitles(), std::vector<std::string>{"March one"});
  site.env().followPath("/blogger");
  EXPECT_EQ(shownTitles(), std::vector<std::string>{"March one"});
}

// Checks who may open the role editor and which ids it accepts. In this table viewer 1 is the
// administrator and 2 the writer.
TEST_F(BlogViewTest, UserEditorPathChecksTheViewer)
{
  struct Case {
    const char* path;
    long long viewer;
    const char* shown; // the panel's warning text, or "editor"
  };
  // The first three rows use the same path, so only the viewer decides the result. The others test
  // the id as the administrator: an unknown one, one with a letter after or before the digit, an
  // empty one, and one of twenty digits, which is more than a 64-bit integer holds.
  const Case cases[] = {
      {"/blog/edituser/2", -1, "Please log in as an administrator"},
      {"/blog/edituser/2", 2, "Only administrators can manage users."},
      {"/blog/edituser/2", 1, "editor"},
      {"/blog/edituser/99", 1, "There is no such user."},
      {"/blog/edituser/2x", 1, "There is no such user."},
      {"/blog/edituser/x2", 1, "There is no such user."},
      {"/blog/edituser/", 1, "There is no such user."},
      {"/blog/edituser/99999999999999999999", 1, "There is no such user."},
  };
  open("/blog/");
  for (const auto& c : cases) {
    login(c.viewer < 0 ? -1 : (c.viewer == 1 ? admin : writer));
    // Going back to the front page first makes the next call a real change of path, even when two
    // rows in a row have the same one.
    site.env().followPath("/blog/");
    site.env().followPath(c.path);
    EXPECT_FALSE(panel()->isHidden()) << c.path;
    Wt::WWidget* current = panel()->currentWidget();
    if (std::string(c.shown) == "editor") {
      auto* editor = dynamic_cast<EditUser*>(current);
      ASSERT_NE(editor, nullptr) << c.path;
      // User 2 is the writer, so the editor must show that name and not the administrator's.
      EXPECT_TRUE(contains(site.html(editor), ">writer<")) << site.html(editor);
    } else {
      EXPECT_TRUE(contains(site.html(current), c.shown)) << c.path << site.html(current);
    }
    // The panel takes the place of the posts: none may be left below it, whether it shows the
    // editor or a warning.
    EXPECT_EQ(items()->count(), 0) << c.path;
  }
}

TEST_F(BlogViewTest, StatusBarFollowsTheLogin)
{
  open("/blog/");
  std::vector<std::string> names;
  // Connected after the view is open, so the list holds only the changes made by the logins and
  // logouts below.
  view->userChanged().connect([&](const Wt::WString& name) { names.push_back(name.toUTF8()); });
  EXPECT_TRUE(loginWidget()->isHidden());
  EXPECT_FALSE(statusBar()->resolveWidget("login-link")->isHidden());

  struct Case {
    long long user;
    bool adminLinks;
  };
  // The administrator comes second, so his links must appear although the writer's login before
  // did without them.
  for (const Case c : {Case{writer, false}, Case{admin, true}}) {
    login(c.user);
    EXPECT_FALSE(loginWidget()->isHidden());
    EXPECT_TRUE(statusBar()->resolveWidget("login-link")->isHidden());
    EXPECT_TRUE(statusBar()->resolveWidget("register-link")->isHidden());
    // The bar changes in two ways: the login and register links stay bound and are only hidden,
    // while the profile link and the administrator's links are not bound at all when they do not
    // apply. Hence the checks for null here and for isHidden() above.
    EXPECT_NE(statusBar()->resolveWidget("profile-link"), nullptr);
    EXPECT_EQ(statusBar()->resolveWidget("userlist-link") != nullptr, c.adminLinks);
    EXPECT_EQ(statusBar()->resolveWidget("author-panel-link") != nullptr, c.adminLinks);
    login(-1);
    EXPECT_EQ(statusBar()->resolveWidget("profile-link"), nullptr);
    EXPECT_TRUE(loginWidget()->isHidden());
    EXPECT_FALSE(statusBar()->resolveWidget("register-link")->isHidden());
    EXPECT_TRUE(panel()->isHidden());
  }
  // Each logout reports an empty name, so two users give four entries.
  EXPECT_EQ(names, (std::vector<std::string>{"writer", "", "admin", ""}));
}

// An id that was in use before the login must not go on naming the session afterwards, and the
// same holds after the logout. The three ids are therefore compared with each other.
TEST_F(BlogViewTest, LoggingInAndOutGivesTheSessionANewId)
{
  open("/blog/");
  const std::string first = site.app().sessionId();
  login(admin);
  const std::string loggedIn = site.app().sessionId();
  EXPECT_NE(loggedIn, first);
  // Clicks the logout button of the login widget instead of calling login(-1), so the visitor's
  // own way out is tested.
  site.env().click(loginWidget()->resolveWidget("logout"));
  EXPECT_NE(site.app().sessionId(), loggedIn);
  EXPECT_NE(site.app().sessionId(), first);
}

// Does without the fixture, whose session starts at /blog/. Here the session starts at the
// editor's path, so the warning has to be in the first page, with no later event to bring it. The
// administrator is added first so that user 1 exists and the missing login is the only reason for
// the warning.
TEST(BlogViewOpenedAtTest, TheRoleEditorPathOpenedDirectlyAsksToLogIn)
{
  BlogTestSite site("/blog/edituser/1");
  site.addUser("admin", User::Admin);
  auto* view = site.app().root()->addNew<BlogView>("/blog/", site.pool(), "/wt/blog/feed/");
  const std::string page = site.env().renderPage();
  auto* impl = static_cast<BlogImpl*>(view->children().at(0));
  auto* panel = static_cast<Wt::WStackedWidget*>(impl->widget(1));
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(contains(page, "Please log in as an administrator to manage users.")) << page;
}

// A control that the administrator had on the page when he logged out: the page is drawn
// again without it, and its event, sent all the same, changes nothing and fails nothing.
TEST_F(BlogViewTest, ControlsKeptFromBeforeALogoutDoNothing)
{
  // Dated after the fixture's posts, so it is on the front page, where shownPost() looks for it.
  // Its single comment is the one that shownComment() finds at index 0.
  const long long withComment = site.addPost(admin, "Commented", on(2018, 3, 21));
  site.addComment(withComment, -1, writer, "By the writer", on(2018, 3, 21, 11));
  struct Kept {
    const char* name;
    // Opens the control as the logged-in administrator and returns it.
    std::function<Wt::WWidget*()> open;
    // Whether the action's effect is stored.
    std::function<bool(BlogSession&)> stored;
  };
  auto authorPanel = [&] {
    site.env().click(statusBar()->resolveWidget("author-panel-link"));
    return static_cast<Wt::WTemplate*>(panel()->currentWidget());
  };
  // Compares the title with its surrounding brackets, so that a longer title containing the same
  // words does not match. Returns null when no shown post has the title.
  auto shownPost = [&](const std::string& title) -> PostView* {
    for (int i = 0; i < items()->count(); ++i)
      if (auto* post = dynamic_cast<PostView*>(items()->widget(i));
          post && contains(site.html(post), ">" + title + "<"))
        return post;
    return nullptr;
  };
  auto shownComment = [&]() {
    return site.shownReply(boundWidget<CommentView>(shownPost("Commented"), "comments"), 0);
  };
  // Clicks the trigger to open the question and returns the confirming button without pressing it;
  // the press is sent only after the logout.
  auto confirmation = [&](Wt::WTemplate* view) {
    auto* control = boundWidget<DeleteConfirmation>(view, "delete");
    site.env().click(control->trigger());
    return control->confirmButton();
  };
  auto title = [](BlogSession& s, const char* t) {
    return s.find<Post>().where("title = ?").bind(std::string(t)).resultList().size();
  };
  // All rows share one database and run in this order, so the checks count on the earlier rows
  // having stored nothing. A row whose check returns false has no stored effect to look for; it
  // tests only that the control is gone and its event does not fail.
  const Kept kept[] = {
      {"the role switch",
       [&]() -> Wt::WWidget* {
         site.env().followPath("/blog/edituser/" + std::to_string(writer));
         return static_cast<Wt::WTemplate*>(panel()->currentWidget())->resolveWidget("role-button");
       },
       [&](BlogSession& s) { return s.load<User>(writer)->role == User::Admin; }},
      {"the user search",
       [&]() -> Wt::WWidget* {
         site.env().click(statusBar()->resolveWidget("userlist-link"));
         return static_cast<Wt::WTemplate*>(panel()->currentWidget())
             ->resolveWidget("limit-button");
       },
       [&](BlogSession&) { return false; }},
      {"the new post's save button",
       [&]() -> Wt::WWidget* {
         Wt::WTemplate* author = authorPanel();
         // The editor of the new post is the last widget in the drafts, hence count() - 1 below.
         site.env().click(author->resolveWidget("new-post"));
         auto* drafts = boundWidget<Wt::WContainerWidget>(author, "unpublished-posts");
         return static_cast<PostView*>(drafts->widget(drafts->count() - 1))->resolveWidget("save");
       },
       [&](BlogSession& s) { return title(s, "Title") != 0; }},
      {"a draft's publish button",
       [&]() -> Wt::WWidget* {
         // Stored before the panel is opened, so that the panel can list it. It is the
         // administrator's only draft, hence widget(0) below.
         site.addPost(admin, "Admin draft", on(2018, 4, 1), Post::Unpublished);
         auto* drafts = boundWidget<Wt::WContainerWidget>(authorPanel(), "unpublished-posts");
         return static_cast<PostView*>(drafts->widget(0))->resolveWidget("publish");
       },
       [&](BlogSession& s) {
         // There are two drafts in the database by now, the writer's and this one. Publishing this
         // one would leave exactly one.
         return s.find<Post>("where state = ?").bind(Post::Unpublished).resultList().size() == 1;
       }},
      {"a post's retract button",
       [&]() -> Wt::WWidget* { return shownPost("March two")->resolveWidget("publish"); },
       [&](BlogSession& s) {
         return s.find<Post>("where title = ? and state = ?")
                    .bind(std::string("March two"))
                    .bind(Post::Unpublished)
                    .resultList()
                    .size() == 1;
       }},
      {"an edited post's save button",
       [&]() -> Wt::WWidget* {
         PostView* post = shownPost("March two");
         site.env().click(post->resolveWidget("edit"));
         // The title is changed before the logout, so a save that still went through would show as
         // a post called "Renamed".
         site.env().setValue(boundWidget<Wt::WLineEdit>(post, "title-edit"), "Renamed");
         return post->resolveWidget("save");
       },
       [&](BlogSession& s) { return title(s, "Renamed") != 0; }},
      {"a post's delete confirmation",
       [&]() -> Wt::WWidget* { return confirmation(shownPost("March two")); },
       [&](BlogSession& s) { return title(s, "March two") == 0; }},
      {"a comment's edit link",
       [&]() -> Wt::WWidget* { return shownComment()->resolveWidget("edit"); },
       [&](BlogSession&) { return false; }},
      {"a comment's delete confirmation",
       [&]() -> Wt::WWidget* { return confirmation(shownComment()); },
       [&](BlogSession& s) {
         // Looks for a comment whose stored HTML carries the "comment-deleted" mark, not for a
         // missing row.
         return s.find<Comment>()
                    .where("text_html like ?")
                    .bind("%comment-deleted%")
                    .resultList()
                    .size() != 0;
       }},
  };
  open("/blog/");
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    login(admin);
    site.env().followPath("/blog/");
    Wt::WWidget* control = k.open();
    ASSERT_NE(control, nullptr);
    // The id is copied now because the logout may destroy the control; from there on only the id
    // is used.
    const std::string id = control->id();
    site.env().click(loginWidget()->resolveWidget("logout"));
    EXPECT_FALSE(contains(site.html(view), "id=\"" + id + "\""));

    // Sent as a raw event with the old id, as a browser would that still shows the button. A click
    // through the widget is not possible once it is gone.
    const int status =
        site.env().sendEvent(R"({"type":"signal","target":")" + id + R"(","name":"click"})");
    EXPECT_NE(status, 500) << site.env().lastAnswer();
    // Read through a new session, so the check sees the database and not what the view has loaded.
    auto session = site.freshSession();
    Wt::Dbo::Transaction transaction(*session);
    EXPECT_FALSE(k.stored(*session));
  }
}

TEST_F(BlogViewTest, AuthorPanelWritesANewDraft)
{
  open("/blog/");
  login(admin);
  site.env().click(statusBar()->resolveWidget("author-panel-link"));
  auto* authorPanel = dynamic_cast<Wt::WTemplate*>(panel()->currentWidget());
  ASSERT_NE(authorPanel, nullptr);
  EXPECT_FALSE(panel()->isHidden());
  std::string html = site.html(authorPanel);
  EXPECT_TRUE(contains(html, "Welcome back, admin")) << html;
  // These are the administrator's own figures: of the twelve published posts one is the writer's,
  // and so is the only draft.
  EXPECT_TRUE(contains(html, "Published posts: <strong>11</strong>")) << html;
  EXPECT_TRUE(contains(html, "Drafts: <strong>0</strong>")) << html;

  site.env().click(authorPanel->resolveWidget("new-post"));
  auto* drafts = boundWidget<Wt::WContainerWidget>(authorPanel, "unpublished-posts");
  ASSERT_EQ(drafts->count(), 1);
  auto* editor = dynamic_cast<Wt::WTemplate*>(drafts->widget(0));
  ASSERT_NE(editor, nullptr);
  // Saved without typing anything, so the stored post must have the editor's initial texts:
  // "Title", "Brief ..." and "Body ...".
  site.env().click(editor->resolveWidget("save"));

  auto session = site.freshSession();
  Wt::Dbo::Transaction transaction(*session);
  // The query expects a single result, so it also relies on no other post being called "Title".
  const Wt::Dbo::ptr<Post> draft =
      session->find<Post>("where title = ?").bind(std::string("Title")).resultValue();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->state, Post::Unpublished);
  EXPECT_EQ(draft->author.id(), admin);
  EXPECT_EQ(draft->briefSrc.toUTF8(), "Brief ...");
  EXPECT_EQ(draft->bodySrc.toUTF8(), "Body ...");
}

// The counts and the drafts follow what the author does, in the panel and on the page.
TEST_F(BlogViewTest, AuthorPanelStaysCurrent)
{
  open("/blog/");
  login(admin);
  site.env().click(statusBar()->resolveWidget("author-panel-link"));
  auto* authorPanel = static_cast<Wt::WTemplate*>(panel()->currentWidget());
  // Looked up again at each use, so the test keeps no pointer to a container across the updates.
  auto drafts = [&] { return boundWidget<Wt::WContainerWidget>(authorPanel, "unpublished-posts"); };
  auto counts = [&](int published, int unpublished) {
    const std::string html = site.html(authorPanel);
    return contains(html, "Published posts: <strong>" + std::to_string(published) + "</strong>") &&
           contains(html, "Drafts: <strong>" + std::to_string(unpublished) + "</strong>");
  };
  ASSERT_TRUE(counts(11, 0)) << site.html(authorPanel);

  site.env().click(authorPanel->resolveWidget("new-post"));
  auto* editor = static_cast<PostView*>(drafts()->widget(0));
  site.env().setValue(boundWidget<Wt::WLineEdit>(editor, "title-edit"), "Fresh draft");
  site.env().click(editor->resolveWidget("save"));
  EXPECT_TRUE(counts(11, 1)) << site.html(authorPanel);
  ASSERT_EQ(drafts()->count(), 1);
  auto* draft = static_cast<PostView*>(drafts()->widget(0));
  // Compares addresses: saving must turn the editor into the draft's view in place, not build a
  // second one.
  EXPECT_EQ(draft, editor) << "the saved editor stays where it is";

  site.env().click(draft->resolveWidget("publish"));
  // The new post moves from one count to the other: 11 and 1 become 12 and 0.
  EXPECT_TRUE(counts(12, 0)) << site.html(authorPanel);
  EXPECT_EQ(drafts()->count(), 0) << "a published post is no draft";

  // Retracted on the page, a post joins the drafts; deleted there, it leaves them again.
  site.env().followPath("/blog/2018/03/20/march_two");
  // The path names a single post, so its view is the first widget among the items. The author
  // panel stays open meanwhile and must follow what happens there.
  auto* shown = static_cast<PostView*>(items()->widget(0));
  site.env().click(shown->resolveWidget("publish"));
  EXPECT_TRUE(counts(11, 1)) << site.html(authorPanel);
  ASSERT_EQ(drafts()->count(), 1);
  EXPECT_TRUE(contains(site.html(drafts()), ">March two<"));
  auto* remove = boundWidget<DeleteConfirmation>(shown, "delete");
  site.env().click(remove->trigger());
  site.env().click(remove->confirmButton());
  // Ten of the eleven original posts and "Fresh draft" are published now. The deletion takes only
  // the retracted post from the drafts, so the published count stays at 11.
  EXPECT_TRUE(counts(11, 0)) << site.html(authorPanel);
  EXPECT_EQ(drafts()->count(), 0);
}

// The list is kept while the path stays the same and built anew after a change. `first` may be
// gone by then, so it is only compared and not used.
TEST_F(BlogViewTest, UserListIsBuiltAgainAfterAPathChange)
{
  open("/blog/");
  login(admin);
  site.env().click(statusBar()->resolveWidget("userlist-link"));
  auto* first = dynamic_cast<EditUsers*>(panel()->currentWidget());
  ASSERT_NE(first, nullptr);
  site.env().click(statusBar()->resolveWidget("userlist-link"));
  EXPECT_EQ(panel()->currentWidget(), first) << "the same list until the path changes";
  site.env().followPath("/blog/all");
  site.env().click(statusBar()->resolveWidget("userlist-link"));
  EXPECT_NE(panel()->currentWidget(), first);
  EXPECT_NE(dynamic_cast<EditUsers*>(panel()->currentWidget()), nullptr);
}

TEST_F(BlogViewTest, NewBasePathShowsTheCurrentPageAgain)
{
  // The path of the new base is followed while the old base still holds, so the page must not
  // change at first. Setting the base path then has to read the current path again, without
  // another event: /th/blog/2018/01 shows January.
  open("/blog/2018/03/05/march_one");
  site.env().followPath("/th/blog/2018/01");
  EXPECT_EQ(shownTitles(), std::vector<std::string>{"March one"}) << "not below /blog/";
  view->setInternalBasePath("/th/blog/");
  EXPECT_EQ(shownTitles(), std::vector<std::string>{"January"});
  // The archive link leads into the blog of the new base path, not back to the old one.
  EXPECT_NE(site.html(statusBar()->resolveWidget("archive-link")).find("href=\"/th/blog/all\""),
            std::string::npos);
}

// A visitor writes a comment on a post while its author, in another session on the same
// database, deletes the post. Saving is refused by the database (the comment's post is gone):
// the visitor is told so in the editor, nothing is stored, and the session goes on working.
TEST_F(BlogViewTest, ACommentOnAPostDeletedMeanwhileIsRefusedAndTheSessionGoesOn)
{
  // Each language gets its own post and its own view; both are gone at the end of the round, so
  // the next one starts from the same state.
  for (const char* locale : {"en", "th"}) {
    SCOPED_TRACE(locale);
    const long long doomed = site.addPost(writer, "Doomed", on(2018, 4, 1));
    // Set before the view is made, so that its texts come in this language from the start.
    site.app().setLocale(Wt::WLocale(locale));
    open("/blog/");
    site.env().followPath("/blog/"); // brings the browser a view made after the first page
    PostView* post = nullptr;
    // The post is dated after the fixture's posts, so it is on the front page. The search goes on
    // until a widget with the title is also a post view.
    for (int i = 0; i < items()->count() && !post; ++i)
      if (contains(site.html(items()->widget(i)), "Doomed"))
        post = dynamic_cast<PostView*>(items()->widget(i));
    ASSERT_NE(post, nullptr);
    // The visitor's post is drawn: its link to add a comment names the root comment.
    const std::string drawn = site.html(post);
    std::smatch add;
    ASSERT_TRUE(std::regex_search(
        drawn, add, std::regex("data-comment=\"(\\d+)\" data-comment-action=\"reply\"")))
        << drawn;
    // Stands for the click on that link: the page sends the comment's id and the action as text to
    // the post view. The root comment then becomes a live view with the editor as its first child.
    site.env().sendEvent(R"({"type":"jsignal","target":")" + post->id() +
                         R"(","name":"act","args":[")" + add[1].str() + R"(","reply"]})");
    auto* comments = boundWidget<CommentView>(post, "comments");
    ASSERT_NE(comments, nullptr);
    auto* editor = dynamic_cast<CommentView*>(
        boundWidget<Wt::WContainerWidget>(comments, "children")->widget(0));
    ASSERT_NE(editor, nullptr);
    site.env().setValue(boundWidget<Wt::WTextArea>(editor, "area"), "Too late");

    {
      // The author's transaction is committed and the session closed before the visitor saves, so
      // the save meets a post that is already gone.
      auto author = site.freshSession();
      Wt::Dbo::Transaction transaction(*author);
      author->load<Post>(doomed).remove();
      transaction.commit();
    }
    const std::size_t updatesBefore = site.env().updates().size();
    site.env().click(boundWidget<Wt::WPushButton>(editor, "save"));

    // Without a new update the loop below would have nothing to look at and would pass unseen, so
    // this check ends the test first.
    ASSERT_GT(site.env().updates().size(), updatesBefore) << "the event was answered";
    const std::string expected =
        std::string(locale) == "en" ? "This post no longer exists" : "โพสต์นี้ถูกลบไปแล้ว";
    EXPECT_TRUE(contains(site.html(editor), expected)) << site.html(editor);
    // The refused text stays in the editor, so the visitor does not lose what was written.
    EXPECT_EQ(boundWidget<Wt::WTextArea>(editor, "area")->text().toUTF8(), "Too late");
    for (std::size_t i = updatesBefore; i < site.env().updates().size(); ++i)
      EXPECT_FALSE(contains(site.env().updates()[i], "\"notice\"")) << "handled by the blog";

    // Later events neither fail nor store the refused comment.
    site.env().followPath("/blog/author/writer");
    site.env().followPath("/blog/");
    // Starts again from the update count taken before the save, so it covers the refused save and
    // the two path changes after it.
    for (std::size_t i = updatesBefore; i < site.env().updates().size(); ++i)
      EXPECT_FALSE(contains(site.env().updates()[i], "\"notice\""));
    EXPECT_FALSE(contains(site.html(items()), "Doomed"));
    auto session = site.freshSession();
    Wt::Dbo::Transaction transaction(*session);
    EXPECT_EQ(0u, session->find<Comment>("where text_source = ?")
                      .bind(std::string("Too late"))
                      .resultList()
                      .size());
    transaction.commit();
    // Removes the view, so that the next round's open() does not add a second one beside it. Until
    // then `view` must not be used.
    site.app().root()->clear();
  }
}

// Every comment of a post's full form as "author: text", in page order (replies below their
// comment, newest first), found the way the views once did: one query for each comment's
// replies.
void appendReplies(BlogSession& session, long long commentId, std::vector<std::string>& shown)
{
  std::vector<Wt::Dbo::ptr<Comment>> replies;
  // The rows come oldest first and are copied, because the loop below walks them backwards to get
  // the newest first.
  for (const Wt::Dbo::ptr<Comment>& reply :
       session.find<Comment>("where parent_id = ? order by date").bind(commentId).resultList())
    replies.push_back(reply);
  for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply) {
    // A comment without an author has a null pointer here and is shown as "anonymous".
    const Wt::Dbo::ptr<User>& author = (*reply)->author;
    shown.push_back((author ? author->name.toUTF8() : "anonymous") + ": " +
                    (*reply)->textHtml.toUTF8());
    appendReplies(session, reply->id(), shown);
  }
}

// Compares the comments on the front page, post by post, with a plain walk through the database,
// and the shown count with the post's own.
TEST_F(BlogViewTest, FrontPageShowsEveryCommentTreeWithItsCount)
{
  const auto postNamed = [this](const std::string& title) {
    Wt::Dbo::Transaction transaction(site.seed());
    const long long id = site.seed().find<Post>("where title = ?").bind(title).resultValue().id();
    transaction.commit();
    return id;
  };
  const long long newest = postNamed("March two");
  const long long january = postNamed("January");
  // "Old 3" is the tenth and last post of the front page and "Old 2" the first one left out, so
  // the comments reach both sides of the limit.
  const long long lastShown = postNamed("Old 3");
  const long long notShown = postNamed("Old 2");
  const long long reader = site.addUser("reader");

  // Written out of date order, so that the order of the ids is not the order of the dates.
  const long long a = site.addComment(newest, -1, reader, "a", on(2018, 4, 3));
  const long long b = site.addComment(newest, -1, -1, "b", on(2018, 4, 1));
  site.addComment(newest, a, writer, "a.2", on(2018, 4, 9));
  // Written after "a.2" but dated five days earlier, so it must be shown below it. Sorting by id
  // would put it first.
  const long long a1 = site.addComment(newest, a, -1, "a.1", on(2018, 4, 4));
  site.addComment(newest, a1, admin, "a.1.1", on(2018, 4, 5));
  site.addComment(newest, b, reader, "b.1", on(2018, 4, 2));
  site.addComment(newest, -1, writer, "c", on(2018, 4, 7));
  site.addComment(january, -1, reader, "only", on(2018, 2, 1));
  const long long last = site.addComment(lastShown, -1, admin, "x", on(2016, 3, 1));
  site.addComment(lastShown, last, reader, "x.1", on(2016, 3, 2));
  // This comment belongs to a post beyond the front page, so its text must not appear there.
  site.addComment(notShown, -1, reader, "hidden", on(2016, 2, 3));

  open("/blog/");

  const std::string html = site.html(items());
  // Pairs each author with the text that follows it. The part between them matches as little as
  // possible, so a pair cannot reach into the next comment.
  static const std::regex comment("<span class=\"blog-comment-author\">([^<]*)</span>[\\s\\S]*?"
                                  "<div class=\"blog-comment-text\">([^<]*)</div>");
  // Allows for tags between the dot and the number, and for the singular in "1 comment".
  static const std::regex count("· (?:<[^>]*>)*([0-9]+ comments?)<");
  const std::string titleStart = "<h2 class=\"blog-post-title\">";
  auto freshSession = site.freshSession();
  Wt::Dbo::Transaction transaction(*freshSession);
  int postsShown = 0;
  // Cuts the page into one part per post, from one title heading to the next, so that comments are
  // compared with those of their own post. The last part runs to the end of the page.
  for (auto at = html.find(titleStart); at != std::string::npos; ++postsShown) {
    const auto next = html.find(titleStart, at + 1);
    const std::string part = html.substr(at, next == std::string::npos ? next : next - at);
    // From here on `at` is the start of the next post, or npos, which ends the loop; the current
    // part was cut out before.
    at = next;
    const std::string title =
        part.substr(titleStart.size(), part.find("</h2>") - titleStart.size());
    SCOPED_TRACE(title);
    const Wt::Dbo::ptr<Post> post =
        freshSession->find<Post>("where title = ?").bind(title).resultValue();
    ASSERT_TRUE(post);

    std::vector<std::string> expected;
    appendReplies(*freshSession, post->threadRoot().id(), expected);
    std::vector<std::string> shown;
    for (auto m = std::sregex_iterator(part.begin(), part.end(), comment);
         m != std::sregex_iterator(); ++m)
      shown.push_back((*m)[1].str() + ": " + (*m)[2].str());
    EXPECT_EQ(shown, expected);

    std::smatch shownCount;
    ASSERT_TRUE(std::regex_search(part, shownCount, count)) << part;
    EXPECT_EQ(shownCount[1].str(), post->commentCountText());
  }
  // Also fails when no heading was found at all, in which case the loop would have checked
  // nothing.
  EXPECT_EQ(postsShown, 10);

  // The walk above is what the page must show; these are its figures, written out.
  const std::vector<std::string> newestShown = {"writer: c",      "reader: a",    "writer: a.2",
                                                "anonymous: a.1", "admin: a.1.1", "anonymous: b",
                                                "reader: b.1"};
  std::vector<std::string> walked;
  // Top-level comments run from 7 April back to 1 April: c, a, b. Below "a" comes "a.2" of 9
  // April, then "a.1" of 4 April with its own reply.
  appendReplies(*freshSession, freshSession->load<Post>(newest)->threadRoot().id(), walked);
  EXPECT_EQ(walked, newestShown);
  // The seven comments of "March two" at all depths; the root comment is not counted.
  EXPECT_TRUE(contains(html, "7 comments"));
  EXPECT_FALSE(contains(html, "hidden"));
  transaction.commit();
}

} // namespace
