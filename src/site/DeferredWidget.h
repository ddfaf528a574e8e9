#pragma once

#include <Wt/WContainerWidget.h>

#include <memory>
#include <utility>

/// A container that builds its only child with `Function` (returning a
/// `std::unique_ptr<Wt::WWidget>`) the first time it is loaded, that is, when it is first
/// shown. A page of the menu is so built only if the visitor opens it, and only once.
template <typename Function> class DeferredWidget : public Wt::WContainerWidget {
public:
  explicit DeferredWidget(Function f) : f_(std::move(f)) {}

  ~DeferredWidget() override = default;

private:
  Function f_;

  void load() override
  {
    Wt::WContainerWidget::load();
    if (count() == 0)
      addWidget(f_());
  }
};

/// Makes a `DeferredWidget` for `f`.
template <typename Function> std::unique_ptr<DeferredWidget<Function>> deferCreate(Function f)
{
  return std::make_unique<DeferredWidget<Function>>(std::move(f));
}
