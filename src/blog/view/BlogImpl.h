#ifndef BLOG_VIEW_BLOG_IMPL_H
#define BLOG_VIEW_BLOG_IMPL_H

#include "BlogSession.h"
#include "PostView.h"

#include <Wt/Dbo/collection.h>
#include <Wt/Dbo/ptr.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLink.h>
#include <Wt/WString.h>

#include <string>
#include <unordered_map>
#include <vector>

class AuthorPanel;
class BlogLoginWidget;
class BlogView;
class EditUser;
class EditUsers;
class Post;
class User;

namespace Wt {
class WStackedWidget;
class WTemplate;
} // namespace Wt

/// The inside of `BlogView`: owns the visitor's `BlogSession` and everything the blog shows.
/// Its children are the status bar, the panel (author panel, user list, role editor and the
/// warnings, one at a time) and the items of the current page, rebuilt on every internal path
/// change below the base path, on every `refresh()` and on every login change.
///
/// Every login change (login, logout, a remembered login) gives the session a new id and
/// drops what was made for the previous user: the panel's widgets go and the page is routed
/// again. The panel's actions check the logged-in user's rights when they run (`BlogRights`).
///
/// Lives in one application session and is used by its thread only; `pool` must outlive it.
class BlogImpl : public Wt::WContainerWidget {
public:
  BlogImpl(const std::string& basePath, Wt::Dbo::SqlConnectionPool& pool,
           const std::string& rssFeedUrl, BlogView* blogView);
  /// Destroys the widgets (which hold database pointers) before the session.
  ~BlogImpl() override;

  /// Shows the page of the application's current internal path again (the base class's
  /// refresh is not called: everything shown is rebuilt from the path).
  void refresh() override;

  /// Takes `basePath` as the blog's base path from now on; the status bar's archive link
  /// follows it (otherwise it would lead back into the previous language).
  void setBasePath(const std::string& basePath);

private:
  Wt::WLink archiveTarget() const;

  std::string basePath_;
  std::string rssFeedUrl_;
  BlogSession session_;
  BlogLoginWidget* loginWidget_ = nullptr;
  Wt::WStackedWidget* panel_ = nullptr;
  AuthorPanel* authorPanel_ = nullptr;
  EditUsers* userListEditor_ = nullptr;
  EditUser* userEditor_ = nullptr;
  Wt::WTemplate* mustLoginWarning_ = nullptr;
  Wt::WTemplate* mustBeAdministratorWarning_ = nullptr;
  Wt::WTemplate* invalidUserWarning_ = nullptr;
  Wt::WTemplate* statusBar_ = nullptr;
  Wt::WContainerWidget* items_ = nullptr;
  BlogView* view_; // the owner, told which post the page shows

  void handlePathChange();
  void onUserChanged();
  void showLoggedIn();
  void showLoggedOut();
  void clearPanel();
  void showAuthorPanel();
  void showUserList();
  void editUser(const std::string& idText);
  void showNewestPosts();
  void showPosts(const Wt::Dbo::collection<Wt::Dbo::ptr<Post>>& posts,
                 Wt::WContainerWidget* parent);
  // Shows `shown`: drawn those with a stamp in `stamps`, the others as widgets.
  void showPosts(const std::vector<Wt::Dbo::ptr<Post>>& shown,
                 std::unordered_map<long long, std::string> stamps, Wt::WContainerWidget* parent);
  void showPost(const Wt::Dbo::ptr<Post>& post, PostView::RenderType mode,
                Wt::WContainerWidget* parent);
  void showNotFound(const Wt::WString& message);
  Wt::Dbo::ptr<User> findUser(const std::string& name);
  void showArchive(Wt::WContainerWidget* parent);
  void showPostsByDateTopic(const std::string& path, Wt::WContainerWidget* parent);
  void showPanelWarning(Wt::WTemplate*& warning, const char* key);
};

#endif
