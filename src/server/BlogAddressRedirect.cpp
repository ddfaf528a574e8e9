/*
 * Answers each request with a permanent redirect to the same place below the blog's path.
 */
#include "BlogAddressRedirect.h"

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/Utils.h>

BlogAddressRedirect::BlogAddressRedirect(std::string blogPath) : blogPath_(std::move(blogPath)) {}

BlogAddressRedirect::~BlogAddressRedirect()
{
  // Waits for requests still being handled, which read blogPath_.
  beingDeleted();
}

void BlogAddressRedirect::handleRequest(const Wt::Http::Request& request,
                                        Wt::Http::Response& response)
{
  // pathInfo() is "" or starts with "/" and is decoded; the blog's path already ends in one.
  const std::string& rest = request.pathInfo();
  // "/2026/a b" gives "2026/a%20b" after the blog's path: slashes stay, the rest is encoded again.
  std::string target = blogPath_ + Wt::Utils::urlEncode(rest.empty() ? rest : rest.substr(1), "/");
  if (!request.queryString().empty())
    target += "?" + request.queryString();
  response.setStatus(301);
  response.addHeader("Location", target);
  response.setMimeType("text/plain; charset=utf-8");
  response.setBody("Moved to " + target + "\n");
}
