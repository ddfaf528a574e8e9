/*
 * Reads the comments of several posts in slices of post ids and sorts them into maps, from which
 * the accessors answer without touching the database. The constructor collects the ids of stored
 * posts, reads either the whole trees or just roots and counts, and finally loads the authors that
 * were not in memory yet. Replies are filed under their parent's id and roots under their post's
 * id, so a tree is walked by starting at `root` and calling `replies` on each comment.
 */
#include "CommentThreads.h"

#include "Comment.h"
#include "KeySlices.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Exception.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using KeySlices::inSlices;
using KeySlices::placeholders;
using KeySlices::placeholdersFor;

// The rows of C whose `column` holds one of the keys from `first` to `last` (not empty).
template <class C, class Iterator>
Wt::Dbo::collection<Wt::Dbo::ptr<C>>
rowsWithKeys(Wt::Dbo::Session& session, const char* column, Iterator first, Iterator last,
             const char* order = nullptr, const char* condition = nullptr)
{
  const auto count = static_cast<std::size_t>(last - first);
  const std::size_t bound = placeholdersFor(count);
  Wt::Dbo::Query<Wt::Dbo::ptr<C>> query =
      session.find<C>().where(std::string(column) + " in (" + placeholders(bound) + ")");
  // Only the keys are bound below, so `condition` must not contain placeholders.
  if (condition)
    query.where(condition);
  for (Iterator key = first; key != last; ++key)
    query.bind(*key);
  // Each placeholder needs a value, and repeating the last key adds no rows to the result. With
  // three keys and four placeholders, the third key is bound twice.
  for (std::size_t i = count; i < bound; ++i)
    query.bind(*(last - 1));
  if (order)
    query.orderBy(order);
  return query.resultList();
}

} // namespace

CommentThreads::CommentThreads(Wt::Dbo::Session& session,
                               const std::vector<Wt::Dbo::ptr<Post>>& posts, Reading reading)
{
  std::vector<long long> postIds;
  std::set<long long> authorIds;
  for (const Wt::Dbo::ptr<Post>& post : posts) {
    // A post that is not stored has no id to search by; `root` then gives null for it and `count`
    // gives 0.
    if (post.isTransient())
      continue;
    postIds.push_back(post.id());
    threads_[post.id()];
    // Asking for the id does not load the account, and the set keeps an author of several posts or
    // comments from being requested repeatedly.
    if (post->author && !post->author.isLoaded())
      authorIds.insert(post->author.id());
  }

  if (reading == Reading::RootsAndCounts) {
    inSlices(postIds, [&](auto first, auto last) {
      for (const Wt::Dbo::ptr<Comment>& root :
           rowsWithKeys<Comment>(session, "post_id", first, last, "date, id", "parent_id is null"))
        threads_[root->post.id()].roots.push_back(root);
    });
    for (const long long postId : postIds)
      threads_[postId].comments = session.query<long long>("select count(1) from comment")
                                      .where("post_id = ?")
                                      .where("parent_id is not null")
                                      .bind(postId)
                                      .resultValue();
  } else {
    readEverything(session, postIds, authorIds);
  }

  // Loaded once here, the accounts are found in the session by every comment that names them.
  const std::vector<long long> authors(authorIds.begin(), authorIds.end());
  // Stepping through the results is what fills the account objects that the posts and comments
  // already point to, so the loop body has nothing to do.
  inSlices(authors, [&](auto first, auto last) {
    for (const Wt::Dbo::ptr<User>& author : rowsWithKeys<User>(session, "id", first, last))
      (void)author;
  });
}

void CommentThreads::readEverything(Wt::Dbo::Session& session,
                                    const std::vector<long long>& postIds,
                                    std::set<long long>& authorIds)
{
  inSlices(postIds, [&](auto first, auto last) {
    for (const Wt::Dbo::ptr<Comment>& comment :
         rowsWithKeys<Comment>(session, "post_id", first, last, "date, id")) {
      if (comment->parent) {
        // The entry is created on first use, so a reply may arrive before its parent. Rows come
        // ordered by date and id, and appending keeps that order within each list.
        replies_[comment->parent.id()].push_back(comment);
        ++threads_[comment->post.id()].comments;
      } else {
        threads_[comment->post.id()].roots.push_back(comment);
      }
      if (comment->author && !comment->author.isLoaded())
        authorIds.insert(comment->author.id());
    }
  });
}

Wt::Dbo::ptr<Comment> CommentThreads::root(const Wt::Dbo::ptr<Post>& post) const
{
  const auto thread = threads_.find(post.id());
  if (thread == threads_.end() || thread->second.roots.empty())
    return Wt::Dbo::ptr<Comment>();
  if (thread->second.roots.size() > 1)
    throw Wt::Dbo::NoUniqueResultException();
  return thread->second.roots.front();
}

const std::vector<Wt::Dbo::ptr<Comment>>&
CommentThreads::replies(const Wt::Dbo::ptr<Comment>& comment) const
{
  // Shared by comments without replies, so that the returned reference stays valid after the call.
  static const std::vector<Wt::Dbo::ptr<Comment>> none;
  const auto found = replies_.find(comment.id());
  return found == replies_.end() ? none : found->second;
}

long long CommentThreads::count(const Wt::Dbo::ptr<Post>& post) const
{
  const auto thread = threads_.find(post.id());
  return thread == threads_.end() ? 0 : thread->second.comments;
}
