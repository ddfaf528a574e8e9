/*
 * Keeps a layout's margins and its parent widget, and turns a margin change into a repaint of that
 * parent.
 */
#include <Wt/WLayout.h>

#include <Wt/WWidget.h>

namespace Wt {

WLayout::~WLayout() = default;

void WLayout::setContentsMargins(int left, int top, int right, int bottom)
{
  margins_[0] = left;
  margins_[1] = top;
  margins_[2] = right;
  margins_[3] = bottom;
  update();
}

std::vector<WWidget*> WLayout::widgets() const
{
  std::vector<WWidget*> result;
  forEachWidget([&result](WWidget& widget) { result.push_back(&widget); });
  return result;
}

void WLayout::setParentWidget(WWidget* parent)
{
  parent_ = parent;
  parentChanged();
}

// With no parent set, the margins are only stored and nothing is repainted.
void WLayout::update()
{
  if (parent_)
    parent_->repaint();
}

} // namespace Wt
