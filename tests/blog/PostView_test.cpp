/*
 * Tests a blog post's view in its short form, its full form and its editor, along with the changes
 * its buttons make. The fixture creates the users and posts; `show` adds a view under the
 * application's root, and a test that clicks renders the page first. What a click stored is read
 * back through a fresh session, so that objects cached by the view's session cannot hide a missing
 * write. Views of one session also share its signal for changed comments, which the last test
 * counts.
 */
#include "blog/view/PostView.h"

#include "BlogTestSite.h"

#include "blog/model/Comment.h"
#include "blog/model/PostChanges.h"
#include "blog/view/CommentView.h"
#include "blog/view/DeleteConfirmation.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

namespace {

// A fixed moment long past: it gives the path part 2018/03/05 and cannot be confused with a date
// set during the run.
const Wt::WDateTime kMarch5 = Wt::WDateTime(Wt::WDate(2018, 3, 5), Wt::WTime(10, 0, 30));

class PostViewTest : public ::testing::Test {
protected:
  BlogTestSite site;
  const long long writer = site.addUser("writer", User::Admin);
  const long long otherAdmin = site.addUser("chief", User::Admin);
  const long long reader = site.addUser("reader");

  // The view of the post in `mode`; the full form as widgets, as a viewer who may not change
  // the post gets them by acting on it (the drawn form has tests of its own).
  PostView* show(long long postId, PostView::RenderType mode)
  {
    // Loading the post needs a transaction. It is finished before `open` is called, which builds
    // the widgets that the tests look up by name.
    Wt::Dbo::Transaction transaction(site.session());
    auto* view = site.app().root()->addNew<PostView>(site.session(), "/blog/",
                                                     site.session().load<Post>(postId), mode);
    transaction.commit();
    view->open();
    return view;
  }

  // Holds plain copies, so the values stay usable after the session and transaction that read them
  // are gone.
  struct Stored {
    Post::State state;
    Wt::WDateTime date;
    Wt::WString title;
    Wt::WString bodySrc;
    Wt::WString bodyHtml;
  };

  Stored stored(long long postId)
  {
    auto session = site.freshSession();
    Wt::Dbo::Transaction transaction(*session);
    const Wt::Dbo::ptr<Post> post = session->load<Post>(postId);
    return {post->state, post->date, post->title, post->bodySrc, post->bodyHtml};
  }

  std::string commentCount(PostView* view)
  {
    // Only for a view that has this widget: the editor binds no "comment-count".
    return boundWidget<Wt::WText>(view, "comment-count")->text().toUTF8();
  }
};

TEST_F(PostViewTest, OnlyTheAuthorGetsTheButtons)
{
  const long long post = site.addPost(writer, "Mine", kMarch5);
  struct Case {
    const char* who;
    long long viewer;
    bool buttons;
  };
  // The second administrator is the telling case: the buttons depend on having written the post,
  // not on the role. A viewer of -1 stands for nobody logged in.
  const Case cases[] = {
      {"visitor", -1, false},
      {"author", writer, true},
      {"another administrator", otherAdmin, false},
      {"regular user", reader, false},
  };
  for (const auto& c : cases) {
    for (auto mode : {PostView::Brief, PostView::Detail}) {
      BlogTestSite::login(site.session(), c.viewer);
      PostView* view = show(post, mode);
      const std::string html = site.html(view);
      // For other viewers the names must not resolve at all; a button that was merely hidden would
      // still be found here.
      for (const char* name : {"publish", "edit", "delete"})
        EXPECT_EQ(view->resolveWidget(name) != nullptr, c.buttons) << c.who << " " << name;
      EXPECT_EQ(contains(html, ">Unpublish<"), c.buttons) << c.who << html;
      EXPECT_TRUE(contains(html, "href=\"/blog/author/writer\"")) << c.who << html;
      // Removes the view before the next login, so that no view made for one viewer lives on under
      // another.
      site.app().root()->clear();
    }
  }
}

TEST_F(PostViewTest, ShortFormLinksAndBriefText)
{
  const long long withBrief =
      site.addPost(writer, "My Title", kMarch5, Post::Published, "<p>Opening</p>", "<p>Rest</p>");
  // With an empty brief text the short form shows the whole body instead, and so has no need of a
  // "Read more" link.
  const long long bodyOnly =
      site.addPost(writer, "Only body", kMarch5, Post::Published, "", "<p>All of it</p>");
  site.env().renderPage();

  PostView* brief = show(withBrief, PostView::Brief);
  std::string html = site.html(brief);
  EXPECT_TRUE(contains(html, "href=\"/blog/2018/03/05/my_title/more\"")) << html;
  EXPECT_TRUE(contains(html, "href=\"/blog/2018/03/05/my_title/comments\"")) << html;
  EXPECT_TRUE(contains(html, "(0 comments)")) << html;
  EXPECT_TRUE(contains(html, "<p>Opening</p>")) << html;
  EXPECT_FALSE(contains(html, "Rest")) << html;

  PostView* plain = show(bodyOnly, PostView::Brief);
  html = site.html(plain);
  EXPECT_EQ(plain->resolveWidget("read-more"), nullptr);
  EXPECT_FALSE(contains(html, "Read more")) << html;
  EXPECT_TRUE(contains(html, "<p>All of it</p>")) << html;

  PostView* detail = show(withBrief, PostView::Detail);
  html = site.html(detail);
  // The id around the body is the same path that the short form's "more" link points to, and the
  // post's own id is that path without its last part.
  EXPECT_TRUE(contains(html, "<div><p>Opening</p></div><div id=\"/blog/2018/03/05/my_title/more\">"
                             "<div><p>Rest</p></div></div>"))
      << html;
  EXPECT_TRUE(contains(html, "id=\"/blog/2018/03/05/my_title\"")) << html;
  EXPECT_EQ(commentCount(detail), "0 comments");
}

TEST_F(PostViewTest, TitleAndDateArePlainText)
{
  const long long post = site.addPost(writer, "<b>bold</b> & co", kMarch5);
  for (auto mode : {PostView::Brief, PostView::Detail}) {
    const std::string html = site.html(show(post, mode));
    EXPECT_TRUE(contains(html, "&lt;b&gt;bold&lt;/b&gt; &amp; co")) << html;
    EXPECT_FALSE(contains(html, "<b>bold</b>")) << html;
    EXPECT_TRUE(contains(html, "Monday, March 5, 2018 @ 10:00")) << html;
  }
}

TEST_F(PostViewTest, PublishMovesTheDateRetractKeepsIt)
{
  // The two posts start in opposite states, so the same button publishes one and retracts the
  // other.
  const long long draft = site.addPost(writer, "Draft", kMarch5, Post::Unpublished);
  const long long old = site.addPost(writer, "Old news", kMarch5, Post::Published);
  BlogTestSite::login(site.session(), writer);
  PostView* draftView = show(draft, PostView::Detail);
  PostView* oldView = show(old, PostView::Detail);
  site.env().renderPage();

  auto* publish = boundWidget<Wt::WPushButton>(draftView, "publish");
  ASSERT_NE(publish, nullptr);
  EXPECT_EQ(publish->text().toUTF8(), "Publish");
  // The second of slack allows for a stored date without fractions: a click at 10:00:05.9 kept as
  // 10:00:05 would otherwise count as earlier than the time taken just before it.
  const Wt::WDateTime beforeClick = Wt::WDateTime::currentDateTime().addSecs(-1);
  site.env().click(publish);
  const Stored published = stored(draft);
  EXPECT_EQ(published.state, Post::Published);
  EXPECT_GE(published.date, beforeClick);
  // Looked up again rather than read through `publish`, since that pointer is good only as long as
  // the view keeps the same button.
  EXPECT_EQ(boundWidget<Wt::WPushButton>(draftView, "publish")->text().toUTF8(), "Unpublish");
  EXPECT_TRUE(contains(site.html(draftView), "blog-comments")) << "stays in the full form";

  auto* retract = boundWidget<Wt::WPushButton>(oldView, "publish");
  EXPECT_EQ(retract->text().toUTF8(), "Unpublish");
  site.env().click(retract);
  const Stored retracted = stored(old);
  EXPECT_EQ(retracted.state, Post::Unpublished);
  EXPECT_EQ(kMarch5.secsTo(retracted.date), 0) << "the date stays";
  EXPECT_EQ(boundWidget<Wt::WPushButton>(oldView, "publish")->text().toUTF8(), "Publish");
}

TEST_F(PostViewTest, EveryChangeOfAPostIsCountedForTheFeed)
{
  const long long post = site.addPost(writer, "Counted", kMarch5, Post::Unpublished);
  BlogTestSite::login(site.session(), writer);
  PostView* view = show(post, PostView::Detail);
  site.env().renderPage();

  // The steps build on each other: the first click publishes the draft, the second retracts it,
  // "edit" only opens the editor, and "save" counts as a change although no field was touched.
  // Saving also brings back the form that has the delete button used below.
  const struct {
    const char* button;
    bool changes;
  } steps[] = {{"publish", true}, {"publish", true}, {"edit", false}, {"save", true}};
  for (const auto& step : steps) {
    const std::uint64_t before = PostChanges::generation();
    site.env().click(boundWidget<Wt::WPushButton>(view, step.button));
    EXPECT_EQ(PostChanges::generation() > before, step.changes) << step.button;
  }
  auto* deletion = boundWidget<DeleteConfirmation>(view, "delete");
  site.env().click(deletion->trigger());
  // Read after the question has been opened, so the increase can only come from the confirmation.
  const std::uint64_t beforeDeleting = PostChanges::generation();
  site.env().click(deletion->confirmButton());
  EXPECT_GT(PostChanges::generation(), beforeDeleting);
  auto session = site.freshSession();
  Wt::Dbo::Transaction transaction(*session);
  // A query is used because loading a missing id would throw, while here an empty result is the
  // expected outcome.
  EXPECT_EQ(session->find<Post>().where("id = ?").bind(post).resultList().size(), 0u);
}

TEST_F(PostViewTest, EditingAStoredPostReturnsToItsMode)
{
  const long long post = site.addPost(writer, "Before", kMarch5);
  BlogTestSite::login(site.session(), writer);
  PostView* view = show(post, PostView::Detail);
  site.env().renderPage();

  site.env().click(boundWidget<Wt::WPushButton>(view, "edit"));
  ASSERT_NE(boundWidget<Wt::WLineEdit>(view, "title-edit"), nullptr);
  EXPECT_EQ(view->resolveWidget("comment-count"), nullptr);
  // The typed title reaches the server before the cancel, so this shows that cancelling discards
  // it and not that it was never sent.
  site.env().setValue(boundWidget<Wt::WLineEdit>(view, "title-edit"), "Dropped");
  site.env().click(boundWidget<Wt::WPushButton>(view, "cancel"));
  EXPECT_EQ(stored(post).title.toUTF8(), "Before");
  EXPECT_TRUE(contains(site.html(view), ">Before<"));

  site.env().click(boundWidget<Wt::WPushButton>(view, "edit"));
  site.env().setValue(boundWidget<Wt::WLineEdit>(view, "title-edit"), "After");
  site.env().setValue(boundWidget<Wt::WTextArea>(view, "body-edit"), "<p>New body</p>");
  site.env().click(boundWidget<Wt::WPushButton>(view, "save"));
  const Stored saved = stored(post);
  EXPECT_EQ(saved.title.toUTF8(), "After");
  EXPECT_EQ(saved.bodyHtml.toUTF8(), "<p>New body</p>");
  EXPECT_EQ(saved.bodySrc.toUTF8(), "<p>New body</p>");
  const std::string html = site.html(view);
  EXPECT_TRUE(contains(html, "blog-comments")) << "back in the full form: " << html;
}

TEST_F(PostViewTest, NewPostIsStoredOnlyWhenSaved)
{
  BlogTestSite::login(site.session(), writer);
  // The post is made without being added to the session, so it has no row in the database until
  // the editor saves it. Its author is the user logged in at that moment.
  auto newEditor = [&] {
    Wt::Dbo::Transaction transaction(site.session());
    Wt::Dbo::ptr<Post> post = Wt::Dbo::make_ptr<Post>();
    post.modify()->author = site.session().currentUser();
    post.modify()->title = "Title";
    auto* view =
        site.app().root()->addNew<PostView>(site.session(), "/blog/", post, PostView::Edit);
    transaction.commit();
    return view;
  };
  PostView* cancelled = newEditor();
  PostView* saved = newEditor();
  site.env().renderPage();

  site.env().click(boundWidget<Wt::WPushButton>(cancelled, "cancel"));
  // Cancelling a post that was never stored removes its whole view, so `cancelled` must not be
  // used from here on. Cancelling the edit of a stored post returns to that post instead.
  ASSERT_EQ(site.app().root()->count(), 1);
  EXPECT_EQ(site.app().root()->widget(0), saved);

  site.env().setValue(boundWidget<Wt::WLineEdit>(saved, "title-edit"), "Fresh");
  site.env().setValue(boundWidget<Wt::WTextArea>(saved, "brief-edit"), "<p>Short</p>");
  const Wt::WDateTime beforeSave = Wt::WDateTime::currentDateTime().addSecs(-1);
  site.env().click(boundWidget<Wt::WPushButton>(saved, "save"));
  EXPECT_TRUE(contains(site.html(saved), "blog-post-brief"))
      << "an editor returns to the short form";

  auto session = site.freshSession();
  Wt::Dbo::Transaction transaction(*session);
  const auto posts = session->find<Post>().resultList();
  ASSERT_EQ(posts.size(), 1u) << "the cancelled editor stored nothing";
  const Wt::Dbo::ptr<Post> post = posts.front();
  EXPECT_EQ(post->title.toUTF8(), "Fresh");
  EXPECT_EQ(post->briefHtml.toUTF8(), "<p>Short</p>");
  EXPECT_EQ(post->state, Post::Unpublished);
  EXPECT_EQ(post->author.id(), writer);
  EXPECT_GE(post->date, beforeSave);
  // Saving a new post also creates the root of its comment thread, a comment with neither parent
  // nor author.
  const Wt::Dbo::ptr<Comment> root = post->threadRoot();
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->parent);
  EXPECT_FALSE(root->author);
}

TEST_F(PostViewTest, NewCommentUpdatesFullFormCountsOnly)
{
  const long long post = site.addPost(writer, "Talked about", kMarch5);
  const long long other = site.addPost(writer, "Quiet", kMarch5);
  BlogTestSite::login(site.session(), writer);
  PostView* first = show(post, PostView::Detail);
  PostView* second = show(post, PostView::Detail);
  PostView* brief = show(post, PostView::Brief);
  PostView* editing = show(post, PostView::Detail);
  PostView* unrelated = show(other, PostView::Detail);
  site.env().renderPage();
  // This view swaps its full form for the editor and so has no count left to update when the
  // comment arrives.
  site.env().click(boundWidget<Wt::WPushButton>(editing, "edit"));

  int emitted = 0;
  site.session().commentsChanged().connect([&] { ++emitted; });
  // The comment is written in the first view only; the second can learn of it only through what
  // the session passes on.
  auto* root = boundWidget<CommentView>(first, "comments");
  site.env().click(boundWidget<Wt::WText>(root, "reply"));
  // The reply link puts the new comment's editor among the root's children, at index 0 as the post
  // has no other comments. The same widget later shows the stored comment, so `editor` stays in
  // use after the save.
  auto* editor =
      static_cast<CommentView*>(boundWidget<Wt::WContainerWidget>(root, "children")->widget(0));
  site.env().setValue(boundWidget<Wt::WTextArea>(editor, "area"), "First!");
  site.env().click(boundWidget<Wt::WPushButton>(editor, "save"));

  // One new comment gives one signal, however many views are open.
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(commentCount(first), "1 comment");
  EXPECT_EQ(commentCount(second), "1 comment");
  EXPECT_EQ(commentCount(unrelated), "0 comments");
  // The short form keeps the count it was built with, even though it shows the same post.
  EXPECT_TRUE(contains(site.html(brief), "(0 comments)"));
  EXPECT_EQ(editing->resolveWidget("comment-count"), nullptr);

  // Editing a stored comment changes no count.
  site.env().click(boundWidget<Wt::WText>(editor, "edit"));
  site.env().setValue(boundWidget<Wt::WTextArea>(editor, "area"), "First, edited");
  site.env().click(boundWidget<Wt::WPushButton>(editor, "save"));
  // Still 1 from the new comment: saving an edited one does not emit the signal again.
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(commentCount(first), "1 comment");
}

} // namespace
