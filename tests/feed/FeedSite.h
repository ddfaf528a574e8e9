#ifndef FEED_TESTS_FEED_SITE_H
#define FEED_TESTS_FEED_SITE_H

#include "blog/model/Post.h"
#include "support/TemporaryBlog.h"

#include <Wt/WDateTime.h>

#include <filesystem>
#include <memory>
#include <string>

class BlogRSSFeed;

// A real server on a free loopback port serving two feeds on one new blog database in a
// temporary folder: the site's feed at the blog's own path, which builds its URL from each
// request, and one with a configured public URL (given with a trailing slash, which the feed
// drops) and channel texts that need encoding. Only one may exist at a time (one WServer per
// process).
class FeedSite {
public:
  static constexpr const char* feedPath = "/wt/blog/feed/";
  static constexpr const char* configuredFeedPath = "/configured/feed/";
  static constexpr const char* title = "Orvanta blog";
  static constexpr const char* description = "We care about our webtoolkits.";
  static constexpr const char* configuredUrl = "https://blog.orvanta.example/r&d/blog";
  static constexpr const char* configuredTitle = "Orvanta & <friends>";
  static constexpr const char* configuredDescription = "\"Quotes\" & 'apostrophes' — ภาษาไทย";

  struct PostFields {
    std::string title;
    Wt::WDateTime date;
    Post::State state = Post::Published;
    std::string brief;
    std::string body; // empty: the post is only a brief
  };

  // Throws when the database or the server cannot be set up.
  FeedSite();
  // Stops the server, then removes the database and the folder.
  ~FeedSite();

  FeedSite(const FeedSite&) = delete;
  FeedSite& operator=(const FeedSite&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& databaseFile() const { return blog_.databaseFile(); }

  // Stores a post with its root comment through the mapping, as the blog does.
  void addPost(const PostFields& fields);

private:
  TemporaryBlog blog_{TemporaryBlog::WithTables{}};
  std::unique_ptr<BlogRSSFeed> feed_;
  std::unique_ptr<BlogRSSFeed> configuredFeed_;
  int port_ = 0;
};

#endif
