#ifndef BLOG_MODEL_TAG_H
#define BLOG_MODEL_TAG_H

#include <Wt/Dbo/Dbo.h>

#include <string>

class Post;

/// A tag of posts (table `tag`, joined to `post` through `post_tag`). Part of the schema only.
class Tag {
public:
  std::string name;
  Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts;

  template <class Action> void persist(Action& a)
  {
    Wt::Dbo::field(a, name, "name");
    Wt::Dbo::hasMany(a, posts, Wt::Dbo::ManyToMany, "post_tag");
  }
};

#include "Post.h"

#endif
