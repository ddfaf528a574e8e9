#include "FormattedText.h"

#include <Wt/WTemplate.h>
#include <Wt/WWebWidget.h>

#include <ostream>

namespace {

// A template of one bound string: rendering it writes the string as the toolkit formats it.
class SingleValueTemplate : public Wt::WTemplate {
public:
  SingleValueTemplate(const Wt::WString& value, Wt::TextFormat format)
      : Wt::WTemplate(Wt::WString::fromUTF8("${value}"), Wt::TextFormat::UnsafeXHTML)
  {
    bindString("value", value, format);
  }

  void writeTo(std::ostream& out) { renderTemplate(out); }
};

} // namespace

void FormattedText::write(std::ostream& out, const Wt::WString& value, Wt::TextFormat format)
{
  switch (format) {
  case Wt::TextFormat::UnsafeXHTML:
    out << value.toUTF8();
    return;
  case Wt::TextFormat::Plain: {
    // What a template writes for a plain bound string, without making one for every age and
    // link a page writes.
    std::string text = value.toUTF8();
    out << Wt::WWebWidget::escapeText(text, true);
    return;
  }
  case Wt::TextFormat::XHTML:
    SingleValueTemplate(value, format).writeTo(out);
    return;
  }
}

void FormattedText::writeAttribute(std::ostream& out, std::string value)
{
  out << Wt::WWebWidget::escapeText(value);
}
