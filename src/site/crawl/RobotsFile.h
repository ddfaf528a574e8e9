#pragma once

#include <Wt/WResource.h>

/// "/robots.txt": every crawler may read every page, and the sitemap's absolute address on
/// the host the request named. Stateless; safe for concurrent requests.
class RobotsFile : public Wt::WResource {
public:
  /// `siteMapPath` is where the sitemap is registered ("/sitemap.xml").
  explicit RobotsFile(std::string siteMapPath);
  ~RobotsFile() override;

  void handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response) override;

private:
  std::string siteMapPath_;
};
