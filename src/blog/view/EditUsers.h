#ifndef BLOG_VIEW_EDIT_USERS_H
#define BLOG_VIEW_EDIT_USERS_H

#include <Wt/WTemplate.h>

#include <string>

class BlogSession;

namespace Wt {
class WLineEdit;
}

/// The administrators' list of user names, filtered by a search text (every name that
/// contains it; "%" and "_" act as the database's LIKE wildcards). Clicking a name sets the
/// internal path to the base path followed by "edituser/" and the user's id, which the blog
/// routes to the role editor after checking the viewer's rights. The search runs on the
/// button and on Enter in the search field; the list stays empty unless the logged-in user is
/// an administrator at that moment.
///
/// The session must outlive the widget.
class EditUsers : public Wt::WTemplate {
public:
  EditUsers(BlogSession& session, const std::string& basePath);
  ~EditUsers() override;

  /// Rebuilds the list for the current search text (empty for anybody but an administrator).
  void limitList();

private:
  BlogSession& session_;
  std::string basePath_;
  Wt::WLineEdit* limitEdit_;

  void onUserClicked(long long id);
};

#endif
