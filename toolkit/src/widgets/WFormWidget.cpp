/*
 * Holds the state that form fields have in common. Setters store a value and repaint; a subclass
 * calls writeFormAttributes() while its start tag is still open, to turn that state into
 * attributes.
 */
#include <Wt/WFormWidget.h>

#include <Wt/WLabel.h>

#include "widgets/RenderContext.h"

namespace Wt {

WFormWidget::WFormWidget() = default;

WFormWidget::~WFormWidget() = default;

EventSignal<NoClass>& WFormWidget::changed() { return eventSignalOf<NoClass>("change"); }
EventSignal<NoClass>& WFormWidget::focussed() { return eventSignalOf<NoClass>("focus"); }
EventSignal<NoClass>& WFormWidget::blurred() { return eventSignalOf<NoClass>("blur"); }

void WFormWidget::setEnabled(bool enabled)
{
  enabled_ = enabled;
  repaint();
}

void WFormWidget::setReadOnly(bool readOnly)
{
  readOnly_ = readOnly;
  repaint();
}

void WFormWidget::setPlaceholderText(const WString& placeholder)
{
  placeholder_ = placeholder;
  repaint();
}

void WFormWidget::writeFormAttributes(std::ostream& out) const
{
  out << " data-wt-f=\"" << id() << '"';
  // In HTML the mere presence of disabled or readonly switches it on, so each is left out when it
  // does not apply.
  if (!enabled_)
    out << " disabled=\"disabled\"";
  if (readOnly_)
    out << " readonly=\"readonly\"";
  if (!placeholder_.empty())
    out << " placeholder=" << detail::RenderContext::attribute(placeholder_.toUTF8());
}

} // namespace Wt
