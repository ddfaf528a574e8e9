/*
 * Writes a link as an anchor element with its text first and its child widgets after it. The
 * setters store a value and repaint, so that the next write picks it up. writeHtml replaces the
 * container's own, so it adds the layout's style itself and calls writeChildren, which also ends
 * the container's recorded changes.
 */
#include <Wt/WAnchor.h>

#include "widgets/RenderContext.h"
#include "widgets/TextRendering.h"

namespace Wt {

WAnchor::WAnchor() { setInline(true); }

WAnchor::WAnchor(const WLink& link) : link_(link) { setInline(true); }

WAnchor::WAnchor(const WLink& link, const WString& text) : link_(link), text_(text)
{
  setInline(true);
}

void WAnchor::setLink(const WLink& link)
{
  link_ = link;
  repaint();
}

void WAnchor::setText(const WString& text)
{
  text_ = text;
  repaint();
}

void WAnchor::setTextFormat(TextFormat format)
{
  format_ = format;
  repaint();
}

void WAnchor::setTarget(const std::string& target)
{
  target_ = target;
  repaint();
}

void WAnchor::refresh()
{
  // Repaints only when the text reports a change; the base class is refreshed in either case.
  if (text_.refresh())
    repaint();
  WContainerWidget::refresh();
}

void WAnchor::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<a";
  // An anchor is always an <a>; setInline(false) asks for it to stand on a line of its own.
  writeCommonAttributes(context, out, "",
                        isInline() ? layoutStyle() : "display:block;" + layoutStyle());
  if (!link_.isNull()) {
    out << " href=" << detail::RenderContext::attribute(link_.resolveUrl());
    if (link_.type() == LinkType::InternalPath)
      out << " data-wt-path=" << detail::RenderContext::attribute(link_.internalPath());
  }
  if (!target_.empty())
    out << " target=" << detail::RenderContext::attribute(target_);
  out << '>' << detail::renderText(text_, format_);
  writeChildren(context, out);
  out << "</a>";
}

} // namespace Wt
