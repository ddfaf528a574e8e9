#ifndef BLOG_VIEW_BLOG_RIGHTS_H
#define BLOG_VIEW_BLOG_RIGHTS_H

#include <Wt/Dbo/ptr.h>

class BlogSession;
class Comment;
class Post;
class User;

/// Who may do what in the blog, for one viewer (a user, or nobody for a visitor):
/// - administrators manage users (the list, its search, the role switch), open the author
///   panel and write new posts;
/// - a stored post is published, retracted, edited, saved and deleted by its author only (the
///   administrator role gives no rights over other users' posts);
/// - a comment is edited by its author and by administrators, and deleted by its author and by
///   the author of its post; the root comment of a post and a deleted comment by nobody.
///
/// Views draw their controls from `ofViewer`; every handler asks `ofActingUser` again when it
/// runs, before it changes anything, so that a control kept in a page after a logout (or after
/// a role changed) does nothing. A plain value; the decisions read the objects they are given,
/// so call them inside a transaction of the session those objects belong to.
class BlogRights {
public:
  /// The rights of `viewer`; null stands for a visitor.
  explicit BlogRights(Wt::Dbo::ptr<User> viewer);

  /// The rights of the session's logged-in user as its loaded copy has them (for drawing).
  static BlogRights ofViewer(BlogSession& session);

  /// The rights of the session's logged-in user as stored at this moment: the account's row
  /// is read again, so a role changed meanwhile by another session counts, and an account
  /// that no longer exists has the rights of a visitor. For handlers, before they change
  /// anything.
  static BlogRights ofActingUser(BlogSession& session);

  /// The viewer, null for a visitor.
  const Wt::Dbo::ptr<User>& user() const { return user_; }

  bool mayManageUsers() const;
  bool mayWritePosts() const;
  bool mayChange(const Wt::Dbo::ptr<Post>& post) const;
  /// Whether the viewer may change a stored post of the account `authorId` (-1 for none).
  bool mayChangePostOf(long long authorId) const;
  bool mayEdit(const Wt::Dbo::ptr<Comment>& comment) const;
  bool mayDelete(const Wt::Dbo::ptr<Comment>& comment) const;

  /// What the decisions on a comment read of it, kept by drawings that outlive the objects.
  struct CommentFacts {
    long long authorId = -1;     // -1 for none
    long long postAuthorId = -1; // -1 for none
    bool isRoot = false;
    bool isDeleted = false;
  };
  /// The facts of the loaded `comment` (which must not be null).
  static CommentFacts factsOf(const Wt::Dbo::ptr<Comment>& comment);
  bool mayEdit(const CommentFacts& comment) const;
  bool mayDelete(const CommentFacts& comment) const;

private:
  Wt::Dbo::ptr<User> user_;

  bool isAdministrator() const;
};

#endif
