#ifndef BLOG_VIEW_BLOG_RSS_FEED_H
#define BLOG_VIEW_BLOG_RSS_FEED_H

#include <Wt/WResource.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

namespace Wt::Dbo {
class SqlConnectionPool;
}

/// The blog's RSS 2.0 feed: the ten newest published posts, newest first, each with its title,
/// date, permanent link and brief (plus a "Read the rest..." link when the post has a body).
///
/// The document is the same for every reader until a post changes, so it is kept, with its
/// gzip and Brotli forms, per blog address, and built again (in a `BlogSession` of its own on
/// the shared pool, which must outlive the feed) once `PostChanges` moved. Answers carry an
/// `ETag` (one per encoding) and `Last-Modified` (when the kept document was built), and
/// conditional requests that match get 304 without a body.
///
/// One instance serves the whole process; the server calls `handleRequest` concurrently from
/// its worker threads (the kept documents are guarded by a reader-writer lock; building one
/// happens outside it). Destroying the feed waits for the requests in flight.
class BlogRSSFeed : public Wt::WResource {
public:
  /// `title` and `description` are the channel's texts (plain text, encoded on output).
  /// `url` is the blog's public address, such as "https://www.example.com/wt/blog" (a
  /// trailing slash is dropped); when empty, each request builds it from its own scheme,
  /// host, port (left out when 80) and path (the folder above the feed's path).
  BlogRSSFeed(Wt::Dbo::SqlConnectionPool& pool, const std::string& title, const std::string& url,
              const std::string& description);
  ~BlogRSSFeed() override;

  /// Answers with the document, MIME type "application/rss+xml", compressed as the request
  /// accepts; or 304. A database error propagates to the server, which answers 500.
  void handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response) override;

  /// Answers from the kept document when it is current (on the network thread, no database);
  /// false when it must be built first.
  bool handleRequestAtOnce(const Wt::Http::Request& request, Wt::Http::Response& response) override;

private:
  Wt::Dbo::SqlConnectionPool& connectionPool_;
  std::string title_;
  std::string url_;
  std::string description_;

  struct Variant {
    std::string body;
    std::string etag;
  };
  struct Rendered {
    std::uint64_t generation = 0;
    std::time_t modified = 0;
    std::string lastModified;
    Variant plain;
    Variant gzip;
    Variant brotli;
  };
  static constexpr std::size_t kKeptUrls = 16;
  std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<const Rendered>> rendered_;

  std::string blogUrl(const Wt::Http::Request& request) const;
  std::shared_ptr<const Rendered> renderedFor(const std::string& url);
  /// The kept document for `url` when it is current, else null.
  std::shared_ptr<const Rendered> keptFor(const std::string& url);
  static void answer(const Wt::Http::Request& request, Wt::Http::Response& response,
                     const std::shared_ptr<const Rendered>& rendered);
  std::string render(const std::string& url);
};

#endif
