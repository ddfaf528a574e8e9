#include "widgets/TextRendering.h"

#include "core/Escaping.h"
#include "core/XhtmlFilter.h"

#include <optional>

namespace Wt::detail {

namespace {

// Texts of message bundles come from trusted files: they are inserted unchecked.
bool trusted(const WString& text) { return !text.literal(); }

// The XHTML text this thread checked last, with its filtered form. A text shown to many
// sessions at once (a chat line to every visitor in the room, a post to every reader) is set
// and then written by each of them on the same few threads: each thread parses it once,
// instead of once to check it and again to write it for every session.
class RecentXhtml {
public:
  static constexpr std::size_t kLargestKept = 16 * 1024;

  const std::optional<std::string>& filtered(const std::string& utf8)
  {
    if (!known_ || utf8 != text_) {
      result_ = XhtmlFilter::filter(utf8);
      known_ = utf8.size() <= kLargestKept;
      text_ = known_ ? utf8 : std::string();
    }
    return result_;
  }

private:
  std::string text_;
  std::optional<std::string> result_;
  bool known_ = false;
};

thread_local RecentXhtml recentXhtml;

} // namespace

bool textIsValid(const WString& text, TextFormat format)
{
  return format != TextFormat::XHTML || trusted(text) ||
         recentXhtml.filtered(text.toUTF8()).has_value();
}

std::string renderText(const WString& text, TextFormat format)
{
  const std::string utf8 = text.toUTF8();
  switch (format) {
  case TextFormat::UnsafeXHTML: return utf8;
  case TextFormat::XHTML: {
    if (trusted(text))
      return utf8;
    const auto& filtered = recentXhtml.filtered(utf8);
    return filtered ? *filtered : escapeText(utf8, true);
  }
  case TextFormat::Plain: break;
  }
  return escapeText(utf8, true);
}

} // namespace Wt::detail
