#ifndef BLOG_VIEW_AUTHOR_PANEL_H
#define BLOG_VIEW_AUTHOR_PANEL_H

#include <Wt/Dbo/ptr.h>
#include <Wt/WTemplate.h>

#include <string>

class BlogSession;
class Post;
class User;

namespace Wt {
class WContainerWidget;
}

/// The author panel of the logged-in administrator (template "blog-author-panel"): his name,
/// the counts of his published posts and drafts, the button that opens the editor of a new
/// post, and his drafts in full form, newest first.
///
/// It stays current with every post change stored in its session (`postsChanged()`): the
/// counts are read again, a post that is no longer a draft (published or deleted) leaves the
/// drafts, and a post that became one elsewhere (retracted) joins them in its place; the other
/// views, editors among them, stay as they are.
///
/// The blog builds one for a login and drops it at the next login change. The session must
/// outlive it; database errors propagate as the toolkit's exceptions.
class AuthorPanel : public Wt::WTemplate {
public:
  /// Shows the panel of the user logged in now; posts link below `basePath`.
  AuthorPanel(BlogSession& session, const std::string& basePath);
  ~AuthorPanel() override;

  /// Adds the editor of a new post after the drafts, when the logged-in user may write posts
  /// at this moment (the post is stored only when the editor is saved).
  void newPost();

private:
  BlogSession& session_;
  std::string basePath_;
  Wt::WContainerWidget* drafts_ = nullptr;

  void rebuild();
  void followPosts();
  void bindCounts(const Wt::Dbo::ptr<User>& user);
};

#endif
