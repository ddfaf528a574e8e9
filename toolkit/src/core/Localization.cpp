#include "core/Localization.h"

#include "core/MessageFile.h"

#include <map>

namespace Wt::detail {

// The toolkit's own bundle files, compiled into the binary by part.cmake.
const std::map<std::string, std::string_view>& toolkitBundleFiles();

namespace {

thread_local const LocalizationContext* currentContext = nullptr;

// "th", "th-TH", "pt_BR": two or three lower-case letters, then optionally a region.
bool isLocaleName(const std::string& text)
{
  std::size_t letters = 0;
  while (letters < text.size() && text[letters] >= 'a' && text[letters] <= 'z')
    ++letters;
  if (letters < 2 || letters > 3)
    return false;
  return letters == text.size() ||
         ((text[letters] == '-' || text[letters] == '_') && text.size() - letters - 1 >= 2 &&
          text.size() - letters - 1 <= 4);
}

// The embedded files merged by locale suffix: "wt.xml" and "auth.xml" give "", "wt_th.xml"
// and "auth_th.xml" give "_th": the locale is the first "_"-separated tail of the file name
// that reads as a locale name.
std::map<std::string, MessageFile::Messages> parseToolkitBundle()
{
  std::map<std::string, MessageFile::Messages> result;
  for (const auto& [name, content] : toolkitBundleFiles()) {
    const std::string stem = name.substr(0, name.rfind(".xml"));
    std::string suffix;
    for (std::size_t separator = stem.find('_'); separator != std::string::npos;
         separator = stem.find('_', separator + 1))
      if (isLocaleName(stem.substr(separator + 1))) {
        suffix = stem.substr(separator);
        break;
      }
    result[suffix].merge(MessageFile::parse(content, "(toolkit) " + name));
  }
  return result;
}

const std::map<std::string, MessageFile::Messages>& toolkitBundle()
{
  static const std::map<std::string, MessageFile::Messages> bundle = parseToolkitBundle();
  return bundle;
}

} // namespace

const LocalizationContext* LocalizationContext::current() noexcept { return currentContext; }

ScopedLocalization::ScopedLocalization(const LocalizationContext* context) noexcept
    : previous_(currentContext)
{
  currentContext = context;
}

ScopedLocalization::~ScopedLocalization() { currentContext = previous_; }

std::string firstAcceptedLanguage(const std::string& header)
{
  std::string tag = header.substr(0, header.find_first_of(",;"));
  std::erase(tag, ' ');
  return tag == "*" ? "" : tag;
}

bool hasToolkitLocale(const std::string& localeName)
{
  return !localeName.empty() && toolkitBundle().count("_" + localeName) > 0;
}

std::optional<std::string> resolveToolkitMessage(const WLocale& locale, const std::string& key)
{
  const auto& bundle = toolkitBundle();
  for (const std::string& suffix : MessageFile::localeSuffixes(locale.name())) {
    const auto file = bundle.find(suffix);
    if (file == bundle.end())
      continue;
    if (const auto message = file->second.find(key); message != file->second.end())
      return message->second;
  }
  return std::nullopt;
}

std::string resolveMessage(const std::string& key)
{
  const LocalizationContext* context = currentContext;
  if (context)
    if (auto message = context->resolve(key))
      return std::move(*message);
  if (auto message = resolveToolkitMessage(context ? context->locale() : WLocale(), key))
    return std::move(*message);
  return "??" + key + "??";
}

} // namespace Wt::detail
