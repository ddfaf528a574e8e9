#ifndef BLOG_MODEL_DRAWING_STAMPS_H
#define BLOG_MODEL_DRAWING_STAMPS_H

#include <Wt/Dbo/Session.h>

#include <string>
#include <unordered_map>
#include <vector>

/// What the drawings of posts and comment threads (HTML kept for all viewers) are made from,
/// as stored now, in a short text that moves with every change that shows: a comment added,
/// edited or deleted, an account that wrote one renamed, the post edited, published or
/// retracted, its author's account changed. Rows get new versions on every change and
/// comments are never removed while their post exists, so counts, the largest id and the sum
/// of versions tell every state apart.
///
/// Read inside a transaction of `session`, the one a drawing found or made under the stamp is
/// written in; database errors propagate as the toolkit's exceptions.
namespace DrawingStamps {

/// The stamp of the comments of the post `postId` and of their authors' accounts.
std::string ofThread(Wt::Dbo::Session& session, long long postId);

/// The stamp of the post `postId`: its row, its author's account and its thread. Empty when
/// there is no such post.
std::string ofPost(Wt::Dbo::Session& session, long long postId);

/// The stamps of the posts `postIds` (as `ofPost`), in one statement for up to a few hundred
/// posts; posts that do not exist are missing.
std::unordered_map<long long, std::string> ofPosts(Wt::Dbo::Session& session,
                                                   const std::vector<long long>& postIds);

/// A post as a page of drawn posts needs it before anything else is read.
struct PostStamp {
  long long postId;
  long long authorId; // -1 for none
  std::string stamp;  // as `ofPost`
};

/// The `limit` newest posts in the state `state` (a `Post::State`), newest first, with their
/// stamps: one statement for a page of them.
std::vector<PostStamp> ofNewest(Wt::Dbo::Session& session, int state, int limit);

} // namespace DrawingStamps

#endif
