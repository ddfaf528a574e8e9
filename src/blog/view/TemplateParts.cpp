#include "TemplateParts.h"

#include <Wt/WString.h>
#include <Wt/WTemplate.h>

#include <ostream>
#include <sstream>

std::vector<std::string> templateParts(const char* key)
{
  // Writes each variable as its name between two unit separators, which no message holds
  // (XML forbids the character).
  class Marking : public Wt::WTemplate {
  public:
    explicit Marking(const char* key) : Wt::WTemplate(tr(key)) {}
    std::string text()
    {
      std::ostringstream out;
      renderTemplate(out);
      return out.str();
    }

  protected:
    void resolveString(const std::string& varName, const std::vector<Wt::WString>&,
                       std::ostream& result) override
    {
      result << '\x1f' << varName << '\x1f';
    }
  };

  const std::string text = Marking(key).text();
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '\x1f')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}
