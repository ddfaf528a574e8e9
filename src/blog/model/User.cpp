/*
 * Queries a user's posts by state, newest first, starting from the relation so that other users'
 * posts stay out.
 */
#include "User.h"

Wt::Dbo::collection<Wt::Dbo::ptr<Post>> User::postsInState(Post::State state) const
{
  return posts.find().where("state = ?").bind(state).orderBy("date desc").resultList();
}

Wt::Dbo::collection<Wt::Dbo::ptr<Post>> User::recentPublishedPosts(int limit) const
{
  return posts.find()
      .where("state = ?")
      .bind(Post::Published)
      .orderBy("date desc")
      .limit(limit)
      .resultList();
}
