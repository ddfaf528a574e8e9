#pragma once

#include <Wt/WLayout.h>

#include <memory>
#include <string>
#include <vector>

namespace Wt {

/// Lays out items in a row or a column (CSS flexbox): each item gets its stretch factor
/// (0: its natural size; n > 0: a share of the free space) and alignment; nested layouts
/// become nested flex boxes.
class WBoxLayout : public WLayout {
public:
  enum class Direction { LeftToRight, RightToLeft, TopToBottom, BottomToTop };

  explicit WBoxLayout(Direction direction);
  ~WBoxLayout() override;

  template <class W>
  W* addWidget(std::unique_ptr<W> widget, int stretch = 0, WFlags<AlignmentFlag> alignment = None)
  {
    W* result = widget.get();
    addItem(std::move(widget), nullptr, stretch, alignment);
    return result;
  }
  template <class L>
  L* addLayout(std::unique_ptr<L> layout, int stretch = 0, WFlags<AlignmentFlag> alignment = None)
  {
    L* result = layout.get();
    addItem(nullptr, std::move(layout), stretch, alignment);
    return result;
  }
  /// Adds an empty item that takes `stretch` of the free space.
  void addStretch(int stretch = 0);
  /// Adds fixed space.
  void addSpacing(const WLength& size);

  /// Space between items, in pixels (6 by default).
  void setSpacing(int spacing);
  int spacing() const { return spacing_; }
  void setStretchFactor(WWidget* widget, int stretch);

  /// Lets the user drag the border after item `index` to resize it (a handle is drawn).
  void setResizable(int index, bool enabled = true, const WLength& initialSize = WLength::Auto);
  bool isResizable(int index) const;

  int count() const { return static_cast<int>(items_.size()); }

  std::unique_ptr<WWidget> removeWidget(WWidget* widget) override;
  void forEachWidget(const std::function<void(WWidget&)>& f) const override;
  std::string containerStyle() const override;
  void writeItems(detail::RenderContext& context, std::ostream& out) override;

private:
  struct Item {
    std::unique_ptr<WWidget> widget;
    std::unique_ptr<WLayout> layout;
    int stretch;
    WFlags<AlignmentFlag> alignment;
    std::string spacer;  // CSS of a spacer item
    bool resizable = false;
    WLength initialSize;
  };

  Direction direction_;
  int spacing_ = 6;
  std::vector<Item> items_;

  void addItem(std::unique_ptr<WWidget> widget, std::unique_ptr<WLayout> layout, int stretch,
               WFlags<AlignmentFlag> alignment);
  bool horizontal() const;
  std::string itemStyle(const Item& item) const;
  void parentChanged() override;
};

} // namespace Wt
