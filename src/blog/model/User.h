#ifndef BLOG_MODEL_USER_H
#define BLOG_MODEL_USER_H

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/WtSqlTraits.h>
#include <Wt/WDateTime.h>
#include <Wt/WString.h>

#include <string>

#include "Post.h"

class Comment;
class Token;

/// A blog account (table `user`). Holds at most one external (OAuth) identity.
class User {
public:
  enum Role { Regular = 0, Admin = 1 };

  Wt::WString name;
  std::string password;       // hash value
  std::string passwordMethod; // name of the hash function
  std::string passwordSalt;
  Role role = Regular;
  int failedLoginAttempts = 0;
  Wt::WDateTime lastLoginAttempt;
  std::string oauthId;
  std::string oauthProvider;
  Wt::Dbo::collection<Wt::Dbo::ptr<Comment>> comments;
  Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts;
  Wt::Dbo::collection<Wt::Dbo::ptr<Token>> tokens;

  /// The user's posts in `state`, newest first. Needs an active transaction to iterate.
  Wt::Dbo::collection<Wt::Dbo::ptr<Post>> postsInState(Post::State state) const;

  /// The user's `limit` newest published posts, newest first.
  Wt::Dbo::collection<Wt::Dbo::ptr<Post>> recentPublishedPosts(int limit) const;

  template <class Action> void persist(Action& a)
  {
    Wt::Dbo::field(a, name, "name");
    Wt::Dbo::field(a, password, "password");
    Wt::Dbo::field(a, passwordMethod, "password_method");
    Wt::Dbo::field(a, passwordSalt, "password_salt");
    Wt::Dbo::field(a, role, "role");
    Wt::Dbo::field(a, failedLoginAttempts, "failed_login_attempts");
    Wt::Dbo::field(a, lastLoginAttempt, "last_login_attempt");
    Wt::Dbo::field(a, oauthId, "oauth_id");
    Wt::Dbo::field(a, oauthProvider, "oauth_provider");
    Wt::Dbo::hasMany(a, comments, Wt::Dbo::ManyToOne, "author");
    Wt::Dbo::hasMany(a, posts, Wt::Dbo::ManyToOne, "author");
    Wt::Dbo::hasMany(a, tokens, Wt::Dbo::ManyToOne, "user");
  }
};

#include "Comment.h"
#include "Tag.h"
#include "Token.h"

#endif
