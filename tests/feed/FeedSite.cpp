#include "FeedSite.h"

#include "blog/model/BlogSession.h"
#include "blog/view/BlogRSSFeed.h"

#include <Wt/Dbo/Transaction.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<Wt::WServer> makeServer(const fs::path& folder)
{
  fs::create_directories(folder / "docroot");
  fs::create_directories(folder / "approot");
  const fs::path configuration = folder / "approot" / "wt_config.xml";
  std::ofstream(configuration) << "<server/>\n";

  std::vector<std::string> arguments{"feed-test",
                                     "--docroot",
                                     (folder / "docroot").string(),
                                     "--approot",
                                     (folder / "approot").string(),
                                     "-c",
                                     configuration.string(),
                                     "--http-address",
                                     "127.0.0.1",
                                     "--http-port",
                                     "0"};
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  return std::make_unique<Wt::WServer>(static_cast<int>(arguments.size()), argv.data());
}

} // namespace

FeedSite::FeedSite()
{
  std::string pattern = (fs::temp_directory_path() / "blog-feed-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;

  pool_ = BlogSession::openConnectionPool(databaseFile().string());
  {
    BlogSession session(*pool_);
    session.createTables();
  }
  feed_ = std::make_unique<BlogRSSFeed>(*pool_, title, "", description);
  configuredFeed_ = std::make_unique<BlogRSSFeed>(
      *pool_, configuredTitle, std::string(configuredUrl) + "/", configuredDescription);

  server_ = makeServer(folder_);
  server_->addResource(feed_.get(), feedPath);
  server_->addResource(configuredFeed_.get(), configuredFeedPath);
  server_->start();
}

FeedSite::~FeedSite()
{
  server_.reset();
  configuredFeed_.reset();
  feed_.reset();
  pool_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void FeedSite::addPost(const PostFields& fields)
{
  BlogSession session(*pool_);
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
}
