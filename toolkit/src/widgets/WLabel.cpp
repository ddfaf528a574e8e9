/*
 * Writes a label element and ties it to a form field. The tie is kept on both sides, buddy_ here
 * and label_ in the field, and setBuddy() updates the two together.
 */
#include <Wt/WLabel.h>

#include "widgets/RenderContext.h"
#include "widgets/TextRendering.h"

namespace Wt {

WLabel::WLabel() { setInline(true); }

WLabel::WLabel(const WString& text) : text_(text) { setInline(true); }

void WLabel::setText(const WString& text)
{
  text_ = text;
  repaint();
}

void WLabel::setTextFormat(TextFormat format)
{
  format_ = format;
  repaint();
}

void WLabel::setBuddy(WFormWidget* buddy)
{
  // The old field is released before the new one is set; in the reverse order, setting the same
  // buddy again would leave it without a label.
  if (WFormWidget* old = buddy_.get())
    old->label_ = Core::observing_ptr<WLabel>();
  buddy_ = buddy;
  if (buddy)
    buddy->label_ = this;
  repaint();
}

WFormWidget* WLabel::buddy() const { return buddy_.get(); }

void WLabel::refresh()
{
  if (text_.refresh())
    repaint();
  WInteractWidget::refresh();
}

void WLabel::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<label";
  writeCommonAttributes(context, out);
  if (WFormWidget* b = buddy_.get())
    out << " for=" << detail::RenderContext::attribute(b->id());
  out << '>' << detail::renderText(text_, format_) << "</label>";
}

} // namespace Wt
