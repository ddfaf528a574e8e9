/*
 * Answers permission questions for one user, where a null user is refused everything. Decisions on
 * comments go through `CommentFacts`, so a loaded comment and a kept drawing are judged by the
 * same rules.
 */
#include "BlogRights.h"

#include "BlogSession.h"
#include "Comment.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>

#include <utility>

BlogRights::BlogRights(Wt::Dbo::ptr<User> viewer) : user_(std::move(viewer)) {}

BlogRights BlogRights::ofViewer(BlogSession& session)
{
  return BlogRights(session.currentUser());
}

BlogRights BlogRights::ofActingUser(BlogSession& session)
{
  Wt::Dbo::Transaction transaction(session);
  Wt::Dbo::ptr<User> user = session.currentUser();
  // A copy with unflushed changes of this session is newer than the row; keep it.
  if (user && !user.isDirty()) {
    // Rereading discards the loaded copy, and the query by id then fetches the row afresh. It
    // yields null when the row is gone, which leaves the rights of a visitor.
    const long long id = user.id();
    user.reread();
    user = session.find<User>().where("id = ?").bind(id).resultValue();
  }
  transaction.commit();
  return BlogRights(std::move(user));
}

bool BlogRights::isAdministrator() const
{
  return user_ && user_->role == User::Admin;
}

bool BlogRights::mayManageUsers() const
{
  return isAdministrator();
}

bool BlogRights::mayWritePosts() const
{
  return isAdministrator();
}

bool BlogRights::mayChange(const Wt::Dbo::ptr<Post>& post) const
{
  // Compares database pointers, so the post and the user must come from the same session.
  return user_ && post && post->author == user_;
}

bool BlogRights::mayChangePostOf(long long authorId) const
{
  // An id of -1 means no stored account; without this test a post lacking an author would match a
  // user not yet stored.
  return user_ && authorId != -1 && authorId == user_.id();
}

BlogRights::CommentFacts BlogRights::factsOf(const Wt::Dbo::ptr<Comment>& comment)
{
  CommentFacts facts;
  facts.authorId = comment->author.id();
  // The post may be null and must be tested before it is dereferenced, whereas asking a null
  // author for its id gives -1.
  facts.postAuthorId = comment->post ? comment->post->author.id() : -1;
  facts.isRoot = !comment->parent;
  facts.isDeleted = comment->isDeleted();
  return facts;
}

bool BlogRights::mayEdit(const Wt::Dbo::ptr<Comment>& comment) const
{
  return comment && mayEdit(factsOf(comment));
}

bool BlogRights::mayDelete(const Wt::Dbo::ptr<Comment>& comment) const
{
  return comment && mayDelete(factsOf(comment));
}

bool BlogRights::mayEdit(const CommentFacts& comment) const
{
  if (!user_ || comment.isRoot || comment.isDeleted)
    return false;
  return comment.authorId == user_.id() || isAdministrator();
}

bool BlogRights::mayDelete(const CommentFacts& comment) const
{
  if (!user_ || comment.isRoot || comment.isDeleted)
    return false;
  // The administrator role is not consulted here, unlike in `mayEdit`.
  return comment.authorId == user_.id() || comment.postAuthorId == user_.id();
}
