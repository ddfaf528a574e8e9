/*
 * Shows one child at a time and hides the rest. currentIndex_ names the visible page and is -1
 * when there is none; showOnly() brings the children in line with it.
 */
#include <Wt/WStackedWidget.h>

namespace Wt {

WStackedWidget::WStackedWidget() = default;

WWidget* WStackedWidget::currentWidget() const { return widget(currentIndex_); }

void WStackedWidget::setCurrentIndex(int index)
{
  // An index out of range, or the one already shown, changes nothing and emits nothing.
  if (index < 0 || index >= count() || index == currentIndex_)
    return;
  // Read before the index changes: the fade needs a page that was shown before.
  const bool animate = !animation_.empty() && currentIndex_ >= 0;
  currentIndex_ = index;
  showOnly(index);
  if (animate && animation_.hasEffect(AnimationEffect::Fade)) {
    WWidget* shown = currentWidget();
    shown->doJavaScript("Wt.fadeIn('" + shown->id() + "'," + std::to_string(animation_.duration()) +
                        ",'" + animation_.cssTimingFunction() + "');");
  }
  currentWidgetChanged_.emit(index);
}

void WStackedWidget::setCurrentWidget(WWidget* widget) { setCurrentIndex(indexOf(widget)); }

void WStackedWidget::setTransitionAnimation(const WAnimation& animation, bool autoReverse)
{
  animation_ = animation;
  autoReverse_ = autoReverse;
}

void WStackedWidget::clear()
{
  WContainerWidget::clear();
  currentIndex_ = -1;
}

void WStackedWidget::childrenChanged()
{
  // An index still in range is kept, even if another page now stands there. Otherwise the first
  // page is shown, or -1 is stored when the stack is empty. No signal is emitted here.
  if (currentIndex_ < 0 || currentIndex_ >= count())
    currentIndex_ = count() > 0 ? 0 : -1;
  showOnly(currentIndex_);
  WContainerWidget::childrenChanged();
}

void WStackedWidget::showOnly(int index)
{
  for (int i = 0; i < count(); ++i)
    widget(i)->setHidden(i != index);
}

} // namespace Wt
