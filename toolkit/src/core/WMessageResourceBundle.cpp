#include <Wt/WMessageResourceBundle.h>

#include <Wt/WLocale.h>

#include "core/MessageFile.h"

namespace Wt {

WMessageResourceBundle::WMessageResourceBundle() = default;

WMessageResourceBundle::~WMessageResourceBundle() = default;

void WMessageResourceBundle::use(const std::string& path, bool)
{
  // Reading the default file now makes a malformed bundle fail where it is added.
  detail::MessageFile::load(path + ".xml");
  paths_.push_back(path);
}

std::optional<std::string> WMessageResourceBundle::resolveKey(const WLocale& locale,
                                                              const std::string& key) const
{
  const std::vector<std::string> suffixes = detail::MessageFile::localeSuffixes(locale.name());
  for (const std::string& path : paths_)
    for (const std::string& suffix : suffixes) {
      const auto messages = detail::MessageFile::load(path + suffix + ".xml");
      if (const auto found = messages->find(key); found != messages->end())
        return found->second;
    }
  return std::nullopt;
}

} // namespace Wt
