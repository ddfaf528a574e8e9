/*
 * Looks up message texts in XML files, trying the added paths in order and, within each, the
 * locale's suffixes in order. The file list of a locale is built at its first lookup and kept in
 * files_.
 */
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
  // Stays after the load, so an exception there leaves the list of paths unchanged.
  paths_.push_back(path);
  // Lists built earlier lack the new path and must be gathered again.
  files_.clear();
}

std::optional<std::string> WMessageResourceBundle::resolveKey(const WLocale& locale,
                                                              const std::string& key) const
{
  // The first file that holds the key wins, so an earlier path hides the same key in a later one.
  for (const auto& messages : filesFor(locale))
    if (const auto found = messages->find(key); found != messages->end())
      return found->second;
  return std::nullopt;
}

const std::vector<std::shared_ptr<const WMessageResourceBundle::Messages>>&
WMessageResourceBundle::filesFor(const WLocale& locale) const
{
  if (const auto known = files_.find(locale.name()); known != files_.end())
    return known->second;
  std::vector<std::shared_ptr<const Messages>> files;
  const std::vector<std::string> suffixes = detail::MessageFile::localeSuffixes(locale.name());
  for (const std::string& path : paths_)
    for (const std::string& suffix : suffixes)
      if (auto messages = detail::MessageFile::load(path + suffix + ".xml"); !messages->empty())
        files.push_back(std::move(messages));
  return files_.emplace(locale.name(), std::move(files)).first->second;
}

} // namespace Wt
