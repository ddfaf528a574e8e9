/*
 * Computes short texts in SQL that tell whether a post or a comment thread has changed, without
 * loading post or comment objects. The expression for a thread is used alone for one thread and as
 * a subquery in the statement for posts, whose rows come back as single strings and are split
 * again. The functions for posts share that statement and differ in its condition: one id, a list
 * of ids in slices, or the newest of a state.
 */
#include "DrawingStamps.h"

#include "KeySlices.h"

#include <Wt/Dbo/Query.h>

#include <utility>

namespace DrawingStamps {
namespace {

// The statement of the stamp of the comments of the post whose id the SQL expression `postId`
// names.
std::string threadExpression(const std::string& postId)
{
  // Comments 4 and 9 with versions 0 and 2, the first by an account at version 1 and the second
  // without an author, give "2:9:3"; no comments give "0:0:0". Without the inner coalesce a
  // comment without an author would drop out of the sum, because adding null gives null.
  return "select cast(count(c.\"id\") as text) || ':' || cast(coalesce(max(c.\"id\"), 0) as text)"
         " || ':' || cast(coalesce(sum(c.\"version\" + coalesce(u.\"version\", 0)), 0) as text)"
         " from \"comment\" c left join \"user\" u on u.\"id\" = c.\"author_id\""
         " where c.\"post_id\" = " +
         postId;
}

// Each post's id, its author's id and its stamp, between spaces, for the posts of the `where`
// condition on "p".
std::string postsSql(const std::string& where)
{
  // Post 7 at version 2 by author 3, whose account is at version 5, gives "7 3 2:3.5:" and the
  // thread's stamp; without an author it starts "7 -1 2:-:".
  return "select cast(p.\"id\" as text) || ' ' || coalesce(cast(p.\"author_id\" as text), '-1')"
         " || ' ' || cast(p.\"version\" as text) || ':' ||"
         " coalesce(cast(p.\"author_id\" as text) || '.' || cast(a.\"version\" as text), '-')"
         " || ':' || (" +
         threadExpression("p.\"id\"") +
         ") from \"post\" p left join \"user\" a on a.\"id\" = p.\"author_id\" where " + where;
}

// Splits a row of `postsSql`.
PostStamp splitRow(const std::string& row)
{
  const std::size_t first = row.find(' ');
  const std::size_t second = row.find(' ', first + 1);
  // The third part is taken whole, as the stamp holds no spaces.
  return {std::stoll(row.substr(0, first)), std::stoll(row.substr(first + 1, second - first - 1)),
          row.substr(second + 1)};
}

} // namespace

std::string ofThread(Wt::Dbo::Session& session, long long postId)
{
  return session.query<std::string>(threadExpression("?")).bind(postId).resultValue();
}

std::string ofPost(Wt::Dbo::Session& session, long long postId)
{
  const std::string row =
      session.query<std::string>(postsSql("p.\"id\" = ?")).bind(postId).resultValue();
  // Without a row there is nothing to split, and std::stoll would throw on the empty text.
  return row.empty() ? std::string() : splitRow(row).stamp;
}

std::unordered_map<long long, std::string> ofPosts(Wt::Dbo::Session& session,
                                                   const std::vector<long long>& postIds)
{
  std::unordered_map<long long, std::string> stamps;
  KeySlices::inSlices(postIds, [&](auto first, auto last) {
    const auto count = static_cast<std::size_t>(last - first);
    const std::size_t bound = KeySlices::placeholdersFor(count);
    Wt::Dbo::Query<std::string> query = session.query<std::string>(
        postsSql("p.\"id\" in (" + KeySlices::placeholders(bound) + ")"));
    for (auto key = first; key != last; ++key)
      query.bind(*key);
    // Five keys take 16 placeholders, so the last key is bound 12 times; repeats in an `in` list
    // add no rows.
    for (std::size_t i = count; i < bound; ++i)
      query.bind(*(last - 1));
    for (const std::string& row : query.rows()) {
      PostStamp post = splitRow(row);
      stamps.emplace(post.postId, std::move(post.stamp));
    }
  });
  return stamps;
}

std::vector<PostStamp> ofNewest(Wt::Dbo::Session& session, int state, int limit)
{
  std::vector<PostStamp> posts;
  // The condition ends the statement, so the order and limit can follow it here.
  for (const std::string& row :
       session
           .query<std::string>(
               postsSql("p.\"state\" = ? order by p.\"date\" desc limit " + std::to_string(limit)))
           .bind(state)
           .rows())
    posts.push_back(splitRow(row));
  return posts;
}

} // namespace DrawingStamps
