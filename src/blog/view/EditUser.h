#ifndef BLOG_VIEW_EDIT_USER_H
#define BLOG_VIEW_EDIT_USER_H

#include <Wt/Dbo/ptr.h>
#include <Wt/WTemplate.h>

class BlogSession;
class User;

namespace Wt {
class WPushButton;
}

/// Shows one user and switches that user's role between regular user and administrator; the
/// new role is stored at once. The blog shows it to administrators only, and the switch does
/// nothing unless the logged-in user is an administrator when it is clicked.
///
/// The session must outlive the widget.
class EditUser : public Wt::WTemplate {
public:
  explicit EditUser(BlogSession& session);
  ~EditUser() override;

  /// Shows `user` (call inside a transaction).
  void switchUser(Wt::Dbo::ptr<User> user);

private:
  BlogSession& session_;
  Wt::Dbo::ptr<User> user_;
  Wt::WPushButton* roleButton_;

  void bindTemplate();
  void switchRole();
};

#endif
