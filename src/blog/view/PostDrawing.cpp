#include "PostDrawing.h"

#include "CommentReplies.h"
#include "FormattedText.h"
#include "TemplateParts.h"

#include "BlogSession.h"
#include "Comment.h"
#include "CommentThreads.h"
#include "Post.h"
#include "User.h"

#include <Wt/WLocale.h>
#include <Wt/WString.h>

#include <cstdint>
#include <ostream>
#include <utility>

namespace {

// The root comment as its view shows it: the link to add a comment and all the replies.
void drawRoot(CommentDrawing::Builder& drawing, const CommentThreads& threads,
              const Wt::Dbo::ptr<Comment>& root, long long commentCount)
{
  std::ostream& html = drawing.html();
  const std::vector<std::string> parts = templateParts("blog-root-comment");
  html << "<div>";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i % 2 == 0) {
      html << parts[i];
    } else if (parts[i] == "reply") {
      html << "<span class=\"link\" data-comment=\"" << root.id()
           << "\" data-comment-action=\"reply\">";
      FormattedText::write(html, Wt::WString::tr("comment-add"), Wt::TextFormat::Plain);
      html << "</span>";
    } else if (parts[i] == "children") {
      // The container of the replies, and the widget that draws them.
      html << "<div><div>";
      CommentReplies::drawAll(drawing, threads, root, 0, commentCount);
      html << "</div></div>";
    }
  }
  html << "</div>";
}

} // namespace

namespace PostDrawing {

std::string key(BlogSession& session, long long postId, const std::string& basePath)
{
  // Made for every drawn post of every page: appended, without a stream.
  return std::to_string(reinterpret_cast<std::uintptr_t>(&session.connectionPool())) + "/post/" +
         std::to_string(postId) + '/' + Wt::WLocale::currentLocale().name() + '/' + basePath;
}

CommentDrawing draw(BlogSession& reader, long long postId, const std::string& basePath)
{
  CommentDrawing::Builder drawing;
  const Wt::Dbo::ptr<Post> post = reader.find<Post>().where("id = ?").bind(postId).resultValue();
  if (!post)
    return std::move(drawing).finish();
  const CommentThreads threads(reader, {post});
  const long long commentCount = threads.count(post);
  const std::string postPath = basePath + post->permalinkPath();
  const std::vector<std::string> parts = templateParts("blog-post");
  std::ostream& html = drawing.html();

  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i % 2 == 0) {
      html << parts[i];
      continue;
    }
    const std::string& name = parts[i];
    if (name == "anchor") {
      FormattedText::write(html, Wt::WString::fromUTF8(postPath), Wt::TextFormat::XHTML);
    } else if (name == "title") {
      FormattedText::write(html, post->title, Wt::TextFormat::Plain);
    } else if (name == "author") {
      // A post stored without an author (possible in databases of earlier versions) names none.
      if (post->author) {
        const Wt::WString& authorName = post->author->name;
        html << "<a";
        drawing.leaveInternalLink(basePath + "author/" + authorName.toUTF8());
        html << '>';
        FormattedText::write(html, authorName, Wt::TextFormat::Plain);
        html << "</a>";
      }
    } else if (name == "date") {
      FormattedText::write(html, post->date.toString("dddd, MMMM d, yyyy @ HH:mm"),
                           Wt::TextFormat::Plain);
    } else if (name == "comment-count") {
      html << "<span>";
      FormattedText::write(html, Wt::WString::fromUTF8(Post::commentCountText(commentCount)),
                           Wt::TextFormat::Plain);
      html << "</span>";
    } else if (name == "brief+body") {
      // Posts are written by administrators: their HTML is shown as written.
      html << "<div>" << post->briefHtml.toUTF8() << "</div><div id=\"" << postPath
           << "/more\"><div>" << post->bodyHtml.toUTF8() << "</div></div>";
    } else if (name == "comments") {
      if (const Wt::Dbo::ptr<Comment> root = threads.root(post))
        drawRoot(drawing, threads, root, commentCount);
    }
    // The post's own buttons (publish, edit, delete) are its author's, who gets widgets.
  }
  return std::move(drawing).finish();
}

} // namespace PostDrawing
