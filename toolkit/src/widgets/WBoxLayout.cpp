/*
 * Arranges widgets and nested layouts along one axis by translating them into CSS flexbox, leaving
 * positions and sizes to the browser. Each item holds a widget, a nested layout or, with neither,
 * the ready-made CSS of a spacer. The setters change the items and call `update`; HTML appears
 * only when `writeItems` walks them in order. The element around the items must carry
 * `containerStyle`, since what `itemStyle` produces relies on a flex container.
 */
#include <Wt/WBoxLayout.h>

#include <Wt/WWidget.h>

#include "widgets/RenderContext.h"

#include <algorithm>
#include <ostream>

namespace Wt {

namespace {

// Flags of the main axis are ignored: `Left` in a row gives null, and `itemStyle` then writes no
// `align-self`. With several flags the first test wins, so `Top` beats `Bottom`.
const char* alignSelf(WFlags<AlignmentFlag> alignment, bool horizontal)
{
  // In a row, vertical flags align across; in a column, horizontal ones do.
  if (horizontal) {
    if (alignment.test(AlignmentFlag::Top))
      return "flex-start";
    if (alignment.test(AlignmentFlag::Middle))
      return "center";
    if (alignment.test(AlignmentFlag::Bottom))
      return "flex-end";
  } else {
    if (alignment.test(AlignmentFlag::Left))
      return "flex-start";
    if (alignment.test(AlignmentFlag::Center))
      return "center";
    if (alignment.test(AlignmentFlag::Right))
      return "flex-end";
  }
  return nullptr;
}

} // namespace

WBoxLayout::WBoxLayout(Direction direction) : direction_(direction) {}

WBoxLayout::~WBoxLayout()
{
  while (!items_.empty())
    items_.pop_back();
}

bool WBoxLayout::horizontal() const
{
  return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft;
}

void WBoxLayout::addItem(std::unique_ptr<WWidget> widget, std::unique_ptr<WLayout> layout,
                         int stretch, WFlags<AlignmentFlag> alignment)
{
  Item item;
  item.widget = std::move(widget);
  item.layout = std::move(layout);
  item.stretch = stretch;
  item.alignment = alignment;
  if (item.widget)
    item.widget->setParentWidget(parentWidget());
  if (item.layout) {
    // A nested layout's margins would come out as padding of its own div, so they start at zero.
    item.layout->setContentsMargins(0, 0, 0, 0);
    item.layout->setParentWidget(parentWidget());
  }
  items_.push_back(std::move(item));
  update();
}

void WBoxLayout::addStretch(int stretch)
{
  Item item;
  item.stretch = stretch;
  // A factor below 1 is raised to 1 so that the spacer still grows: `addStretch(0)` gives `flex:1
  // 1 0;`.
  item.spacer = "flex:" + std::to_string(std::max(stretch, 1)) + " 1 0;";
  items_.push_back(std::move(item));
  update();
}

void WBoxLayout::addSpacing(const WLength& size)
{
  Item item;
  item.stretch = 0;
  item.spacer = "flex:0 0 " + size.cssText() + ';';
  items_.push_back(std::move(item));
  update();
}

void WBoxLayout::setSpacing(int spacing)
{
  spacing_ = spacing;
  update();
}

void WBoxLayout::setStretchFactor(WWidget* widget, int stretch)
{
  for (auto& item : items_)
    if (item.widget.get() == widget)
      item.stretch = stretch;
  update();
}

void WBoxLayout::setResizable(int index, bool enabled, const WLength& initialSize)
{
  if (index < 0 || index >= count())
    return;
  items_[index].resizable = enabled;
  items_[index].initialSize = initialSize;
  update();
}

bool WBoxLayout::isResizable(int index) const
{
  return index >= 0 && index < count() && items_[index].resizable;
}

std::unique_ptr<WWidget> WBoxLayout::removeWidget(WWidget* widget)
{
  for (auto i = items_.begin(); i != items_.end(); ++i) {
    if (i->widget.get() == widget) {
      // Taken out before the erase, which would otherwise destroy the widget with its item.
      std::unique_ptr<WWidget> result = std::move(i->widget);
      items_.erase(i);
      result->setParentWidget(nullptr);
      update();
      return result;
    }
    if (i->layout)
      if (auto result = i->layout->removeWidget(widget))
        return result;
  }
  return nullptr;
}

void WBoxLayout::forEachWidget(const std::function<void(WWidget&)>& f) const
{
  for (const auto& item : items_) {
    if (item.widget)
      f(*item.widget);
    if (item.layout)
      item.layout->forEachWidget(f);
  }
}

void WBoxLayout::parentChanged()
{
  for (auto& item : items_) {
    if (item.widget)
      item.widget->setParentWidget(parentWidget());
    if (item.layout)
      item.layout->setParentWidget(parentWidget());
  }
}

std::string WBoxLayout::containerStyle() const
{
  std::string direction;
  switch (direction_) {
  case Direction::LeftToRight: direction = "row"; break;
  case Direction::RightToLeft: direction = "row-reverse"; break;
  case Direction::TopToBottom: direction = "column"; break;
  case Direction::BottomToTop: direction = "column-reverse"; break;
  }
  // CSS padding runs top, right, bottom, left while `margins_` starts with left: margins 1, 2, 3,
  // 4 give `padding:2px 3px 4px 1px`.
  return "display:flex;flex-direction:" + direction + ";box-sizing:border-box;gap:" +
         std::to_string(spacing_) + "px;padding:" + std::to_string(margins_[1]) + "px " +
         std::to_string(margins_[2]) + "px " + std::to_string(margins_[3]) + "px " +
         std::to_string(margins_[0]) + "px;";
}

std::string WBoxLayout::itemStyle(const Item& item) const
{
  std::string css;
  // An initial size takes precedence over the stretch factor. Stretched items have a zero basis
  // and share the space by factor alone: with factors 1 and 2 they get a third and two thirds of
  // it.
  if (item.resizable && !item.initialSize.isAuto())
    css = "flex:0 0 " + item.initialSize.cssText() + ';';
  else if (item.stretch > 0)
    css = "flex:" + std::to_string(item.stretch) + " 1 0;";
  else
    css = "flex:0 0 auto;";
  // Let stretched items shrink below their content (scrolling lists, for instance).
  css += horizontal() ? "min-width:0;" : "min-height:0;";
  if (const char* align = alignSelf(item.alignment, horizontal()))
    css += std::string("align-self:") + align + ';';
  // CSS `resize` has no effect while overflow is visible, hence the `overflow:auto`.
  if (item.resizable)
    css += horizontal() ? "resize:horizontal;overflow:auto;" : "resize:vertical;overflow:auto;";
  return css;
}

void WBoxLayout::writeItems(detail::RenderContext& context, std::ostream& out)
{
  for (auto& item : items_) {
    if (item.widget) {
      // Must precede `write`, which sends the widget's start tag.
      item.widget->setLayoutStyle(itemStyle(item));
      context.write(*item.widget, out);
    } else if (item.layout) {
      // One div plays both parts, flex container for the nested items and flex item of this
      // layout, so it needs both styles.
      out << "<div style=" << detail::RenderContext::attribute(item.layout->containerStyle() + itemStyle(item)) << '>';
      item.layout->writeItems(context, out);
      out << "</div>";
    } else {
      out << "<div style=\"" << item.spacer << "\"></div>";
    }
  }
}

} // namespace Wt
