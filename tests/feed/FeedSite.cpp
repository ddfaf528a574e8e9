/*
 * Runs two feeds in one server on a shared database and stores posts in it directly, without going
 * through the server. Both resources are registered before the start, and the port is read only
 * after it.
 */
#include "FeedSite.h"

#include "blog/model/BlogSession.h"
#include "blog/model/PostChanges.h"
#include "blog/view/BlogRSSFeed.h"

#include <Wt/Dbo/Transaction.h>

FeedSite::FeedSite()
{
  feed_ = std::make_unique<BlogRSSFeed>(blog_.pool(), title, "", description);
  configuredFeed_ = std::make_unique<BlogRSSFeed>(
      blog_.pool(), configuredTitle, std::string(configuredUrl) + "/", configuredDescription);

  Wt::WServer& server = blog_.reconfigure(std::nullopt);
  server.addResource(feed_.get(), feedPath);
  server.addResource(configuredFeed_.get(), configuredFeedPath);
  server.start();
  port_ = server.httpPort();
}

FeedSite::~FeedSite()
{
  // Runs before the members are destroyed, so the feeds outlive the server that uses them.
  blog_.removeServer();
}

void FeedSite::addPost(const PostFields& fields)
{
  BlogSession session(blog_.pool());
  Wt::Dbo::Transaction transaction(session);
  auto post = session.addNew<Post>();
  post.modify()->state = fields.state;
  post.modify()->date = fields.date;
  post.modify()->title = Wt::WString::fromUTF8(fields.title);
  post.modify()->briefSrc = Wt::WString::fromUTF8(fields.brief);
  post.modify()->briefHtml = Wt::WString::fromUTF8(fields.brief);
  post.modify()->bodySrc = Wt::WString::fromUTF8(fields.body);
  post.modify()->bodyHtml = Wt::WString::fromUTF8(fields.body);
  auto root = session.addNew<Comment>();
  root.modify()->post = post;
  transaction.commit();
  // Announced only after the commit, so that a feed rebuilt because of it finds the new post.
  PostChanges::committed();
}
