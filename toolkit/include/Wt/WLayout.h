#pragma once

#include <Wt/WGlobal.h>
#include <Wt/WLength.h>

#include <functional>
#include <memory>
#include <vector>

namespace Wt {

class WWidget;

namespace detail {
class RenderContext;
}

/// Places the widgets of a container. The layout is owned by its container (or by the layout
/// it is nested in) and owns the widgets added to it.
class WLayout {
public:
  virtual ~WLayout();

  WLayout(const WLayout&) = delete;
  WLayout& operator=(const WLayout&) = delete;

  /// Space between the container's edge and the items, in pixels (9 each by default).
  void setContentsMargins(int left, int top, int right, int bottom);
  /// Accepted for compatibility: the toolkit lays out with CSS flexbox either way.
  void setPreferredImplementation(LayoutImplementation implementation) { implementation_ = implementation; }

  /// Takes `widget` out of the layout (null when not in it).
  virtual std::unique_ptr<WWidget> removeWidget(WWidget* widget) = 0;

  /// The widgets of the layout and of nested layouts, in order.
  std::vector<WWidget*> widgets() const;
  /// Calls `f` on each of `widgets()` in order, without collecting them (an update walks the
  /// layouts of a page for every push).
  virtual void forEachWidget(const std::function<void(WWidget&)>& f) const = 0;

  /// Toolkit-internal: the container the layout (or its outermost layout) belongs to.
  void setParentWidget(WWidget* parent);
  WWidget* parentWidget() const { return parent_; }

  /// Toolkit-internal: writes the items (the container writes its own element around them);
  /// returns the CSS of the flex container.
  virtual std::string containerStyle() const = 0;
  virtual void writeItems(detail::RenderContext& context, std::ostream& out) = 0;

protected:
  WLayout() = default;

  /// Marks the container for rendering again.
  void update();

  int margins_[4] = {9, 9, 9, 9};  // left, top, right, bottom
  LayoutImplementation implementation_ = LayoutImplementation::Flex;

private:
  WWidget* parent_ = nullptr;
  virtual void parentChanged() {}
};

} // namespace Wt
