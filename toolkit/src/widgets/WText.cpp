/*
 * Writes a text as a span or a div, in its own format or, when the text fails the check for that
 * format, as plain text. Setters store a value and mark the widget for repainting; a change of
 * text or format also repeats the check, whose result writeHtml() reads later.
 */
#include <Wt/WText.h>

#include "core/Escaping.h"
#include "core/XhtmlFilter.h"
#include "widgets/RenderContext.h"
#include "widgets/TextRendering.h"

#include <string>

namespace Wt {

WText::WText() { setInline(true); }

WText::WText(const WString& text, TextFormat format) : format_(format), text_(text)
{
  setInline(true);
  check();
}

bool WText::check()
{
  // Kept, so that writeHtml() need not check the text again at each rendering.
  valid_ = detail::textIsValid(text_, format_);
  return valid_;
}

bool WText::setText(const WString& text)
{
  text_ = text;
  repaint();
  return check();
}

bool WText::setTextFormat(TextFormat format)
{
  format_ = format;
  repaint();
  return check();
}

void WText::setWordWrap(bool wordWrap)
{
  wordWrap_ = wordWrap;
  repaint();
}

void WText::setTextAlignment(AlignmentFlag alignment)
{
  switch (alignment) {
  case AlignmentFlag::Left: textAlign_ = "left"; break;
  case AlignmentFlag::Right: textAlign_ = "right"; break;
  case AlignmentFlag::Center: textAlign_ = "center"; break;
  case AlignmentFlag::Justify: textAlign_ = "justify"; break;
  // Null makes writeHtml() leave out text-align altogether.
  default: textAlign_ = nullptr; break;
  }
  repaint();
}

void WText::refresh()
{
  // A new translation can differ in validity, so it is checked again before it is written.
  if (text_.refresh()) {
    check();
    repaint();
  }
  WInteractWidget::refresh();
}

void WText::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  const char* tag = isInline() ? "span" : "div";
  std::string style;
  if (!wordWrap_)
    style += "white-space:nowrap;";
  if (textAlign_)
    style += std::string("text-align:") + textAlign_ + ';';
  // Written in one piece: a pushed chat line is one text, written for every session.
  std::string html = "<";
  html += tag;
  appendCommonAttributes(context, html, "", style);
  html += '>';
  html += detail::renderText(text_, valid_ ? format_ : TextFormat::Plain);
  html += "</";
  html += tag;
  html += '>';
  out.write(html.data(), static_cast<std::streamsize>(html.size()));
}

} // namespace Wt
