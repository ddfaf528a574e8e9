#pragma once

#include <Wt/WResource.h>

namespace Wt::Dbo {
class SqlConnectionPool;
}

/// "/sitemap.xml": every page of the menu and every published post, in each language, as
/// absolute addresses on the host the request named (sitemaps protocol 0.9). Posts carry
/// their date as the last change.
///
/// The server calls `handleRequest` concurrently; each request opens a `BlogSession` of its
/// own on the shared pool, which must outlive the resource. A database error propagates (the
/// server answers 500).
class SiteMap : public Wt::WResource {
public:
  explicit SiteMap(Wt::Dbo::SqlConnectionPool& pool);
  ~SiteMap() override;

  void handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response) override;

private:
  Wt::Dbo::SqlConnectionPool& connectionPool_;
};
