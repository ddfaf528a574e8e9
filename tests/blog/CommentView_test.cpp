/*
 * Runs comment views in a simulated browser. A test stores comments, logs a viewer in where rights
 * matter, and only then renders the thread, so that the links drawn are that viewer's. It then
 * clicks and types through the widgets bound in the views' templates. Results are read from the
 * widgets and their HTML, and stored effects from the database through a session of their own.
 */
#include "blog/view/CommentView.h"

#include "CommentTreeTest.h"

#include "blog/model/Comment.h"
#include "blog/view/DeleteConfirmation.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class CommentViewTest : public CommentTreeTest {
protected:
  CommentView* reply(CommentView* view, int index) { return site.shownReply(view, index); }

  // Counts in a fresh session, so the answer comes from what was committed and not from objects
  // the page's session still holds. The root comment of a post is a row too and counts unless the
  // condition excludes it.
  long long storedCount(const std::string& where)
  {
    auto session = site.freshSession();
    Wt::Dbo::Transaction transaction(*session);
    return static_cast<long long>(session->find<Comment>(where).resultList().size());
  }
};

TEST_F(CommentViewTest, RightsOfEachViewer)
{
  site.addComment(post, -1, commenter, "Nice", at(10, 0));
  for (const auto& c : viewers()) {
    BlogTestSite::login(site.session(), c.viewer);
    CommentView* comment = reply(showTree(), 0);
    ASSERT_NE(comment, nullptr);
    EXPECT_NE(boundWidget<Wt::WText>(comment, "reply"), nullptr) << c.who;
    EXPECT_EQ(comment->resolveWidget("edit") != nullptr, c.edit) << c.who;
    EXPECT_EQ(comment->resolveWidget("delete") != nullptr, c.remove) << c.who;
    // What a viewer may not use is bound to the empty string, and the replies always have
    // their list, so that the templates never meet an unbound name.
    const auto boundEmpty = [comment](const char* name) {
      // Null means that no string is bound under the name, as when a widget is bound instead. For
      // the post author "edit" gives true and "delete", which holds a widget, gives false.
      const Wt::WString* value = comment->resolveStringValue(name);
      return value && value->empty();
    };
    EXPECT_EQ(boundEmpty("edit"), !c.edit) << c.who;
    EXPECT_EQ(boundEmpty("delete"), !c.remove) << c.who;
    EXPECT_TRUE(boundEmpty("collapse-expand")) << c.who;
    ASSERT_NE(boundWidget<Wt::WContainerWidget>(comment, "children"), nullptr) << c.who;
    EXPECT_EQ(shownReplyCount(comment), 0) << c.who;
    const std::string html = site.html(comment);
    EXPECT_TRUE(contains(html, "commenter")) << html;
    EXPECT_TRUE(contains(html, "Nice")) << html;
    // Clearing destroys this viewer's views, so `comment` must not be used after it.
    site.app().root()->clear();
  }
}

TEST_F(CommentViewTest, NewestReplyFirst)
{
  // Stored neither in time order nor in its reverse: sorting by descending id would give five
  // past, ten past, ten, and fail.
  site.addComment(post, -1, commenter, "at ten", at(10, 0));
  site.addComment(post, -1, commenter, "at ten past", at(10, 10));
  site.addComment(post, -1, commenter, "at five past", at(10, 5));
  CommentView* tree = showTree();
  const std::vector<std::string> expected = {"at ten past", "at five past", "at ten"};
  ASSERT_EQ(shownReplyCount(tree), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(contains(site.html(reply(tree, i)), expected[i])) << i;
}

// Visitors choose how deep a thread goes; the views nest 16 levels at most and list the rest,
// each followed by its own replies, at the last level.
TEST_F(CommentViewTest, DeepThreadsNestSixteenLevelsAndListTheRest)
{
  // Depth 10 stays within the nesting limit; 100 and 1000 leave 84 and 984 comments to list.
  for (const int depth : {10, 100, 1000}) {
    SCOPED_TRACE(depth);
    site.app().root()->clear();
    const long long thread = site.addPost(writer, "Thread", at(9, 0));
    long long parent = -1;
    // Each comment becomes the parent of the next, so the thread is a single chain. All carry the
    // same time, so dates cannot settle the order of the listed ones.
    for (int i = 1; i <= depth; ++i)
      parent = site.addComment(thread, parent, commenter, "level " + std::to_string(i), at(10, 0));
    // showTree() draws only the fixture's post, so its steps are repeated here for the new thread;
    // loading the post needs the open transaction.
    Wt::Dbo::Transaction transaction(site.session());
    CommentView* view = site.app().root()->addNew<CommentView>(
        site.session(), site.session().load<Post>(thread)->threadRoot());
    transaction.commit();
    site.env().renderPage();

    int level = 0;
    // Depth 10 stops at the tenth view, which has no replies; longer threads stop at 16, whose
    // view shows the whole remaining list.
    while (shownReplyCount(view) == 1 && level < 16) {
      view = reply(view, 0);
      ++level;
      EXPECT_EQ(boundWidget<Wt::WText>(view, "reply") != nullptr, level < 16) << level;
    }
    EXPECT_EQ(level, std::min(depth, 16));
    const int listed = std::max(depth - 16, 0);
    ASSERT_EQ(shownReplyCount(view), listed);
    // Drawn in order, without reply links; the first and the last opened as views.
    const std::string html = site.html(view);
    std::size_t at = 0;
    for (int i = 0; i < listed; ++i) {
      // Searching from the previous match proves the order, and the enclosing brackets keep "level
      // 17" from matching inside "level 170".
      at = html.find(">level " + std::to_string(17 + i) + "<", at);
      ASSERT_NE(at, std::string::npos) << i;
    }
    EXPECT_FALSE(contains(html, "data-comment-action=\"reply\"")) << html.substr(0, 2000);
    // With 84 listed these are indexes 0 and 83, levels 17 and 100. With none listed the second
    // index would be -1, hence the break.
    for (const int i : {0, listed - 1}) {
      if (listed == 0)
        break;
      CommentView* below = reply(view, i);
      EXPECT_TRUE(contains(site.html(below), "level " + std::to_string(17 + i))) << i;
      EXPECT_EQ(boundWidget<Wt::WText>(below, "reply"), nullptr);
      EXPECT_EQ(shownReplyCount(below), 0);
    }
  }
}

TEST_F(CommentViewTest, EachReplyClickAddsAnEditor)
{
  site.addComment(post, -1, commenter, "Existing", at(10, 0));
  CommentView* tree = showTree();
  auto* replyLink = boundWidget<Wt::WText>(tree, "reply");
  site.env().click(replyLink);
  site.env().click(replyLink);
  // Two editors and the existing comment: a second click does not reuse the first editor, and both
  // stand above the older reply.
  ASSERT_EQ(shownReplyCount(tree), 3);
  CommentView* firstEditor = reply(tree, 0);
  CommentView* secondEditor = reply(tree, 1);
  EXPECT_NE(boundWidget<Wt::WTextArea>(firstEditor, "area"), nullptr);
  EXPECT_NE(boundWidget<Wt::WTextArea>(secondEditor, "area"), nullptr);

  site.env().click(boundWidget<Wt::WPushButton>(firstEditor, "cancel"));
  ASSERT_EQ(shownReplyCount(tree), 2);
  // The same pointer shows that cancelling one editor leaves the other in place instead of
  // rebuilding the list.
  EXPECT_EQ(reply(tree, 0), secondEditor);
  EXPECT_TRUE(contains(site.html(reply(tree, 1)), "Existing"));
  EXPECT_EQ(storedCount(""), 2) << "the root and the existing comment only";
}

TEST_F(CommentViewTest, VisitorRepliesAnonymously)
{
  const long long parent = site.addComment(post, -1, commenter, "Question?", at(10, 0));
  CommentView* tree = showTree();
  CommentView* question = reply(tree, 0);
  site.env().click(boundWidget<Wt::WText>(question, "reply"));
  CommentView* editor = reply(question, 0);
  site.env().setValue(boundWidget<Wt::WTextArea>(editor, "area"), "Answer\n\nwith <b>care</b>");
  site.env().click(boundWidget<Wt::WPushButton>(editor, "save"));

  // Nobody is logged in, so the reply is stored without an author.
  EXPECT_EQ(storedCount("where parent_id = " + std::to_string(parent) + " and author_id is null"),
            1);
  // After saving, the view that held the editor shows the stored comment, with the blank line
  // turned into a spacer and the markup escaped.
  const std::string html = site.html(editor);
  EXPECT_TRUE(contains(html, "anonymous")) << html;
  EXPECT_TRUE(contains(html, "Answer<div class=\"vspace\"></div>with &lt;b&gt;care&lt;/b&gt;"))
      << html;
  EXPECT_EQ(editor->resolveWidget("edit"), nullptr);
}

TEST_F(CommentViewTest, DeletingAsksFirst)
{
  site.addComment(post, -1, commenter, "Regret", at(10, 0));
  BlogTestSite::login(site.session(), commenter);
  CommentView* regret = reply(showTree(), 0);
  auto* remove = boundWidget<DeleteConfirmation>(regret, "delete");
  ASSERT_NE(remove, nullptr);
  EXPECT_FALSE(remove->isAsking());

  // The first click only opens the question; keeping the comment closes it again and must leave
  // the stored text unmarked.
  site.env().click(remove->trigger());
  EXPECT_TRUE(remove->isAsking());
  EXPECT_TRUE(contains(site.html(regret), "Delete this comment?"));
  site.env().click(remove->keepButton());
  EXPECT_FALSE(remove->isAsking());
  EXPECT_EQ(storedCount("where text_html like '%comment-deleted%'"), 0) << "kept";
}

TEST_F(CommentViewTest, DeletedCommentKeepsItsRepliesAndLosesItsLinks)
{
  const long long parent = site.addComment(post, -1, commenter, "Regret", at(10, 0));
  site.addComment(post, parent, stranger, "Still here", at(10, 5));
  BlogTestSite::login(site.session(), commenter);
  CommentView* regret = reply(showTree(), 0);
  auto* remove = boundWidget<DeleteConfirmation>(regret, "delete");
  site.env().click(remove->trigger());
  site.env().click(remove->confirmButton());

  const std::string html = site.html(regret);
  EXPECT_TRUE(contains(html, "This comment has been deleted.")) << html;
  EXPECT_FALSE(contains(html, "Regret")) << html;
  EXPECT_TRUE(contains(html, "Still here")) << html;
  // The root, the deleted comment and its reply: deleting marks the text and removes no row, so
  // the reply keeps its parent.
  EXPECT_EQ(storedCount(""), 3);
  EXPECT_EQ(storedCount("where text_html like '%comment-deleted%'"), 1);
  EXPECT_EQ(regret->resolveWidget("edit"), nullptr);
  EXPECT_EQ(regret->resolveWidget("delete"), nullptr);
  EXPECT_NE(regret->resolveWidget("reply"), nullptr) << "a deleted comment can still be answered";

  // Drawn again for any viewer, the deleted comment offers neither link.
  site.app().root()->clear();
  // Before the deletion the commenter had both links, the post's writer only delete and the
  // administrator only edit, so both rights are shown to lapse.
  for (long long viewer : {commenter, writer, chief}) {
    BlogTestSite::login(site.session(), viewer);
    CommentView* shown = reply(showTree(), 0);
    EXPECT_EQ(shown->resolveWidget("edit"), nullptr) << viewer;
    EXPECT_EQ(shown->resolveWidget("delete"), nullptr) << viewer;
    site.app().root()->clear();
  }
}

TEST_F(CommentViewTest, AgeIsTheTimeSinceWriting)
{
  // 125 seconds ago: five past the two-minute mark, which leaves a slow run most of a minute
  // before three minutes are reached.
  site.addComment(post, -1, commenter, "Recent",
                  Wt::WDateTime::currentDateTime().addSecs(-2 * 60 - 5));
  const std::string html = site.html(reply(showTree(), 0));
  EXPECT_TRUE(contains(html, "2 minutes ago")) << html;
}

} // namespace
