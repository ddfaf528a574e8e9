/*
 * Derives what pages need from a post: its hidden root comment, the text of its comment count, and
 * its path by date and title.
 */
#include "Post.h"

#include <locale>

Wt::Dbo::ptr<Comment> Post::threadRoot() const
{
  Wt::Dbo::Session* s = session();
  if (!s)
    return Wt::Dbo::ptr<Comment>();
  // A post added in this transaction gets its id from the flush.
  s->flush();
  return s->find<Comment>()
      .where("post_id = ?")
      .bind(id())
      .where("parent_id is null")
      .resultValue();
}

std::string Post::commentCountText() const
{
  // The collection includes the hidden root, so three stored comments read "2 comments".
  return commentCountText(static_cast<long long>(comments.size()) - 1);
}

std::string Post::commentCountText(long long count)
{
  if (count == 1)
    return "1 comment";
  return std::to_string(count) + " comments";
}

std::string Post::titleSlug() const
{
  std::string slug = title.narrow(std::locale());
  for (char& c : slug) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      c = '_';
  }
  return slug;
}

std::string Post::permalinkPath() const
{
  // The quotes keep letters of the slug from being read as date codes; the slug itself holds no
  // quote.
  return date.toString("yyyy/MM/dd/'" + titleSlug() + "'", true).toUTF8();
}
