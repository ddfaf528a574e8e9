/*
 * Owns an ordered list of children and optionally a layout, and writes them as one element.
 * Between renderings it records children added at the end or taken away, so that these need not
 * cause the whole element to be written again. Changes that the record cannot express set
 * `structureRepaint_`, which makes `childrenChanged` ask for a full repaint. `writeChildren` ends
 * such a round: it writes everything and clears both the record and the flag.
 */
#include <Wt/WContainerWidget.h>

#include <Wt/WLayout.h>

#include "widgets/RenderContext.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Wt {

// `padding` is indexed like `kSides` and `kSideNames`; the three orders must stay the same. A side
// whose length is auto writes no padding.
struct WContainerWidget::BoxStyle {
  std::string contentAlignment;
  std::array<WLength, 4> padding;  // top, right, bottom, left
};

namespace {
constexpr Side kSides[4] = {Side::Top, Side::Right, Side::Bottom, Side::Left};
constexpr const char* kSideNames[4] = {"top", "right", "bottom", "left"};
} // namespace

WContainerWidget::WContainerWidget() = default;

WContainerWidget::StructureChanges& WContainerWidget::changes()
{
  if (!changes_)
    changes_ = std::make_unique<StructureChanges>();
  return *changes_;
}

WContainerWidget::BoxStyle& WContainerWidget::boxStyle()
{
  if (!boxStyle_)
    boxStyle_ = std::make_unique<BoxStyle>();
  return *boxStyle_;
}

WContainerWidget::~WContainerWidget()
{
  // Children go before the layout and before the members they may refer to.
  while (!children_.empty())
    children_.pop_back();
  layout_.reset();
}

void WContainerWidget::insertWidgetAt(int index, std::unique_ptr<WWidget> widget)
{
  if (!widget)
    return;
  if (widget->parent())
    throw std::logic_error("addWidget: widget " + widget->id() + " already has a parent");
  index = std::clamp(index, 0, count());
  WWidget* added = widget.get();
  // Read before `setParentWidget`, so that a mark left by the new child can be undone for an
  // append.
  const bool childMarkedBefore = childMarked();
  added->setParentWidget(this);
  // Decided before the insertion, which raises `count()`: afterwards `index` would no longer equal
  // it.
  const bool atEnd = index == count();
  children_.insert(children_.begin() + index, std::move(widget));
  // Only an append without a layout can be recorded; the record holds no position for other
  // places, so the element is then written whole.
  if (atEnd && !layout_) {
    changes().appended.push_back(added);
    // Written whole and visited by the update itself: its mark is not a changed child.
    setChildMarked(childMarkedBefore);
    markUpdatePending();
  } else {
    structureRepaint_ = true;
  }
  childrenChanged();
}

std::unique_ptr<WWidget> WContainerWidget::removeWidget(WWidget* widget)
{
  auto i = std::find_if(children_.begin(), children_.end(),
                        [widget](const auto& c) { return c.get() == widget; });
  if (i == children_.end())
    return nullptr;
  std::unique_ptr<WWidget> result = std::move(*i);
  children_.erase(i);
  result->setParentWidget(nullptr);
  // A child still among the appended ones was not written yet, so adding and removing it between
  // two updates cancels out. Otherwise its id is noted for removal; `result` keeps the widget
  // alive for that.
  auto& appended = changes().appended;
  auto a = std::find(appended.begin(), appended.end(), widget);
  if (a != appended.end())
    appended.erase(a);
  else
    changes_->removed.push_back(widget->id());
  markUpdatePending();
  childrenChanged();
  return result;
}

void WContainerWidget::clear()
{
  while (!children_.empty()) {
    // Moved out first, so that the list no longer contains the child while its destructor runs.
    auto last = std::move(children_.back());
    children_.pop_back();
    last.reset();
  }
  layout_.reset();
  // The whole element is written again, which covers the single operations.
  changes_.reset();
  structureRepaint_ = true;
  repaint();
}

WWidget* WContainerWidget::widget(int index) const
{
  return index >= 0 && index < count() ? children_[index].get() : nullptr;
}

int WContainerWidget::indexOf(WWidget* widget) const
{
  for (int i = 0; i < count(); ++i)
    if (children_[i].get() == widget)
      return i;
  return -1;
}

void WContainerWidget::setLayoutObject(std::unique_ptr<WLayout> layout)
{
  layout_ = std::move(layout);
  if (layout_)
    layout_->setParentWidget(this);
  structureRepaint_ = true;
  repaint();
}

void WContainerWidget::setContentAlignment(WFlags<AlignmentFlag> alignment)
{
  std::string& align = boxStyle().contentAlignment;
  if (alignment.test(AlignmentFlag::Left))
    align = "left";
  else if (alignment.test(AlignmentFlag::Right))
    align = "right";
  else if (alignment.test(AlignmentFlag::Center))
    align = "center";
  else if (alignment.test(AlignmentFlag::Justify))
    align = "justify";
  repaint();
}

void WContainerWidget::setPadding(const WLength& padding, WFlags<Side> sides)
{
  auto& sidesPadding = boxStyle().padding;
  for (int i = 0; i < 4; ++i)
    if (sides.test(kSides[i]))
      sidesPadding[i] = padding;
  repaint();
}

void WContainerWidget::forEachChild(const std::function<void(WWidget&)>& f) const
{
  for (const auto& c : children_)
    f(*c);
  if (layout_)
    layout_->forEachWidget(f);
}

std::string WContainerWidget::tagName() const { return isInline() ? "span" : "div"; }

void WContainerWidget::childrenChanged()
{
  // A recorded append or removal alone needs no repaint: `markUpdatePending` has announced it
  // already.
  if (structureRepaint_)
    repaint();
}

void WContainerWidget::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  std::string style;
  if (boxStyle_) {
    if (!boxStyle_->contentAlignment.empty())
      style += "text-align:" + boxStyle_->contentAlignment + ';';
    for (int i = 0; i < 4; ++i)
      if (!boxStyle_->padding[i].isAuto())
        style += std::string("padding-") + kSideNames[i] + ':' + boxStyle_->padding[i].cssText() + ';';
  }
  // Comes after the padding: in CSS the later declaration wins, so the `padding` of a box layout
  // overrides the sides set with `setPadding`.
  if (layout_)
    style += layout_->containerStyle();
  const std::string tag = tagName();
  out << '<' << tag;
  writeCommonAttributes(context, out, "", style);
  out << '>';
  writeChildren(context, out);
  out << "</" << tag << '>';
}

void WContainerWidget::writeChildren(detail::RenderContext& context, std::ostream& out)
{
  for (const auto& child : children_)
    context.write(*child, out);
  if (layout_)
    layout_->writeItems(context, out);
  // Appended children that the update did not take are now written with the rest: their
  // marks are left to the walk of the children.
  if (changes_ && !changes_->appended.empty())
    setChildMarked(true);
  // Reset only after the test above has read it. Left in place, it would list children that are
  // now in the page as still to be appended.
  changes_.reset();
  structureRepaint_ = false;
}

std::string WContainerWidget::layoutStyle() const { return layout_ ? layout_->containerStyle() : ""; }

} // namespace Wt
