#ifndef BLOG_VIEW_BLOG_VIEW_H
#define BLOG_VIEW_BLOG_VIEW_H

#include <Wt/WCompositeWidget.h>
#include <Wt/WSignal.h>
#include <Wt/WString.h>

#include <string>

class BlogImpl;

namespace Wt::Dbo {
class SqlConnectionPool;
}

/// The blog as one widget: a login status bar, a panel for authors and administrators, and
/// the page that the application's internal path names below the blog's base path (the
/// front page, an author's posts, the archive, a period, a single post, or a user's role
/// editor). Paths outside the base path leave the blog as it is.
///
/// Owns the visitor's database session (on `pool`, which must outlive the view). Must be
/// constructed while an application runs; it adds the "blog" message bundle from the
/// application root and the blog's style sheets. Used by the session's thread only.
class BlogView : public Wt::WCompositeWidget {
public:
  /// `basePath` ends in "/" (e.g. "/blog/"); `rssFeedUrl` is shown in the status bar.
  BlogView(const std::string& basePath, Wt::Dbo::SqlConnectionPool& pool,
           const std::string& rssFeedUrl);
  ~BlogView() override;

  /// Moves the blog to another base path (a change of the site's language) and shows the page
  /// of the current internal path again. Links made before keep their paths.
  void setInternalBasePath(const std::string& basePath);

  /// Emitted after every login change with the logged-in user's name, or an empty string.
  Wt::Signal<Wt::WString>& userChanged() { return userChanged_; }

  /// The title of the one post the blog shows on its own (a permanent link), or an empty
  /// string when it shows anything else; the page names itself after it.
  const Wt::WString& shownPostTitle() const { return shownPostTitle_; }
  /// Emitted after every routing of a path below the base path, with `shownPostTitle()`.
  Wt::Signal<Wt::WString>& shownPostChanged() { return shownPostChanged_; }

private:
  friend class BlogImpl;
  Wt::Signal<Wt::WString> userChanged_;
  Wt::WString shownPostTitle_;
  Wt::Signal<Wt::WString> shownPostChanged_;
  BlogImpl* impl_;
};

#endif
