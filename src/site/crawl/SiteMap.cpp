/*
 * Writes the sitemap straight into the response: first the menu pages, then the published posts,
 * newest first. The request gives the origin of each address, and each entry is repeated per
 * language. A session of its own per request keeps concurrent requests apart.
 */
#include "crawl/SiteMap.h"

#include "SitePages.h"

#include "BlogSession.h"
#include "Post.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/Utils.h>

#include <ostream>

namespace {

void writeUrl(std::ostream& out, const std::string& location, const std::string& lastChange)
{
  // Encoded, since a bare ampersand in an address would break the XML.
  out << "  <url><loc>" << Wt::Utils::htmlEncode(location) << "</loc>";
  if (!lastChange.empty())
    out << "<lastmod>" << lastChange << "</lastmod>";
  out << "</url>\n";
}

} // namespace

SiteMap::SiteMap(Wt::Dbo::SqlConnectionPool& pool) : connectionPool_(pool) {}

SiteMap::~SiteMap()
{
  // Waits for running requests while the pool reference still exists.
  beingDeleted();
}

void SiteMap::handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response)
{
  BlogSession session(connectionPool_);
  response.setMimeType("application/xml; charset=utf-8");
  const std::string origin = requestOrigin(request);
  std::ostream& out = response.out();
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const Lang& language : siteLanguages())
    for (const SitePage& page : sitePages())
      writeUrl(out, origin + language.path + page.path, "");

  // The posts are fetched while the loop runs, so the transaction has to stay open until after it.
  Wt::Dbo::Transaction transaction(session);
  Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts =
      session.find<Post>("where state = ? order by date desc").bind(Post::Published);
  for (const Wt::Dbo::ptr<Post>& post : posts) {
    // Numeric formats are the same in every locale; the path is the one the blog links to.
    const std::string path = post->permalinkPath();
    const std::string date = post->date.toString("yyyy-MM-dd", false).toUTF8();
    for (const Lang& language : siteLanguages())
      writeUrl(out, origin + language.path + "blog/" + path, date);
  }
  out << "</urlset>\n";
}
