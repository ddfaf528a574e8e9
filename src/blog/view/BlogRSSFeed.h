#ifndef BLOG_VIEW_BLOG_RSS_FEED_H
#define BLOG_VIEW_BLOG_RSS_FEED_H

#include <Wt/WResource.h>

#include <string>

namespace Wt::Dbo {
class SqlConnectionPool;
}

/// The blog's RSS 2.0 feed: the ten newest published posts, newest first, each with its title,
/// date, permanent link and brief (plus a "Read the rest..." link when the post has a body).
///
/// One instance serves the whole process; the server calls `handleRequest` concurrently from
/// its worker threads. The members are set once by the constructor and only read afterwards;
/// every request opens a `BlogSession` of its own on the shared pool, which must outlive the
/// feed. Destroying the feed waits for the requests in flight.
class BlogRSSFeed : public Wt::WResource {
public:
  /// `title` and `description` are the channel's texts (plain text, encoded on output).
  /// `url` is the blog's public address, such as "https://www.example.com/wt/blog" (a
  /// trailing slash is dropped); when empty, each request builds it from its own scheme,
  /// host, port (left out when 80) and path (the folder above the feed's path).
  BlogRSSFeed(Wt::Dbo::SqlConnectionPool& pool, const std::string& title, const std::string& url,
              const std::string& description);
  ~BlogRSSFeed() override;

  /// Answers with the document, MIME type "application/rss+xml". A database error propagates
  /// to the server, which answers 500.
  void handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response) override;

private:
  Wt::Dbo::SqlConnectionPool& connectionPool_;
  std::string title_;
  std::string url_;
  std::string description_;

  std::string blogUrl(const Wt::Http::Request& request) const;
};

#endif
