#pragma once

#include <Wt/WContainerWidget.h>
#include <Wt/WSignal.h>

#include <functional>
#include <memory>

namespace Wt {

class WAnchor;
class WMenu;

/// When the contents of a menu item are put into the menu's stacked widget: at once, or the
/// first time the item is selected.
enum class ContentLoading { Lazy = 0, Eager = 1, NextLevel = 2 };

/// One entry of a `WMenu`: an `<li>` with a link showing the label, and optionally the
/// contents shown in the menu's stacked widget while the item is selected.
class WMenuItem : public WContainerWidget {
public:
  explicit WMenuItem(const WString& label, std::unique_ptr<WWidget> contents = nullptr,
                     ContentLoading policy = ContentLoading::Lazy);
  ~WMenuItem() override;

  void setText(const WString& label);
  const WString& text() const { return label_; }

  /// The internal-path component of this item below the menu's base path. By default the key
  /// of a `tr()` label, or the label text of a literal, in lower case with blanks as "-".
  void setPathComponent(const std::string& path);
  const std::string& pathComponent() const { return pathComponent_; }
  /// The item's internal path (base path + component); "" when the menu has no internal paths.
  std::string internalPath() const;

  WMenu* menu() const { return menu_; }
  bool isSelected() const;
  void select();

  /// The contents (null for items without).
  WWidget* contents() const { return contentsPtr_; }

  /// Emitted when the item becomes selected.
  Signal<WMenuItem*>& triggered() { return triggered_; }

  WAnchor* anchor() const { return anchor_; }

  void refresh() override;

protected:
  std::string tagName() const override;

private:
  friend class WMenu;

  WString label_;
  std::string pathComponent_;
  bool customPathComponent_ = false;
  std::unique_ptr<WWidget> contents_;  // until it is put into the stack
  WWidget* contentsPtr_ = nullptr;
  ContentLoading loading_;
  WMenu* menu_ = nullptr;
  WAnchor* anchor_ = nullptr;
  Signal<WMenuItem*> triggered_;
  Signals::connection clickConnection_;

  void setMenu(WMenu* menu);
  void updateLink();
  void setSelectedLook(bool selected);
  std::unique_ptr<WWidget> takeContents();
};

} // namespace Wt
