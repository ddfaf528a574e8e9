/*
 * Wraps one implementation widget in an element of its own and writes it through the context. The
 * wrapper is a span or div after the implementation's inline setting, copied when it is set.
 */
#include <Wt/WCompositeWidget.h>

#include "widgets/RenderContext.h"

namespace Wt {

WCompositeWidget::WCompositeWidget() = default;

WCompositeWidget::WCompositeWidget(std::unique_ptr<WWidget> implementation)
{
  setImplementationWidget(std::move(implementation));
}

WCompositeWidget::~WCompositeWidget() = default;

void WCompositeWidget::setImplementationWidget(std::unique_ptr<WWidget> widget)
{
  // Destroys any earlier implementation; null leaves the wrapper empty.
  impl_ = std::move(widget);
  if (impl_) {
    impl_->setParentWidget(this);
    setInline(impl_->isInline());
  }
  repaint();
}

void WCompositeWidget::forEachChild(const std::function<void(WWidget&)>& f) const
{
  if (impl_)
    f(*impl_);
}

void WCompositeWidget::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  const char* tag = isInline() ? "span" : "div";
  out << '<' << tag;
  writeCommonAttributes(context, out);
  out << '>';
  if (impl_)
    context.write(*impl_, out);
  out << "</" << tag << '>';
}

} // namespace Wt
