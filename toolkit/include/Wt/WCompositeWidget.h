#pragma once

#include <Wt/WWidget.h>

#include <memory>

namespace Wt {

/// A widget made of another widget, its implementation, which it owns and shows. Derive from
/// it to build widgets out of others without exposing their interface.
///
/// The composite is rendered as a wrapper element (a span when the implementation is inline,
/// else a div) that carries the composite's own id, classes and style around the
/// implementation's element.
class WCompositeWidget : public WWidget {
public:
  /// Without an implementation until `setImplementation` (renders an empty wrapper).
  WCompositeWidget();
  explicit WCompositeWidget(std::unique_ptr<WWidget> implementation);
  ~WCompositeWidget() override;

  void forEachChild(const std::function<void(WWidget&)>& f) const override;

protected:
  /// Replaces the implementation (the old one is destroyed). Returns the new one.
  template <class W> W* setImplementation(std::unique_ptr<W> widget)
  {
    W* result = widget.get();
    setImplementationWidget(std::move(widget));
    return result;
  }

  WWidget* implementation() const { return impl_.get(); }

  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  std::unique_ptr<WWidget> impl_;

  void setImplementationWidget(std::unique_ptr<WWidget> widget);
};

} // namespace Wt
