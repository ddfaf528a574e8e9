/*
 * Writes an img element from a link and an alternate text, and repaints when either is replaced.
 */
#include <Wt/WImage.h>

#include "widgets/RenderContext.h"

namespace Wt {

WImage::WImage() { setInline(true); }

WImage::WImage(const WLink& link, const WString& alternateText)
    : link_(link), alternateText_(alternateText)
{
  setInline(true);
}

void WImage::setImageLink(const WLink& link)
{
  link_ = link;
  repaint();
}

void WImage::setAlternateText(const WString& text)
{
  alternateText_ = text;
  repaint();
}

void WImage::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<img";
  writeCommonAttributes(context, out);
  // The link is resolved at each rendering. alt is written even when empty, which in HTML marks
  // the image as decorative.
  out << " src=" << detail::RenderContext::attribute(link_.resolveUrl())
      << " alt=" << detail::RenderContext::attribute(alternateText_.toUTF8()) << " />";
}

} // namespace Wt
