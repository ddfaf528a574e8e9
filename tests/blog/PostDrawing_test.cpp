#include "blog/view/PostDrawing.h"

#include "CommentTreeTest.h"

#include "blog/model/Comment.h"
#include "blog/model/Post.h"
#include "blog/model/User.h"
#include "blog/view/CommentView.h"
#include "blog/view/DeleteConfirmation.h"
#include "blog/view/PostView.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLocale.h>
#include <Wt/WPushButton.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

// The HTML without what differs between a drawing and the widgets by design: the ids (a
// drawing's elements have none but the author link's key), the runtime's marks of widgets with
// server-side clicks and the attributes that name the root comment's action in a drawing.
std::string withoutIds(const std::string& html)
{
  static const std::regex ids(" id=\"o[^\"]*\"| data-wt-s=\"click\"");
  static const std::regex addLink("<span class=\"link\" data-comment=\"\\d+\" "
                                  "data-comment-action=\"reply\">");
  return std::regex_replace(std::regex_replace(html, ids, ""), addLink, "<span class=\"link\">");
}

class PostDrawingTest : public CommentTreeTest {
protected:
  const long long comment = site.addComment(post, -1, commenter, "First words", at(10, 0));
  const long long reply = site.addComment(post, comment, stranger, "A reply", at(10, 30));

  // The post's full form in a new view of `session` (the test's own by default), sent to the
  // page.
  PostView* show(BlogSession* session = nullptr)
  {
    BlogSession& viewer = session ? *session : site.session();
    Wt::Dbo::Transaction transaction(viewer);
    auto* view = site.app().root()->addNew<PostView>(viewer, "/blog/", viewer.load<Post>(post),
                                                     PostView::Detail);
    transaction.commit();
    site.env().renderPage();
    return view;
  }

  std::string shown(BlogSession* session = nullptr)
  {
    const std::string html = site.html(show(session));
    site.app().root()->clear();
    return html;
  }

  void store(const std::function<void(BlogSession&)>& change)
  {
    Wt::Dbo::Transaction transaction(site.seed());
    change(site.seed());
    transaction.commit();
  }

  // The browser's event for a click on an action link drawn in `view`.
  void clickLink(PostView* view, long long commentId, const std::string& action)
  {
    const int status = site.env().sendEvent(R"({"type":"jsignal","target":")" + view->id() +
                                            R"(","name":"act","args":[")" +
                                            std::to_string(commentId) + R"(",")" + action + "\"]}");
    EXPECT_EQ(status, 200) << site.env().lastAnswer();
  }

  static int childCount(Wt::WWidget* widget)
  {
    int count = 0;
    widget->forEachChild([&](Wt::WWidget&) { ++count; });
    return count;
  }
};

// The drawing is the HTML of the widgets it stands for, in both languages and for viewers with
// other rights, but for the ids.
TEST_F(PostDrawingTest, DrawnLikeTheWidgets)
{
  for (const char* locale : {"en", "th"}) {
    site.app().setLocale(Wt::WLocale(locale));
    for (const long long viewer : {-1LL, commenter, chief}) {
      SCOPED_TRACE(std::string(locale) + " viewer " + std::to_string(viewer));
      BlogTestSite::login(site.session(), viewer);
      PostView* view = show();
      ASSERT_TRUE(view->isDrawn());
      EXPECT_EQ(childCount(view), 0) << "a drawn post keeps no widgets";
      const std::string drawn = site.html(view);
      view->open();
      ASSERT_FALSE(view->isDrawn());
      site.env().renderPage();
      const std::string widgets = site.html(view);
      EXPECT_EQ(withoutIds(drawn), withoutIds(widgets));
      EXPECT_TRUE(contains(drawn, "First words")) << drawn;
      EXPECT_TRUE(contains(drawn, "data-wt-path=\"/blog/author/writer\"")) << drawn;
      site.app().root()->clear();
    }
  }
}

// The author of the post gets his buttons as widgets; nobody else gets a widget.
TEST_F(PostDrawingTest, OnlyTheAuthorsViewIsBuilt)
{
  BlogTestSite::login(site.session(), writer);
  PostView* own = show();
  EXPECT_FALSE(own->isDrawn());
  EXPECT_NE(boundWidget<Wt::WPushButton>(own, "edit"), nullptr);
  EXPECT_NE(boundWidget<DeleteConfirmation>(own, "delete"), nullptr);
  site.app().root()->clear();
  BlogTestSite::login(site.session(), chief);
  PostView* other = show();
  EXPECT_TRUE(other->isDrawn());
  EXPECT_FALSE(contains(site.html(other), ">Edit</button>"));
}

// A second session writes the drawing the first one made, without reading the post: a change
// of its texts that no stamp sees (made behind the mapping's back) does not show, one that
// moves the stamp does.
TEST_F(PostDrawingTest, SharedBySessions)
{
  const std::string first = shown();
  store([&](BlogSession& s) {
    s.connection().executeSql("update post set body_html = '<p>Unseen</p>' where id = " +
                              std::to_string(post));
  });
  auto other = site.freshSession();
  const std::string second = shown(other.get());
  EXPECT_FALSE(contains(second, "Unseen")) << "the kept drawing is written";
  EXPECT_EQ(withoutIds(first), withoutIds(second));
  store([&](BlogSession& s) {
    s.connection().executeSql("update post set version = version + 1 where id = " +
                              std::to_string(post));
  });
  EXPECT_TRUE(contains(shown(other.get()), "Unseen"));
}

// Whatever another session (or process) changes shows at the next rendering.
TEST_F(PostDrawingTest, ChangesStoredElsewhereShowAtTheNextRendering)
{
  struct Change {
    const char* what;
    std::function<void(BlogSession&)> make;
    const char* shown;
  };
  const std::vector<Change> changes{
      {"post edited", [&](BlogSession& s) { s.load<Post>(post).modify()->title = "Retitled"; },
       "Retitled"},
      {"comment added",
       [&](BlogSession& s) {
         auto late = std::make_unique<Comment>();
         late->post = s.load<Post>(post);
         late->parent = s.load<Comment>(comment);
         late->date = at(11, 0);
         late->updateText("A late reply");
         s.add(std::move(late));
       },
       "A late reply"},
      {"comment edited",
       [&](BlogSession& s) { s.load<Comment>(reply).modify()->updateText("Second thoughts"); },
       "Second thoughts"},
      {"comment deleted", [&](BlogSession& s) { s.load<Comment>(comment).modify()->markDeleted(); },
       "comment-deleted"},
      {"post author renamed",
       [&](BlogSession& s) { s.load<User>(writer).modify()->name = "penman"; },
       "/blog/author/penman"},
      {"commenter renamed",
       [&](BlogSession& s) { s.load<User>(stranger).modify()->name = "wanderer"; }, "wanderer"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    EXPECT_FALSE(contains(shown(), change.shown));
    store(change.make);
    const std::string after = shown();
    EXPECT_TRUE(contains(after, change.shown)) << after;
  }
  EXPECT_TRUE(contains(shown(), "3 comments"));
}

// Each language has a drawing of its own.
TEST_F(PostDrawingTest, EachLanguageItsOwnDrawing)
{
  site.app().setLocale(Wt::WLocale("en"));
  const std::string english = shown();
  site.app().setLocale(Wt::WLocale("th"));
  const std::string thai = shown();
  site.app().setLocale(Wt::WLocale("en"));
  EXPECT_TRUE(contains(english, ">Add a comment<")) << english;
  EXPECT_TRUE(contains(thai, "แสดงความคิดเห็น")) << thai;
  EXPECT_FALSE(contains(thai, ">Add a comment<"));
  EXPECT_EQ(withoutIds(shown()), withoutIds(english));
}

// A click on a link of a drawn post builds its widgets and runs the action there, with the
// rights checked as from the widgets' own links.
TEST_F(PostDrawingTest, ActingBuildsTheWidgetsAndRunsTheAction)
{
  struct Case {
    const char* what;
    long long viewer;
    std::function<long long()> target;
    const char* action;
    bool editorOpens;
  };
  const std::vector<Case> cases{
      {"visitor adds a comment", -1, [&] { return site.rootCommentOf(post); }, "reply", true},
      {"visitor replies", -1, [&] { return comment; }, "reply", true},
      {"visitor edits", -1, [&] { return comment; }, "edit", false},
      {"commenter edits his comment", commenter, [&] { return comment; }, "edit", true},
      {"stranger edits another's comment", stranger, [&] { return comment; }, "edit", false},
      {"administrator edits", chief, [&] { return reply; }, "edit", true},
      {"forged action", commenter, [&] { return comment; }, "publish", false},
      {"comment of another post", commenter, [&] { return 999999LL; }, "reply", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlogTestSite::login(site.session(), c.viewer);
    PostView* view = show();
    ASSERT_TRUE(view->isDrawn());
    clickLink(view, c.target(), c.action);
    const std::string html = site.html(view);
    EXPECT_EQ(contains(html, "<textarea"), c.editorOpens) << html;
    site.app().root()->clear();
  }
}

// Deleting asks first, and only those who may delete are asked (the administrator may edit
// comments, not delete them).
TEST_F(PostDrawingTest, DeletingFromADrawnPostAsksWhereRightsAllow)
{
  for (const long long viewer : {commenter, chief}) {
    SCOPED_TRACE(viewer);
    BlogTestSite::login(site.session(), viewer);
    PostView* view = show();
    clickLink(view, comment, "delete");
    auto* commentView = site.shownReply(boundWidget<CommentView>(view, "comments"), 0);
    ASSERT_NE(commentView, nullptr);
    auto* confirmation = boundWidget<DeleteConfirmation>(commentView, "delete");
    EXPECT_EQ(confirmation && confirmation->isAsking(), viewer == commenter);
    site.app().root()->clear();
  }
}

// A post deleted by another session before the click: the event is handled, nothing is built,
// and the post shows as gone.
TEST_F(PostDrawingTest, ActingOnAPostDeletedMeanwhileShowsItGone)
{
  PostView* view = show();
  ASSERT_TRUE(contains(site.html(view), "Talk"));
  store([&](BlogSession& s) { s.load<Post>(post).remove(); });
  clickLink(view, comment, "reply");
  EXPECT_FALSE(contains(site.env().lastAnswer(), "\"notice\"")) << site.env().lastAnswer();
  EXPECT_TRUE(view->isDrawn());
  EXPECT_FALSE(contains(site.html(view), "Talk"));
}

} // namespace
