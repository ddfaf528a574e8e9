#pragma once

#include "Lang.h"

#include <string>
#include <vector>

namespace Wt::Http {
class Request;
}

/// A page of the site's menu, as it lives below each language's path.
struct SitePage {
  /// "overview", "blog", "expertise", "contact"; the page's texts in the bundle are named
  /// after it ("page-title.blog", "page-description.blog").
  std::string name;
  /// Its canonical address below a language's path: "", "blog/", "expertise", "contact".
  std::string path;
};

/// The site's languages in menu order; the first is the fallback.
const std::vector<Lang>& siteLanguages();

/// The menu's pages in menu order.
const std::vector<SitePage>& sitePages();

/// Where an internal path leads: the language (index into `siteLanguages()`), the page (null
/// when no page lives there) and, for the blog, the blog's own path below "blog/".
struct SiteAddress {
  int language = 0;
  const SitePage* page = nullptr;
  std::string blogPath;

  /// The canonical internal path of this address in `language` (the page's path below that
  /// language's, followed by the blog's path); "" when no page lives here.
  std::string canonicalPath(int language) const;
};

/// Reads an application's internal path ("/th/blog/2026/03/05/hello", "/contact", "/xx").
/// The first segment selects the language ("/th/" Thai, anything else English); below it the
/// overview is the empty path, the blog takes "blog" and everything below it, and the other
/// pages exactly their own name (a trailing "/" allowed).
SiteAddress siteAddress(const std::string& internalPath);

/// "scheme://host[:port]" of a request (the port left out when it is the scheme's default).
std::string requestOrigin(const Wt::Http::Request& request);
