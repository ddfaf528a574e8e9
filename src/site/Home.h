#pragma once

#include "Lang.h"

#include <Wt/WApplication.h>

#include <memory>
#include <vector>

namespace Wt {
class WEnvironment;
class WMenu;
class WTemplate;
class WWidget;
} // namespace Wt

/// The site application: one per browser session at the root entry point. Loads the site's
/// bundle, style sheets, theme and scripts, builds the home page with its menu, and keeps the
/// language in step with the internal path ("/th/..." is Thai, everything else English).
///
/// Owned by the toolkit (its session); owns its widget tree.
class Home : public Wt::WApplication {
public:
  explicit Home(const Wt::WEnvironment& env);
  ~Home() override;

  /// Shows the site in the language at `index` of the language table (nothing before the home
  /// page exists).
  void setLanguage(int index);
  /// Chooses the language from the first segment of the internal path.
  void setLanguageFromPath();
  /// Builds the home page unless it exists.
  void ensureHomePage();

  const std::vector<Lang>& languages() const { return languages_; }
  int language() const { return language_; }
  Wt::WMenu* mainMenu() const { return mainMenu_; }
  Wt::WTemplate* homePage() const { return homePage_; }

private:
  Wt::WMenu* mainMenu_ = nullptr;
  int language_ = 0;
  Wt::WTemplate* homePage_ = nullptr;
  std::vector<Lang> languages_;

  void createHome();
  std::unique_ptr<Wt::WWidget> createBlogPage();
  static std::unique_ptr<Wt::WWidget> createExpertisePage();
  static std::unique_ptr<Wt::WWidget> createContactPage();
};

/// The factory registered at the root entry point.
std::unique_ptr<Wt::WApplication> createHomeApplication(const Wt::WEnvironment& env);
