#include "FormattedText.h"

#include <Wt/WTemplate.h>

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
  if (format == Wt::TextFormat::UnsafeXHTML) {
    out << value.toUTF8();
    return;
  }
  SingleValueTemplate(value, format).writeTo(out);
}
