#ifndef BLOG_MODEL_COMMENT_THREADS_H
#define BLOG_MODEL_COMMENT_THREADS_H

#include <Wt/Dbo/Session.h>
#include <Wt/Dbo/ptr.h>

#include <set>
#include <unordered_map>
#include <vector>

class Comment;
class Post;

/// The comments of some posts, read all at once and held as trees, so that a page that shows
/// those posts with their comments asks the database a few times, not once per comment: one
/// statement for the comments of up to a few hundred posts, one for the accounts that wrote
/// them or the posts (those not loaded yet).
///
/// Holds `ptr`s of the session it was read in, which must outlive it; used on that session's
/// thread. What was read is not refreshed: read the threads again after a change.
class CommentThreads {
public:
  /// How much is read.
  enum class Reading {
    /// Every comment, with its author: the whole trees.
    Everything,
    /// The root comments and how many comments each post has; `replies()` are then empty.
    /// For views that show the count and leave the replies to be drawn by others.
    RootsAndCounts,
  };

  /// Reads the comments of `posts` (posts not stored yet have none), as much as `reading`
  /// says, and loads their authors and the posts' authors. Needs an active transaction of
  /// `session`; database errors propagate as the toolkit's exceptions.
  CommentThreads(Wt::Dbo::Session& session, const std::vector<Wt::Dbo::ptr<Post>>& posts,
                 Reading reading = Reading::Everything);

  /// The root comment of `post`: null when it has none (or was not read). Throws
  /// `Wt::Dbo::NoUniqueResultException` when it has more than one, as `Post::threadRoot()`.
  Wt::Dbo::ptr<Comment> root(const Wt::Dbo::ptr<Post>& post) const;

  /// The direct replies to `comment`, oldest first (by date, then by id).
  const std::vector<Wt::Dbo::ptr<Comment>>& replies(const Wt::Dbo::ptr<Comment>& comment) const;

  /// How many comments `post` has, its root not counted (0 for a post that was not read).
  long long count(const Wt::Dbo::ptr<Post>& post) const;

private:
  struct Thread {
    std::vector<Wt::Dbo::ptr<Comment>> roots;
    long long comments = 0;
  };

  void readEverything(Wt::Dbo::Session& session, const std::vector<long long>& postIds,
                      std::set<long long>& authorIds);

  std::unordered_map<long long, Thread> threads_;                             // by post id
  std::unordered_map<long long, std::vector<Wt::Dbo::ptr<Comment>>> replies_; // by parent id
};

#endif
