/*
 * Renders a multi-line input and takes its value back from the browser. The setters ask for a
 * repaint, while setValueFromBrowser only stores the text, since the page already shows it.
 */
#include <Wt/WTextArea.h>

#include "core/Escaping.h"
#include "widgets/RenderContext.h"
#include "widgets/ThemeClasses.h"

#include <stdexcept>

namespace Wt {

WTextArea::WTextArea() { setInline(true); }

WTextArea::WTextArea(const WString& content) : text_(content) { setInline(true); }

void WTextArea::setText(const WString& text)
{
  text_ = text;
  repaint();
}

void WTextArea::setRows(int rows)
{
  rows_ = rows;
  repaint();
}

void WTextArea::setColumns(int columns)
{
  columns_ = columns;
  repaint();
}

void WTextArea::setValueFromBrowser(const std::string* text, const bool*)
{
  // Thrown before text_ changes, so the old value survives.
  if (!text)
    throw std::invalid_argument("the value of text area " + id() + " must be a string");
  text_ = WString::fromUTF8(*text, true);
}

void WTextArea::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<textarea";
  writeCommonAttributes(context, out, detail::themeClasses(ThemeRole::TextArea));
  writeFormAttributes(out);
  // Zero or a negative number leaves the attribute out.
  if (rows_ > 0)
    out << " rows=\"" << rows_ << '"';
  if (columns_ > 0)
    out << " cols=\"" << columns_ << '"';
  // A newline right after the start tag would be dropped by the parser; keep it explicit.
  const std::string text = text_.toUTF8();
  // For "\nab" two newlines are written: the parser drops the first and the value keeps its own.
  out << '>' << (text.starts_with('\n') ? "\n" : "") << detail::escapeText(text) << "</textarea>";
}

} // namespace Wt
