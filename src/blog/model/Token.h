#ifndef BLOG_MODEL_TOKEN_H
#define BLOG_MODEL_TOKEN_H

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/WtSqlTraits.h>
#include <Wt/WDateTime.h>

#include <string>

class User;

/// A remember-me authentication token of a user (table `token`): only the token's hash is
/// stored; the browser's cookie holds the token itself.
class Token : public Wt::Dbo::Dbo<Token> {
public:
  std::string value;     // hash of the token
  Wt::WDateTime expires; // when the token stops working
  // Null until the token is replaced; then the expiry it had, which every token replacing it
  // gets, while `expires` is cut to the short grace left for pages racing with the rotation.
  Wt::WDateTime originalExpires;
  Wt::Dbo::ptr<User> user;

  Token() = default;
  Token(const std::string& value, const Wt::WDateTime& expires);

  template <class Action> void persist(Action& a)
  {
    Wt::Dbo::field(a, value, "value");
    Wt::Dbo::field(a, expires, "expires");
    Wt::Dbo::field(a, originalExpires, "original_expires");
    Wt::Dbo::belongsTo(a, user, "user");
  }
};

#include "Post.h"

#endif
