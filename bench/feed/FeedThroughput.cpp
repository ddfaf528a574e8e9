// Feed requests per second: the blog's RSS feed, registered on a real WServer at its site path
// with ten published posts in a fresh database, loaded by wrk over keep-alive connections.
// Prints wrk's report, the requests per second and that figure per worker thread.
//
//   bench_feed
//
// Environment: THREADS (server worker threads, default 4), CONNECTIONS (default 64),
// DURATION (default 10s), SHOW_QUERIES=true to keep the site's statement echo on (it prints
// every statement to standard error, which then dominates the figure).

#include "blog/model/BlogSchema.h"
#include "blog/model/BlogSession.h"
#include "blog/model/Comment.h"
#include "blog/model/Post.h"
#include "blog/view/BlogRSSFeed.h"
#include "core/Log.h"

#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/Dbo/backend/Sqlite3.h>
#include <Wt/WServer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int postCount = 10;
constexpr int poolSize = 10;
constexpr double targetPerThread = 5000;

// A setting from the environment; it goes into wrk's command line, so it must match `form`.
std::string setting(const char* name, const char* fallback, const std::regex& form)
{
  const char* value = std::getenv(name);
  const std::string result = value && *value ? value : fallback;
  if (!std::regex_match(result, form))
    throw std::runtime_error(std::string(name) + " must look like " + fallback);
  return result;
}

// The site's pool (BlogSession::openConnectionPool) with the statement echo as asked.
std::unique_ptr<Wt::Dbo::SqlConnectionPool> openPool(const fs::path& file, bool showQueries)
{
  auto connection = std::make_unique<Wt::Dbo::backend::Sqlite3>(file.string());
  connection->setProperty("show-queries", showQueries ? "true" : "false");
  connection->setDateTimeStorage(Wt::Dbo::SqlDateTimeType::DateTime,
                                 Wt::Dbo::DateTimeStorage::JulianDaysAsReal);
  return std::make_unique<Wt::Dbo::FixedSqlConnectionPool>(std::move(connection), poolSize);
}

void addPosts(Wt::Dbo::SqlConnectionPool& pool)
{
  BlogSession session(pool);
  Wt::Dbo::Transaction transaction(session);
  BlogSchema::create(session);
  const Wt::WDateTime start(Wt::WDate(2018, 3, 5), Wt::WTime(9, 0));
  for (int i = 0; i < postCount; ++i) {
    auto post = session.addNew<Post>();
    post.modify()->state = Post::Published;
    post.modify()->date = start.addSecs(i * 86400LL);
    post.modify()->title = "Post number " + std::to_string(i);
    post.modify()->briefHtml = "<p>A brief of a few words, as most posts have.</p>";
    if (i % 2)
      post.modify()->bodySrc = post.modify()->bodyHtml = "<p>And the rest of it.</p>";
    session.addNew<Comment>().modify()->post = post;
  }
  transaction.commit();
}

std::unique_ptr<Wt::WServer> makeServer(const fs::path& folder, const std::string& threads)
{
  fs::create_directories(folder / "docroot");
  fs::create_directories(folder / "approot");
  const fs::path configuration = folder / "approot" / "wt_config.xml";
  std::ofstream(configuration) << "<server/>\n";
  std::vector<std::string> arguments{"bench_feed",
                                     "--docroot",
                                     (folder / "docroot").string(),
                                     "--approot",
                                     (folder / "approot").string(),
                                     "-c",
                                     configuration.string(),
                                     "--http-address",
                                     "127.0.0.1",
                                     "--http-port",
                                     "0",
                                     "--threads",
                                     threads};
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  return std::make_unique<Wt::WServer>(static_cast<int>(arguments.size()), argv.data());
}

std::string run(const std::string& command)
{
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    output.append(buffer, n);
  return output;
}

// A temporary folder removed with everything in it.
class Folder {
public:
  Folder()
  {
    std::string pattern = (fs::temp_directory_path() / "feed-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~Folder()
  {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

} // namespace

int main()
{
  try {
    const std::regex number("[1-9][0-9]{0,4}");
    const std::string threads = setting("THREADS", "4", number);
    const std::string connections = setting("CONNECTIONS", "64", number);
    const std::string duration = setting("DURATION", "10s", std::regex("[1-9][0-9]{0,4}[smh]?"));
    const bool showQueries = setting("SHOW_QUERIES", "false", std::regex("true|false")) == "true";

    Folder folder;
    auto pool = openPool(folder.path() / "blog.db", showQueries);
    addPosts(*pool);
    BlogRSSFeed feed(*pool, "Orvanta blog", "", "We care about our webtoolkits.");
    auto server = makeServer(folder.path(), threads);
    // The statements go to the log at level debug (the server set the configured level).
    if (showQueries)
      Wt::detail::setLogLevel(Wt::detail::LogLevel::Debug);
    server->addResource(&feed, "/wt/blog/feed/");
    server->start();

    const std::string url =
        "http://127.0.0.1:" + std::to_string(server->httpPort()) + "/wt/blog/feed/";
    const std::string report =
        run("wrk -t 4 -c " + connections + " -d " + duration + " --latency '" + url + "'");
    server->stop();
    std::cout << report;

    std::smatch match;
    if (!std::regex_search(report, match, std::regex("Requests/sec:\\s*([0-9.]+)")))
      throw std::runtime_error("wrk printed no rate (is wrk installed?)");
    const double rate = std::stod(match[1]);
    const double perThread = rate / std::stod(threads);
    std::printf(
        "feed: %.0f requests/s with %s worker threads: %.0f per worker thread (target %.0f)\n",
        rate, threads.c_str(), perThread, targetPerThread);
  } catch (const std::exception& e) {
    std::cerr << "bench_feed: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
