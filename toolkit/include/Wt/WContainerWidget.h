#pragma once

#include <Wt/WInteractWidget.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Wt {

class WLayout;

/// A `div` (or, when inline, a `span`) that holds other widgets in order, or a layout.
///
/// Ownership: the container owns its children (and its layout with the layout's widgets).
/// `removeWidget` hands a child back to the caller.
class WContainerWidget : public WInteractWidget {
public:
  WContainerWidget();
  ~WContainerWidget() override;

  /// Appends `widget` and returns it (null for a null argument). The widget must not have a
  /// parent yet.
  template <class W> W* addWidget(std::unique_ptr<W> widget)
  {
    W* result = widget.get();
    insertWidgetAt(count(), std::move(widget));
    return result;
  }

  /// Creates a `W` from `args` and appends it.
  template <class W, class... Args> W* addNew(Args&&... args)
  {
    return addWidget(std::make_unique<W>(std::forward<Args>(args)...));
  }

  /// Inserts `widget` before position `index` (0 .. count()).
  template <class W> W* insertWidget(int index, std::unique_ptr<W> widget)
  {
    W* result = widget.get();
    insertWidgetAt(index, std::move(widget));
    return result;
  }

  /// Takes `widget` out of the container and gives it to the caller; null when it is not a
  /// child (or a widget of the layout, which `WLayout::removeWidget` handles).
  std::unique_ptr<WWidget> removeWidget(WWidget* widget);

  /// Destroys every child (and the layout).
  virtual void clear();

  int count() const { return static_cast<int>(children_.size()); }
  /// The child at `index`, or null when out of range.
  WWidget* widget(int index) const;
  int indexOf(WWidget* widget) const;

  /// Places the children with `layout` instead (the container owns it); replaces a layout set
  /// before. Returns the layout.
  template <class L> L* setLayout(std::unique_ptr<L> layout)
  {
    L* result = layout.get();
    setLayoutObject(std::move(layout));
    return result;
  }
  WLayout* layout() const { return layout_.get(); }

  /// Horizontal alignment of the contents (CSS `text-align`).
  void setContentAlignment(WFlags<AlignmentFlag> alignment);
  /// Padding of the given sides.
  void setPadding(const WLength& padding, WFlags<Side> sides = AllSides);

  void forEachChild(const std::function<void(WWidget&)>& f) const override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;
  void childrenChanged() override;

  /// The tag of the element ("div" or "span").
  virtual std::string tagName() const;

  /// Writes the children (or the layout's items); for subclasses that write their own element.
  void writeChildren(detail::RenderContext& context, std::ostream& out);
  /// The CSS of the layout's flex container ("" without a layout).
  std::string layoutStyle() const;

private:
  friend class detail::UpdateCollector;

  struct BoxStyle;
  // Children appended and ids removed since the last render, sent as single operations
  // while nothing else changed.
  struct StructureChanges {
    std::vector<WWidget*> appended;
    std::vector<std::string> removed;
  };

  std::vector<std::unique_ptr<WWidget>> children_;
  std::unique_ptr<WLayout> layout_;
  std::unique_ptr<BoxStyle> boxStyle_;          // null until alignment or padding is set
  std::unique_ptr<StructureChanges> changes_;  // null while there are none
  bool structureRepaint_ = false;

  WContainerWidget* asContainer() override { return this; }
  void insertWidgetAt(int index, std::unique_ptr<WWidget> widget);
  void setLayoutObject(std::unique_ptr<WLayout> layout);
  StructureChanges& changes();
  BoxStyle& boxStyle();
};

} // namespace Wt
