/*
 * Table-driven checks of the text that comments and posts derive from what was typed. Each row is
 * fed to a fresh object, and the result is compared as UTF-8 with the exact string expected. The
 * text cases need no database. The comment count does, so that test builds a temporary blog with
 * tables and keeps one transaction open throughout.
 */
#include "blog/model/Comment.h"

#include "support/TemporaryBlog.h"
#include "blog/model/BlogSession.h"

#include <gtest/gtest.h>

namespace {

TEST(CommentTextTest, UpdateTextStoresTheSourceAndItsHtml)
{
  struct Case {
    std::string typed;
    std::string html;
  };
  const std::string vspace = "<div class=\"vspace\"></div>";
  // Two newlines in a row become one vspace block and a leftover third becomes a break, so
  // "a\n\n\nb" gives a, vspace, break, b. Newlines touching a complete code block vanish, except
  // one that opens the text. Only the exact lower-case tag with a matching end counts; otherwise
  // it is escaped and its newline stays a break.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a\nb", "a<br />b"},
      {"a\n\nb", "a" + vspace + "b"},
      {"a\n\n\nb", "a" + vspace + "<br />b"},
      {"x < y & z", "x &lt; y &amp; z"},
      {"see\n<code>\nint x;\nint y;\n</code>\nafter", "see<pre>int x;<br />int y;</pre>after"},
      {"<code></code>rest", "<pre></pre>rest"},
      {"<CODE>x</CODE>", "&lt;CODE&gt;x&lt;/CODE&gt;"},
      {"<code class=a>x</code>", "&lt;code class=a&gt;x&lt;/code&gt;"},
      {"<code>a</code> and <code>b</code>", "<pre>a</pre> and <pre>b</pre>"},
      {"<code>a<code>b</code>", "<pre>a&lt;code&gt;b</pre>"},
      {"\n<code>x</code>", "<br /><pre>x</pre>"},
      {"a\n<code>x</code>", "a<pre>x</pre>"},
      {"a\n<code>x", "a<br />&lt;code&gt;x"},
      {"<code>a\n\nb</code>", "<pre>a" + vspace + "b</pre>"},
      {"สวัสดี\nครับ", "สวัสดี<br />ครับ"},
  };
  for (const auto& c : cases) {
    Comment comment;
    comment.updateText(Wt::WString::fromUTF8(c.typed));
    EXPECT_EQ(c.typed, comment.textSource.toUTF8());
    EXPECT_EQ(c.html, comment.textHtml.toUTF8()) << "typed: " << c.typed;
  }
}

TEST(CommentTextTest, MarkDeletedReplacesOnlyTheHtml)
{
  Comment comment;
  comment.updateText("kept source");
  comment.markDeleted();
  // Comparing with the looked-up message, not its wording, keeps the test valid when the
  // translation changes.
  EXPECT_EQ(Wt::WString::tr("comment-deleted").toUTF8(), comment.textHtml.toUTF8());
  EXPECT_EQ("kept source", comment.textSource.toUTF8());
}

TEST(PostTextTest, TitleSlugAndPermalink)
{
  struct Case {
    std::string title;
    std::string slug;
  };
  // Each character that is not kept gives one underscore, so the comma and space in "Hello, World"
  // give two. The Thai word gives six, one per code point and not one per UTF-8 byte.
  const Case cases[] = {
      {"Welcome!", "welcome_"},
      {"Hello, World 2018", "hello__world_2018"},
      {"สวัสดี", "______"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Post post;
    post.title = Wt::WString::fromUTF8(c.title);
    EXPECT_EQ(c.slug, post.titleSlug()) << c.title;
  }

  Post post;
  post.title = "Welcome!";
  post.date = Wt::WDateTime(Wt::WDate(2018, 9, 5), Wt::WTime(14, 30));
  // Month and day are padded to two digits, and the time of day leaves no trace.
  EXPECT_EQ("2018/09/05/welcome_", post.permalinkPath());
}

TEST(PostTextTest, CommentCountDoesNotCountTheRoot)
{
  TemporaryBlog db{TemporaryBlog::WithTables{}};
  BlogSession session(db.pool());
  Wt::Dbo::Transaction t(session);
  auto post = session.addNew<Post>();
  auto root = session.addNew<Comment>();
  // The root belongs to the post but has no parent, which sets it apart from the replies below.
  root.modify()->post = post;
  EXPECT_EQ("0 comments", post->commentCountText());

  const char* expected[] = {"1 comment", "2 comments"};
  for (const char* text : expected) {
    auto reply = session.addNew<Comment>();
    reply.modify()->post = post;
    reply.modify()->parent = root;
    EXPECT_EQ(text, post->commentCountText());
  }
  for (int i = 0; i < 10; ++i) {
    auto reply = session.addNew<Comment>();
    reply.modify()->post = post;
    reply.modify()->parent = root;
  }
  // Two replies from the first loop and ten from the second make 12; the root would have made it
  // 13.
  EXPECT_EQ("12 comments", post->commentCountText());
}

} // namespace
