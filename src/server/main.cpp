// The whole web site in one process: the shared objects, their registration, the run.
#include "BlogAddressRedirect.h"
#include "LaunchArguments.h"

#include "BlogRSSFeed.h"
#include "BlogSession.h"
#include "ChatWidget.h"
#include "Home.h"
#include "SimpleChatServer.h"
#include "crawl/RobotsFile.h"
#include "crawl/SiteMap.h"

#include <Wt/Dbo/SqlConnectionPool.h>
#include <Wt/WFileResource.h>
#include <Wt/WServer.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
  try {
    LaunchArguments arguments(argc, argv);
    Wt::WServer server(arguments.argc(), arguments.argv(), "");
    // The usage is printed; nothing may be created (not even the database file).
    if (server.helpRequested())
      return 0;

    SimpleChatServer chatServer(server);
    BlogSession::configureAuthServices();
    std::string blogDatabase; // a PostgreSQL connection string; none: the SQLite file
    server.readConfigurationProperty(BlogSession::kDatabaseProperty, blogDatabase);
    std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool =
        blogDatabase.empty() ? BlogSession::openConnectionPool(server.appRoot() + "blog.db")
                             : BlogSession::openPostgresConnectionPool(blogDatabase);
    BlogSession::prepareDatabase(*pool);
    // Other processes on the same database change posts too.
    std::unique_ptr<Wt::Dbo::backend::PostgresListener> postChanges;
    if (!blogDatabase.empty())
      postChanges = BlogSession::listenForPostChanges(blogDatabase);

    // Empty means: the feed builds the blog's address from each request.
    std::string blogUrl;
    server.readConfigurationProperty("blog-public-url", blogUrl);
    BlogRSSFeed feed(*pool, "Orvanta blog", blogUrl, "We care about our webtoolkits.");
    server.addResource(&feed, "/wt/blog/feed/");
    // The feed's links name the blog below "/wt/blog"; the site shows it at "/blog/".
    BlogAddressRedirect feedLinks("/blog/");
    server.addResource(&feedLinks, "/wt/blog");
    SiteMap siteMap(*pool);
    server.addResource(&siteMap, "/sitemap.xml");
    RobotsFile robots("/sitemap.xml");
    server.addResource(&robots, "/robots.txt");

    Wt::WFileResource oceanData("webasm/EmscriptenSample.data");
    server.addResource(&oceanData, "/EmscriptenSample.data");
    Wt::WFileResource oceanModule("application/wasm", "webasm/EmscriptenSample.wasm");
    server.addResource(&oceanModule, "/EmscriptenSample.wasm");

    Wt::Dbo::SqlConnectionPool* sharedPool = pool.get();
    server.addEntryPoint(
        Wt::EntryPointType::Application,
        [sharedPool, &chatServer](const Wt::WEnvironment& env) {
          return std::make_unique<Home>(env, *sharedPool, chatServer);
        },
        "", "/icons/brelvinlogo.ico");
    server.addEntryPoint(
        Wt::EntryPointType::WidgetSet,
        [&chatServer](const Wt::WEnvironment& env) {
          return std::make_unique<ChatWidget>(env, chatServer);
        },
        "/chat.js");

    server.run();
  } catch (const Wt::WServer::Exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "exception: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
