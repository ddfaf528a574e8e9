#ifndef BLOG_MODEL_COMMENT_H
#define BLOG_MODEL_COMMENT_H

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/WtSqlTraits.h>
#include <Wt/WDateTime.h>
#include <Wt/WString.h>

class Post;
class User;

/// A comment on a post (table `comment`): a node of the post's comment tree. The root comment
/// of a post has no parent, no author and no text.
class Comment {
public:
  Wt::WDateTime date;
  Wt::WString textSource; // as typed
  Wt::WString textHtml;   // as shown
  Wt::Dbo::ptr<Post> post;
  Wt::Dbo::ptr<User> author;
  Wt::Dbo::ptr<Comment> parent;
  Wt::Dbo::collection<Wt::Dbo::ptr<Comment>> children; // the direct replies

  /// Stores the typed text and its HTML: escaped, line breaks as "<br />", code spans
  /// (opening and closing code tags) as preformatted blocks that absorb the line breaks
  /// around their tags, and each blank line as a vertical-space division.
  void updateText(const Wt::WString& text);

  /// Replaces the HTML by the localized "comment-deleted" text of the current locale.
  void markDeleted();

  /// Whether `markDeleted()` replaced the HTML: it carries the element of class
  /// "comment-deleted" that the message of every language wraps its text in. Typed text can
  /// never produce that markup, because `updateText` escapes it.
  bool isDeleted() const;

  template <class Action> void persist(Action& a)
  {
    Wt::Dbo::field(a, date, "date");
    Wt::Dbo::field(a, textSource, "text_source");
    Wt::Dbo::field(a, textHtml, "text_html");
    Wt::Dbo::belongsTo(a, post, "post", Wt::Dbo::OnDeleteCascade);
    Wt::Dbo::belongsTo(a, author, "author");
    Wt::Dbo::belongsTo(a, parent, "parent", Wt::Dbo::OnDeleteCascade);
    Wt::Dbo::hasMany(a, children, Wt::Dbo::ManyToOne, "parent");
  }
};

#include "Post.h"

#endif
