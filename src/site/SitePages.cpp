/*
 * Holds the tables of languages and pages and translates between them and internal paths.
 * siteAddress splits a path into a language, a page and the blog's own rest; canonicalPath joins
 * these again for whichever language is asked. The page pointer refers to the static table, so it
 * stays valid after the call.
 */
#include "SitePages.h"

#include <Wt/Http/Request.h>

const std::vector<Lang>& siteLanguages()
{
  static const std::vector<Lang> languages{
      Lang{"en", "/", "en", "English"},
      Lang{"th", "/th/", "th", "Thai"},
  };
  return languages;
}

const std::vector<SitePage>& sitePages()
{
  static const std::vector<SitePage> pages{
      {"overview", ""},
      {"blog", "blog/"},
      {"expertise", "expertise"},
      {"contact", "contact"},
  };
  return pages;
}

std::string SiteAddress::canonicalPath(int lang) const
{
  if (!page)
    return "";
  return siteLanguages()[lang].path + page->path + blogPath;
}

SiteAddress siteAddress(const std::string& internalPath)
{
  SiteAddress address;
  std::string rest =
      internalPath.empty() || internalPath[0] != '/' ? internalPath : internalPath.substr(1);
  const auto& languages = siteLanguages();
  // Starts at 1: the first language's path "/" would give an empty prefix, which matches every
  // address.
  for (int i = 1; i < static_cast<int>(languages.size()); ++i) {
    const std::string prefix = languages[i].path.substr(1); // "th/"
    if (rest == prefix.substr(0, prefix.size() - 1) ||
        rest.compare(0, prefix.size(), prefix) == 0) {
      address.language = i;
      rest = rest.size() > prefix.size() ? rest.substr(prefix.size()) : "";
      break;
    }
  }

  // "/th/blog/2026" has become "blog/2026" here, so the blog's own path is "2026". "/contact/" is
  // accepted, "/contact/x" is not.
  const auto slash = rest.find('/');
  const std::string first = rest.substr(0, slash);
  const std::string below = slash == std::string::npos ? "" : rest.substr(slash + 1);
  for (const SitePage& page : sitePages()) {
    // The overview answers to the empty segment, so "/overview" leads to no page.
    const std::string name = page.path.empty() ? "" : page.name;
    if (first != name)
      continue;
    if (page.name == "blog") {
      address.page = &page;
      address.blogPath = below;
    } else if (below.empty() && (slash == std::string::npos || !name.empty())) {
      address.page = &page;
    }
    break;
  }
  return address;
}

std::string requestOrigin(const Wt::Http::Request& request)
{
  const std::string& scheme = request.urlScheme();
  const std::string& port = request.serverPort();
  const bool defaultPort =
      port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  return scheme + "://" + request.serverName() + (defaultPort ? "" : ":" + port);
}
