#pragma once

#include <Wt/WResource.h>

#include <string>

/// Sends the blog's feed addresses on to the blog: the feed's channel and item links name the
/// blog under "/wt/blog", where no page lives, while the site shows it under its own path.
/// Every request below the registered path gets a permanent redirect (301) to the same place
/// below `blogPath`, query string kept: "/wt/blog/2026/03/05/welcome_" goes to
/// "/blog/2026/03/05/welcome_", "/wt/blog" to "/blog/".
///
/// Register it after the feed, whose own path must win. Holds only a constant string, so
/// concurrent requests are safe.
class BlogAddressRedirect : public Wt::WResource {
public:
  /// `blogPath` ends in "/" ("/blog/").
  explicit BlogAddressRedirect(std::string blogPath);
  ~BlogAddressRedirect() override;

  void handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response) override;

private:
  std::string blogPath_;
};
