/*
 * Keeps the text and settings of a one-line input field and writes them as an input element. The
 * text changes from two sides: setText() repaints, while setValueFromBrowser() only stores what
 * the user typed.
 */
#include <Wt/WLineEdit.h>

#include "widgets/RenderContext.h"
#include "widgets/ThemeClasses.h"

#include <stdexcept>

namespace Wt {

WLineEdit::WLineEdit() { setInline(true); }

WLineEdit::WLineEdit(const WString& content) : text_(content) { setInline(true); }

void WLineEdit::setText(const WString& text)
{
  text_ = text;
  repaint();
}

void WLineEdit::setEchoMode(EchoMode mode)
{
  echoMode_ = mode;
  repaint();
}

void WLineEdit::setMaxLength(int length)
{
  maxLength_ = length;
  repaint();
}

void WLineEdit::setTextSize(int chars)
{
  textSize_ = chars;
  repaint();
}

EventSignal<NoClass>& WLineEdit::textInput() { return eventSignalOf<NoClass>("input"); }

void WLineEdit::setValueFromBrowser(const std::string* text, const bool*)
{
  // A line edit takes only a string; the flag in the second parameter is not read.
  if (!text)
    throw std::invalid_argument("the value of line edit " + id() + " must be a string");
  // No repaint, since the browser already shows this text.
  text_ = WString::fromUTF8(*text, true);
}

void WLineEdit::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<input type=\"" << (echoMode_ == EchoMode::Password ? "password" : "text") << '"';
  writeCommonAttributes(context, out, detail::themeClasses(ThemeRole::LineEdit));
  writeFormAttributes(out);
  // A negative length or size means none was set; zero is written out.
  if (maxLength_ >= 0)
    out << " maxlength=\"" << maxLength_ << '"';
  if (textSize_ >= 0)
    out << " size=\"" << textSize_ << '"';
  // Without a label, the placeholder becomes the field's name for assistive technology.
  if (label() == nullptr && !placeholderText().empty())
    out << " aria-label=" << detail::RenderContext::attribute(placeholderText().toUTF8());
  out << " value=" << detail::RenderContext::attribute(text_.toUTF8()) << " />";
}

} // namespace Wt
