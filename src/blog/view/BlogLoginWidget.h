#ifndef BLOG_VIEW_BLOG_LOGIN_WIDGET_H
#define BLOG_VIEW_BLOG_LOGIN_WIDGET_H

#include <Wt/Auth/AuthWidget.h>

#include <string>

class BlogSession;

/// The blog's login form: the toolkit's authentication widget on the session's login, user
/// database and process-wide services, with the blog's template ("blog-login"), placeholders
/// on its two fields, and a plain "logout" text link in the logged-in view.
///
/// Inline, so that it flows in the status bar's text. Observes `session`, which must outlive
/// it. Used by its session's thread only.
class BlogLoginWidget : public Wt::Auth::AuthWidget {
public:
  /// The widget's own internal paths lie below `basePath` followed by "login".
  BlogLoginWidget(BlogSession& session, const std::string& basePath);
  ~BlogLoginWidget() override;

protected:
  void createLoginView() override;
  void createLoggedInView() override;

private:
  BlogSession& session_;
};

#endif
