/*
 * Answers with a fixed crawler policy and the sitemap's address, built on the origin of the
 * request.
 */
#include "crawl/RobotsFile.h"

#include "SitePages.h"

#include <Wt/Http/Response.h>

RobotsFile::RobotsFile(std::string siteMapPath) : siteMapPath_(std::move(siteMapPath)) {}

RobotsFile::~RobotsFile()
{
  // Waits for running requests while siteMapPath_ still exists.
  beingDeleted();
}

void RobotsFile::handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response)
{
  response.setMimeType("text/plain; charset=utf-8");
  response.out() << "User-agent: *\nAllow: /\n\nSitemap: " << requestOrigin(request) << siteMapPath_
                 << "\n";
}
