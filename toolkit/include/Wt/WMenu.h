#pragma once

#include <Wt/WContainerWidget.h>
#include <Wt/WMenuItem.h>
#include <Wt/WSignal.h>

#include <memory>
#include <string>
#include <vector>

namespace Wt {

class WStackedWidget;

/// A menu (`<ul class="nav">` of `<li><a>`) whose selection chooses the shown page of a
/// `WStackedWidget`. With internal paths enabled, every item links to base path + its path
/// component, and the selection follows the application's internal path.
///
/// The menu does not own the stack; items own their contents until they are put into it.
class WMenu : public WContainerWidget {
public:
  /// A menu over `contentsStack` (may be null for a menu without contents).
  explicit WMenu(WStackedWidget* contentsStack = nullptr);
  ~WMenu() override;

  /// Adds an item with label `label` (typically `WString::tr(key)`) and its contents.
  WMenuItem* addItem(const WString& label, std::unique_ptr<WWidget> contents = nullptr,
                     ContentLoading policy = ContentLoading::Lazy);
  WMenuItem* addItem(std::unique_ptr<WMenuItem> item);

  int count() const { return static_cast<int>(items_.size()); }
  WMenuItem* itemAt(int index) const;
  const std::vector<WMenuItem*>& items() const { return items_; }

  void select(int index);
  void select(WMenuItem* item);
  int currentIndex() const { return current_; }
  WMenuItem* currentItem() const { return itemAt(current_); }

  /// Items link to `basePath` + component, and the menu follows the internal path.
  void setInternalPathEnabled(const std::string& basePath = "");
  bool internalPathEnabled() const { return internalPathEnabled_; }
  /// Changes the base path (items' links change; the selection follows the current path).
  void setInternalBasePath(const std::string& basePath);
  const std::string& internalBasePath() const { return basePath_; }

  WStackedWidget* contentsStack() const { return stack_; }

  /// Emitted when an item becomes selected.
  Signal<WMenuItem*>& itemSelected() { return itemSelected_; }

protected:
  std::string tagName() const override { return "ul"; }
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  friend class WMenuItem;

  WStackedWidget* stack_;
  std::vector<WMenuItem*> items_;
  int current_ = -1;
  bool internalPathEnabled_ = false;
  std::string basePath_;
  Signal<WMenuItem*> itemSelected_;

  void selectByInternalPath(const std::string& path);
  void itemClicked(WMenuItem* item);
  void selectIndex(int index, bool changePath);
};

} // namespace Wt
