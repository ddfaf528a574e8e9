#ifndef BLOG_MODEL_POST_H
#define BLOG_MODEL_POST_H

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/WtSqlTraits.h>
#include <Wt/WDateTime.h>
#include <Wt/WString.h>

#include <string>

class Comment;
class Tag;
class User;

/// A blog post (table `post`). Every stored post owns one hidden root comment; its visible
/// comments hang below that root.
class Post : public Wt::Dbo::Dbo<Post> {
public:
  enum State { Unpublished = 0, Published = 1 };

  State state = Unpublished;
  Wt::WDateTime date;
  Wt::WString title;
  Wt::WString briefSrc;
  Wt::WString briefHtml;
  Wt::WString bodySrc;
  Wt::WString bodyHtml;
  Wt::Dbo::ptr<User> author;
  Wt::Dbo::collection<Wt::Dbo::ptr<Comment>> comments; // the root comment included
  Wt::Dbo::collection<Wt::Dbo::ptr<Tag>> tags;

  /// The root comment of the post; null when the post is in no session (never added) or
  /// has no root. Throws `Wt::Dbo::NoUniqueResultException` for more than one root. Needs
  /// an active transaction when the post is in a session.
  Wt::Dbo::ptr<Comment> threadRoot() const;

  /// "1 comment", or the number followed by " comments", not counting the root comment.
  std::string commentCountText() const;
  /// The same text for `count` comments (the root not counted).
  static std::string commentCountText(long long count);

  /// The title narrowed to single bytes, with each ASCII letter or digit in lower case and
  /// every other byte replaced by '_'; as many bytes as the narrowed title.
  std::string titleSlug() const;

  /// "yyyy/MM/dd/" of the post's date followed by `titleSlug()`: the post's path below the
  /// blog's base path.
  std::string permalinkPath() const;

  template <class Action> void persist(Action& a)
  {
    Wt::Dbo::field(a, state, "state");
    Wt::Dbo::field(a, date, "date");
    Wt::Dbo::field(a, title, "title");
    Wt::Dbo::field(a, briefSrc, "brief_src");
    Wt::Dbo::field(a, briefHtml, "brief_html");
    Wt::Dbo::field(a, bodySrc, "body_src");
    Wt::Dbo::field(a, bodyHtml, "body_html");
    Wt::Dbo::belongsTo(a, author, "author");
    Wt::Dbo::hasMany(a, comments, Wt::Dbo::ManyToOne, "post");
    Wt::Dbo::hasMany(a, tags, Wt::Dbo::ManyToMany, "post_tag");
  }
};

// Using a ptr to one blog class instantiates the mapping of the classes it refers to, so the
// model is always declared as a whole.
#include "Comment.h"
#include "Tag.h"
#include "Token.h"
#include "User.h"

#endif
