#pragma once

#include "Lang.h"
#include "SitePages.h"

#include <Wt/WApplication.h>

#include <memory>
#include <vector>

class BlogView;
class SimpleChatServer;

namespace Wt {
namespace Dbo {
class SqlConnectionPool;
}
class WEnvironment;
class WMenu;
class WStackedWidget;
class WTemplate;
class WWidget;
} // namespace Wt

/// The site application: one per browser session at the root entry point. Loads the site's
/// bundle, style sheets, theme and scripts, builds the home page with its menu, and keeps the
/// language in step with the internal path ("/th/..." is Thai, everything else English).
///
/// Owned by the toolkit (its session); owns its widget tree. The pool and the chat server are
/// shared by all sessions and must outlive every `Home`.
class Home : public Wt::WApplication {
public:
  Home(const Wt::WEnvironment& env, Wt::Dbo::SqlConnectionPool& pool, SimpleChatServer& chatServer);
  /// The site without the blog's database and the chat (the chat login then passes names only
  /// when they are not empty).
  explicit Home(const Wt::WEnvironment& env);
  ~Home() override;

  /// Tells the embedded chat which name to use: `name`, or a free guest name when it is empty.
  void loginChat(const Wt::WString& name);

  /// Shows the site in the language at `index` of the language table (nothing before the home
  /// page exists).
  void setLanguage(int index);
  /// Chooses the language from the first segment of the internal path.
  void setLanguageFromPath();
  /// Builds the home page unless it exists.
  void ensureHomePage();

  /// Names the page after what the internal path shows (title, in the current language) and
  /// shows the page-not-found view where no page lives.
  void updatePage();

  const std::vector<Lang>& languages() const { return languages_; }
  int language() const { return language_; }
  Wt::WMenu* mainMenu() const { return mainMenu_; }
  Wt::WTemplate* homePage() const { return homePage_; }

private:
  Wt::WMenu* mainMenu_ = nullptr;
  int language_ = 0;
  Wt::Dbo::SqlConnectionPool* connectionPool_;  // shared, not owned; null without the blog
  Wt::WTemplate* homePage_ = nullptr;
  std::vector<Lang> languages_;
  SimpleChatServer* chatServer_;  // shared, not owned; null without the chat
  Wt::WStackedWidget* pages_ = nullptr;
  Wt::WWidget* notFound_ = nullptr;

  void init();
  void describeFirstPage();
  void nameAfter(const SiteAddress& address, const BlogView* blog);
  void createHome();
  std::unique_ptr<Wt::WWidget> createBlogPage();
  static std::unique_ptr<Wt::WWidget> createExpertisePage();
  static std::unique_ptr<Wt::WWidget> createContactPage();
};

/// The factory registered at the root entry point (the site without blog database and chat).
std::unique_ptr<Wt::WApplication> createHomeApplication(const Wt::WEnvironment& env);
