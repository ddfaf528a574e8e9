#include "blog/view/CommentReplies.h"

#include "CommentTreeTest.h"

#include "blog/model/Comment.h"
#include "blog/model/Post.h"
#include "blog/model/User.h"
#include "blog/view/CommentView.h"
#include "blog/view/DeleteConfirmation.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string actionLink(long long comment, const char* action)
{
  return "data-comment=\"" + std::to_string(comment) + "\" data-comment-action=\"" + action + "\"";
}

// The text element of the comment with id `comment` in `html`: from its class attribute to its
// end (the texts here hold no division of their own).
std::string commentText(const std::string& html, long long comment)
{
  const std::size_t links = html.find(actionLink(comment, "reply"));
  const std::size_t start = html.rfind("class=\"blog-comment-text\"", links);
  if (links == std::string::npos || start == std::string::npos)
    return "";
  return html.substr(start, html.find("</div>", start) - start);
}

class CommentRepliesTest : public CommentTreeTest {
protected:
  const long long other = site.addPost(writer, "Elsewhere", at(9, 0));

  static CommentReplies* drawn(CommentView* view)
  {
    auto* list = boundWidget<Wt::WContainerWidget>(view, "children");
    return dynamic_cast<CommentReplies*>(list->widget(0));
  }

  // The browser's event for a click on an action link drawn by `replies`.
  void clickLink(CommentReplies* replies, const std::string& comment, const std::string& action)
  {
    const int status =
        site.env().sendEvent(R"({"type":"jsignal","target":")" + replies->id() +
                             R"(","name":"act","args":[")" + comment + R"(",")" + action + "\"]}");
    EXPECT_EQ(status, 200) << site.env().lastAnswer();
  }

  // Every comment view below `view`, depth first.
  static int views(Wt::WWidget* widget)
  {
    int count = 0;
    widget->forEachChild([&](Wt::WWidget& child) {
      count += (dynamic_cast<CommentView*>(&child) ? 1 : 0) + views(&child);
    });
    return count;
  }
};

// The links drawn with the page are those the comment view gives the same viewer.
TEST_F(CommentRepliesTest, LinksFollowTheViewersRights)
{
  const long long comment = site.addComment(post, -1, commenter, "Nice", at(10, 0));
  const long long gone = site.addComment(post, -1, commenter, "Regret", at(10, 5));
  {
    Wt::Dbo::Transaction transaction(site.seed());
    site.seed().load<Comment>(gone).modify()->markDeleted();
    transaction.commit();
  }
  for (const auto& c : viewers()) {
    BlogTestSite::login(site.session(), c.viewer);
    CommentView* tree = showTree();
    const std::string html = site.html(tree);
    EXPECT_TRUE(contains(html, actionLink(comment, "reply"))) << c.who;
    EXPECT_EQ(contains(html, actionLink(comment, "edit")), c.edit) << c.who;
    EXPECT_EQ(contains(html, actionLink(comment, "delete")), c.remove) << c.who;
    EXPECT_TRUE(contains(html, actionLink(gone, "reply"))) << c.who;
    EXPECT_FALSE(contains(html, actionLink(gone, "edit"))) << c.who;
    EXPECT_FALSE(contains(html, actionLink(gone, "delete"))) << c.who;

    CommentView* live = site.shownReply(tree, 1);
    ASSERT_NE(live, nullptr) << c.who;
    EXPECT_EQ(live->resolveWidget("edit") != nullptr, c.edit) << c.who;
    EXPECT_EQ(live->resolveWidget("delete") != nullptr, c.remove) << c.who;
    site.app().root()->clear();
  }
}

// Texts, names and ages are written as the comment view writes them, markup escaped and code
// spans as preformatted blocks.
TEST_F(CommentRepliesTest, DrawnLikeACommentView)
{
  const long long named = site.addUser("<b>bold</b> & co");
  const long long comment =
      site.addComment(post, -1, named, "a <i>b</i> & c\n<code>\nx < y\n</code>\nend",
                      Wt::WDateTime::currentDateTime().addSecs(-2 * 60 - 5));
  const std::string drawnHtml = site.html(showTree());
  EXPECT_TRUE(contains(drawnHtml, "&lt;b&gt;bold&lt;/b&gt; &amp; co")) << drawnHtml;
  EXPECT_TRUE(contains(drawnHtml, "2 minutes ago")) << drawnHtml;
  const std::string drawnText = commentText(drawnHtml, comment);
  EXPECT_TRUE(contains(drawnText, "a &lt;i&gt;b&lt;/i&gt; &amp; c<pre>x &lt; y</pre>end"))
      << drawnText;
  EXPECT_FALSE(contains(drawnText, "<i>")) << drawnText;

  site.app().root()->clear();
  CommentView* live = site.shownReply(showTree(), 0);
  const std::string liveHtml = site.html(live);
  const std::size_t start = liveHtml.find("class=\"blog-comment-text\"");
  ASSERT_NE(start, std::string::npos) << liveHtml;
  EXPECT_EQ(liveHtml.substr(start, liveHtml.find("</div>", start) - start), drawnText);
}

// Acting on a reply two levels down makes views of it and of its parent only, in their
// places, and runs the action there.
TEST_F(CommentRepliesTest, ActingOpensOnlyThePathToTheComment)
{
  const long long first = site.addComment(post, -1, commenter, "first", at(10, 0));
  const long long second = site.addComment(post, -1, commenter, "second", at(10, 1));
  site.addComment(post, -1, commenter, "third", at(10, 2));
  site.addComment(post, first, stranger, "below first", at(10, 3));
  const long long deep = site.addComment(post, second, stranger, "below second", at(10, 4));
  site.addComment(post, second, stranger, "also below second", at(10, 5));
  CommentView* tree = showTree();
  EXPECT_EQ(views(tree), 0);

  clickLink(drawn(tree), std::to_string(deep), "reply");
  EXPECT_EQ(views(tree), 3) << "second, below second and the editor";
  ASSERT_EQ(shownReplyCount(tree), 3);
  const std::vector<std::string> order = {"third", "second", "first"};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(contains(site.html(site.shownReply(tree, i)), order[static_cast<std::size_t>(i)]))
        << i;
  CommentView* secondView = site.shownReply(tree, 1);
  ASSERT_EQ(shownReplyCount(secondView), 2);
  EXPECT_TRUE(contains(site.html(site.shownReply(secondView, 0)), "also below second"));
  CommentView* deepView = site.shownReply(secondView, 1);
  EXPECT_TRUE(contains(site.html(deepView), "below second"));
  CommentView* editor = site.shownReply(deepView, 0);
  ASSERT_NE(editor, nullptr);
  site.env().setValue(boundWidget<Wt::WTextArea>(editor, "area"), "deeper");
  site.env().click(editor->resolveWidget("save"));

  auto session = site.freshSession();
  Wt::Dbo::Transaction transaction(*session);
  EXPECT_EQ(session->find<Comment>("where parent_id = ? and text_source = 'deeper'")
                .bind(deep)
                .resultList()
                .size(),
            1u);
}

// Links are only what the page sends back: a comment elsewhere, a word instead of an id or an
// unknown action opens nothing; an action the viewer may not take opens the comment without
// running it.
TEST_F(CommentRepliesTest, ForgedActionsChangeNothing)
{
  const long long mine = site.addComment(post, -1, commenter, "mine", at(10, 0));
  const long long elsewhere = site.addComment(other, -1, commenter, "elsewhere", at(10, 0));
  CommentView* tree = showTree();
  clickLink(drawn(tree), std::to_string(elsewhere), "reply");
  clickLink(drawn(tree), "first", "reply");
  clickLink(drawn(tree), std::to_string(mine) + "0", "reply");
  clickLink(drawn(tree), std::to_string(mine), "publish");
  EXPECT_EQ(views(tree), 0);

  // A visitor asks to edit and to delete.
  clickLink(drawn(tree), std::to_string(mine), "edit");
  ASSERT_EQ(views(tree), 1);
  CommentView* opened = site.shownReply(tree, 0);
  EXPECT_EQ(opened->resolveWidget("area"), nullptr) << "no editor";
  EXPECT_EQ(opened->resolveWidget("delete"), nullptr);
  clickLink(drawn(tree), std::to_string(mine), "delete");
  EXPECT_EQ(views(tree), 1);

  // Its author may delete: the question is asked first.
  BlogTestSite::login(site.session(), commenter);
  site.app().root()->clear();
  tree = showTree();
  clickLink(drawn(tree), std::to_string(mine), "delete");
  auto* question = boundWidget<DeleteConfirmation>(site.shownReply(tree, 0), "delete");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->isAsking());

  auto session = site.freshSession();
  Wt::Dbo::Transaction transaction(*session);
  EXPECT_EQ(session->find<Comment>("where text_html like '%comment-deleted%'").resultList().size(),
            0u);
}

// Below the last level a comment is listed in the last level's comment and takes no reply,
// whatever the page sends.
TEST_F(CommentRepliesTest, NoReplyBelowTheLastLevel)
{
  long long parent = -1;
  std::vector<long long> levels;
  for (int i = 1; i <= CommentView::maxReplyLevel + 3; ++i) {
    parent = site.addComment(post, parent, commenter, "level " + std::to_string(i), at(10, 0));
    levels.push_back(parent);
  }
  CommentView* tree = showTree();
  const long long deep = levels[CommentView::maxReplyLevel + 1];
  clickLink(drawn(tree), std::to_string(deep), "reply");
  EXPECT_EQ(views(tree), CommentView::maxReplyLevel + 1) << "the path, and the listed comment";

  CommentView* last = tree;
  for (int i = 0; i < CommentView::maxReplyLevel; ++i)
    last = site.shownReply(last, 0);
  ASSERT_EQ(shownReplyCount(last), 3);
  CommentView* listed = site.shownReply(last, 1);
  EXPECT_TRUE(
      contains(site.html(listed), "level " + std::to_string(CommentView::maxReplyLevel + 2)));
  EXPECT_EQ(listed->resolveWidget("reply"), nullptr);
  EXPECT_EQ(shownReplyCount(listed), 0) << "no editor";
}

} // namespace

// The drawing of a thread is shared, so a change stored by another session (or process) must
// show in the next rendering of every session, whatever it drew before.
TEST_F(CommentRepliesTest, ChangesStoredElsewhereShowAtTheNextRendering)
{
  const long long comment = site.addComment(post, -1, commenter, "First words", at(10, 0));
  struct Change {
    const char* what;
    std::function<void(BlogSession&)> make;
    const char* shown;
  };
  const std::vector<Change> changes{
      {"reply added",
       [&](BlogSession& s) {
         auto reply = std::make_unique<Comment>();
         reply->post = s.load<Post>(post);
         reply->parent = s.load<Comment>(comment);
         reply->date = at(11, 0);
         reply->updateText("A late reply");
         s.add(std::move(reply));
       },
       "A late reply"},
      {"text edited",
       [&](BlogSession& s) { s.load<Comment>(comment).modify()->updateText("Second thoughts"); },
       "Second thoughts"},
      {"author renamed",
       [&](BlogSession& s) {
         s.load<User>(commenter).modify()->name = Wt::WString::fromUTF8("renamed");
       },
       "renamed"},
      {"comment deleted", [&](BlogSession& s) { s.load<Comment>(comment).modify()->markDeleted(); },
       "comment-deleted"},
  };
  BlogTestSite::login(site.session(), commenter);
  for (const Change& change : changes) {
    const std::string before = site.html(showTree());
    EXPECT_FALSE(contains(before, change.shown)) << change.what;
    site.app().root()->clear();
    {
      Wt::Dbo::Transaction transaction(site.seed());
      change.make(site.seed());
      transaction.commit();
    }
    const std::string after = site.html(showTree());
    EXPECT_TRUE(contains(after, change.shown)) << change.what << "\n" << after;
    site.app().root()->clear();
  }
  // Deleted: its author may neither edit nor delete it any more.
  const std::string last = site.html(showTree());
  EXPECT_FALSE(contains(last, actionLink(comment, "edit")));
  EXPECT_FALSE(contains(last, actionLink(comment, "delete")));
}
