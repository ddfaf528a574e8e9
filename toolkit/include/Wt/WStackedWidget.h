#pragma once

#include <Wt/WAnimation.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WSignal.h>

namespace Wt {

/// A container that shows one of its children at a time (the current one). Hidden children
/// are neither loaded nor rendered until first shown; showing one runs its `load()`.
class WStackedWidget : public WContainerWidget {
public:
  WStackedWidget();

  /// The shown child (-1 when there are none). Adding the first child makes it current.
  int currentIndex() const { return currentIndex_; }
  WWidget* currentWidget() const;
  void setCurrentIndex(int index);
  void setCurrentWidget(WWidget* widget);

  /// The transition between pages; with `autoReverse` going back plays it backwards.
  void setTransitionAnimation(const WAnimation& animation, bool autoReverse = false);
  const WAnimation& transitionAnimation() const { return animation_; }

  /// Emitted after the current index changed.
  Signal<int>& currentWidgetChanged() { return currentWidgetChanged_; }

  void clear() override;

protected:
  void childrenChanged() override;

private:
  int currentIndex_ = -1;
  WAnimation animation_;
  bool autoReverse_ = false;
  Signal<int> currentWidgetChanged_;

  void showOnly(int index);
};

} // namespace Wt
