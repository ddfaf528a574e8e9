// How many readers the site serves with the configuration it ships, while crawlers flood it.
//
// The benchmark starts the site's own executable (build/orvanta) with approot's wt_config.xml
// (only the administrator's password and log level info added; a new blog database) on a free
// port. 200 visitors from addresses of their own (127.1.0.1 on) open the blog as first page,
// confirm it as the runtime does, register an account, open the chat box the page loads and
// log into it, and keep their pages open. Then, for DURATION, first pages without scripts go
// out evenly at RATE a minute from 100 addresses (127.0.0.2 to 127.0.0.101) to the site's pages
// and to paths that are no file, while every visitor, after a pause of about THINK seconds,
// clicks a menu link (a path event), says something in the chat, or now and then comments on
// the blog's post (its page, "Add a comment", the text and "Save"). It prints:
//   - refusals among the visitors (a 429 or 503 page, an event not answered 200, an answer or
//     push asking the page to reload); target 0;
//   - the visitors' event round trips, median and 95th percentile, per kind and in all; target
//     p95 under 20 ms;
//   - the server's resident memory once the visitors are on, then each minute, at the end;
//     target: the end within 200 MB of the start;
//   - the server's own "sessions: N open, M provisional" lines: about two open sessions a
//     visitor (the page and its chat box), provisional ones within max-provisional-sessions;
//   - first pages per second served, by status;
//   - with a WordPress address (first argument or WORDPRESS_URL; "peers" starts the WordPress
//     of bench/peers/run.sh), WordPress's front-page requests per second by wrk on this
//     machine, right after the run.
//
// Run on demand from the repository root:
//   cmake --build build --target orvanta bench_capacity && build/bench/bench_capacity [url]
// Settings (environment): DURATION seconds (600), RATE first pages a minute (10000), VISITORS
// (200), ARRIVAL seconds over which they come, evenly (20), ADDRESSES (100), THINK mean seconds
// between a visitor's actions (3),
// COMMENTS_PER_MINUTE of all visitors together (60), WORDPRESS_URL, WRK_SECONDS (30),
// SERVER_LOG (a file for the server's whole log).

#include "FirstPageFlood.h"
#include "LoopbackHttp.h"
#include "Reader.h"
#include "ShippedSite.h"
#include "Visitor.h"

#include "ChildProcess.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The site's executable is built beside this program's folder.
const fs::path kBuildDir = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
const fs::path kSourceDir = ORVANTA_SOURCE_DIR;

struct Settings {
  int duration = 600;
  int rate = 10000;
  int visitors = 200;
  int addresses = 100;
  double think = 3;
  double arrival = 20;
  int commentsPerMinute = 60;
  std::string wordpress;
  int wrkSeconds = 30;
};

double numberSetting(const char* name, double fallback)
{
  const char* value = std::getenv(name);
  if (!value || !*value)
    return fallback;
  const double number = std::atof(value);
  if (!(number > 0))
    throw std::invalid_argument(std::string(name) + " must be a positive number");
  return number;
}

Settings readSettings(int argc, char** argv)
{
  Settings s;
  s.duration = static_cast<int>(numberSetting("DURATION", s.duration));
  s.rate = static_cast<int>(numberSetting("RATE", s.rate));
  s.visitors = static_cast<int>(numberSetting("VISITORS", s.visitors));
  s.addresses = static_cast<int>(numberSetting("ADDRESSES", s.addresses));
  if (s.visitors > 250 * 250 || s.addresses > 250)
    throw std::invalid_argument("at most 62,500 VISITORS and 250 ADDRESSES");
  s.think = numberSetting("THINK", s.think);
  s.arrival = numberSetting("ARRIVAL", s.arrival);
  s.commentsPerMinute = static_cast<int>(numberSetting("COMMENTS_PER_MINUTE", s.commentsPerMinute));
  s.wrkSeconds = static_cast<int>(numberSetting("WRK_SECONDS", s.wrkSeconds));
  if (argc > 1)
    s.wordpress = argv[1];
  else if (const char* url = std::getenv("WORDPRESS_URL"); url && *url)
    s.wordpress = url;
  return s;
}

double percentile(std::vector<double> values, double fraction)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// What the visitors saw, from all their threads.
class Observations {
public:
  void roundTrip(const std::string& kind, double ms)
  {
    if (!measuring)
      return;
    std::lock_guard lock(mutex_);
    roundTrips_[kind].push_back(ms);
  }

  void refusal(const std::string& why)
  {
    std::lock_guard lock(mutex_);
    ++refusals_;
    if (reasons_.size() < 10)
      reasons_.push_back(why);
  }

  /// The benchmark's own client did not find what it looks for (a page changed its markup).
  void clientError(const std::string& what)
  {
    std::lock_guard lock(mutex_);
    if (clientErrors_++ < 5)
      reasons_.push_back("client error: " + what);
  }
  long clientErrors() const
  {
    std::lock_guard lock(mutex_);
    return clientErrors_;
  }

  std::map<std::string, std::vector<double>> roundTrips() const
  {
    std::lock_guard lock(mutex_);
    return roundTrips_;
  }
  long refusals() const
  {
    std::lock_guard lock(mutex_);
    return refusals_;
  }
  std::vector<std::string> reasons() const
  {
    std::lock_guard lock(mutex_);
    return reasons_;
  }

  std::atomic<bool> measuring{false};
  std::atomic<bool> stopping{false};

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<double>> roundTrips_;
  long refusals_ = 0;
  long clientErrors_ = 0;
  std::vector<std::string> reasons_;
};

// What every visitor shares: the server, the chat's push thread, the figures.
struct Stage {
  unsigned short port = 0;
  std::string postPath;
  asio::io_context chatIo;
  Observations seen;
  std::mutex chatMutex;
  // Chat visitors live until the chat's thread has stopped: their reads are pending on it.
  std::vector<std::unique_ptr<Visitor>> chats;
  std::atomic<int> noPushesAwaited{-1};
};

const std::string kLink = " class=\"link\" data-wt-s=\"click\">";
const std::vector<std::string> kMenuPaths = {"/",         "/blog", "/expertise", "/contact",
                                             "/blog/all", "/th/",  "/th/blog"};

// One visitor with an open page: set up as the class comment of the file says, then acting
// until the stage stops. Refusals are counted and the visitor opens its page again, as a
// reloading browser would.
class OpenPage {
public:
  OpenPage(Stage& stage, int index)
      : stage_(stage), index_(index),
        from_(asio::ip::make_address("127.1." + std::to_string(index / 250) + "." +
                                     std::to_string(index % 250 + 1))),
        name_("reader" + std::to_string(index)), random_(static_cast<unsigned>(index) * 7919u)
  {
  }

  void arrive()
  {
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        registerAccount(openPage());
        openChat();
        return;
      } catch (const Refused& refused) {
        stage_.seen.refusal(name_ + " arriving: " + refused.what());
      } catch (const std::exception& error) {
        stage_.seen.clientError(name_ + " arriving: " + error.what());
      }
    }
  }

  void act(const Settings& settings)
  {
    const double actionsPerMinute = settings.visitors * 60.0 / settings.think;
    const double commentShare = std::min(0.5, settings.commentsPerMinute / actionsPerMinute);
    std::exponential_distribution<double> pause(1.0 / settings.think);
    std::uniform_real_distribution<double> choice(0, 1);
    while (!stage_.seen.stopping) {
      const auto until =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             std::clamp(pause(random_), 0.2, 4 * settings.think)));
      while (!stage_.seen.stopping && Clock::now() < until)
        std::this_thread::sleep_for(
            std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(200)));
      if (stage_.seen.stopping)
        break;
      try {
        if (!page_)
          openPage();
        if (!chat_ || !chat_->failure().empty()) {
          if (chat_)
            stage_.seen.refusal(name_ + "'s chat: " + chat_->failure());
          openChat();
        }
        page_->keepAlive();
        chatKeepAlive();
        const double r = choice(random_);
        if (r < commentShare)
          comment();
        else if (r < commentShare + 0.25)
          say();
        else
          go(kMenuPaths[static_cast<std::size_t>(random_() % kMenuPaths.size())]);
      } catch (const Refused& refused) {
        stage_.seen.refusal(name_ + ": " + refused.what());
        page_.reset();
      } catch (const std::exception& error) {
        stage_.seen.clientError(name_ + ": " + error.what());
        page_.reset();
      }
    }
  }

private:
  Stage& stage_;
  int index_;
  asio::ip::address from_;
  std::string name_;
  std::mt19937 random_;
  std::unique_ptr<Reader> page_;
  Visitor* chat_ = nullptr;
  Clock::time_point lastChat_;
  int said_ = 0;
  int comments_ = 0;
  std::string here_;       // the page's internal path
  std::string addComment_; // the post's "Add a comment", while the post is shown

  std::string openPage()
  {
    page_ = std::make_unique<Reader>(stage_.port, from_);
    here_ = "/blog";
    addComment_.clear();
    return page_->open("/blog/");
  }

  void registerAccount(const std::string& html)
  {
    const std::string dialog = timed("click", page_->click(idBefore(html, kLink + "Register")));
    const std::string form =
        dialog.substr(std::min(dialog.size(), dialog.find("Wt-auth-registration")));
    const auto fields = fieldIds(form);
    const std::string button =
        idBefore(form, " class=\"btn btn-default btn-primary\" data-wt-s=\"click\">Register");
    if (fields.size() < 3 || button.empty())
      throw std::runtime_error("no registration form in: " + dialog.substr(0, 300));
    const std::string password = "Quiet river stone " + std::to_string(4821 + index_);
    const std::string after = timed(
        "click",
        page_->click(button, {{fields[0], name_}, {fields[1], password}, {fields[2], password}}));
    if (after.find("Log out") == std::string::npos)
      throw std::runtime_error("registering " + name_ + " did not log in: " + after.substr(0, 300));
  }

  void openChat()
  {
    auto chat =
        std::make_unique<Visitor>(stage_.chatIo, stage_.port, stage_.noPushesAwaited, from_);
    // The page's login is announced to its chat box, as the blog's script does.
    chat->send({{"type", "jsignal"},
                {"target", chat->application()},
                {"name", "login"},
                {"args", boost::json::array{boost::json::string(name_)}}});
    lastChat_ = Clock::now();
    std::lock_guard lock(stage_.chatMutex);
    chat_ = chat.get();
    stage_.chats.push_back(std::move(chat));
  }

  void chatKeepAlive()
  {
    if (Clock::now() - lastChat_ >= std::chrono::seconds(30)) {
      chat_->send({{"type", "ping"}});
      lastChat_ = Clock::now();
    }
  }

  const std::string& timed(const char* kind, const std::string& html)
  {
    stage_.seen.roundTrip(kind, page_->lastRoundTrip().count());
    return html;
  }

  void go(const std::string& path)
  {
    timed("path", page_->go(path));
    here_ = path;
    addComment_.clear();
  }

  void say()
  {
    const auto start = Clock::now();
    chat_->say("Hello from " + name_ + ", line " + std::to_string(++said_));
    lastChat_ = Clock::now();
    stage_.seen.roundTrip("chat",
                          std::chrono::duration<double, std::milli>(lastChat_ - start).count());
  }

  void comment()
  {
    if (here_ != stage_.postPath) {
      const std::string post = timed("path", page_->go(stage_.postPath));
      here_ = stage_.postPath;
      addComment_ = idBefore(post, kLink + "Add a comment");
      if (addComment_.empty())
        throw std::runtime_error("no \"Add a comment\" on " + stage_.postPath);
    }
    const std::string editor = timed("click", page_->click(addComment_));
    const auto fields = fieldIds(editor);
    const std::string save =
        idBefore(editor, " class=\"btn btn-default\" data-wt-s=\"click\">Save");
    if (fields.empty() || save.empty())
      throw std::runtime_error("no comment editor in: " + editor.substr(0, 300));
    timed("comment", page_->click(save, {{fields.back(), "Comment " + std::to_string(++comments_) +
                                                             " of " + name_ + ": well put."}}));
  }
};

// The site map names the posts; the only one of a new blog is its welcome post.
std::string postPath(unsigned short port)
{
  asio::io_context io;
  boost::beast::tcp_stream stream(io);
  const auto localhost = asio::ip::make_address("127.0.0.1");
  connectFrom(stream, asio::ip::tcp::endpoint(localhost, port), localhost);
  boost::beast::flat_buffer buffer;
  const std::string map = exchange(stream, buffer, boost::beast::http::verb::get, "/sitemap.xml",
                                   "127.0.0.1:" + std::to_string(port))
                              .body();
  static const std::regex post(R"(<loc>http://[^/<]+(/blog/\d{4}/[^<]+)</loc>)");
  std::smatch match;
  if (!std::regex_search(map, match, post))
    throw std::runtime_error("the site map names no post: " + map.substr(0, 300));
  return match[1].str();
}

void printRoundTrips(const Observations& seen)
{
  std::vector<double> all;
  std::printf("visitors' events       count   median ms   p95 ms   max ms\n");
  for (const auto& [kind, values] : seen.roundTrips()) {
    std::printf("  %-18s %9zu %11.2f %8.2f %8.1f\n", kind.c_str(), values.size(),
                percentile(values, 0.5), percentile(values, 0.95), percentile(values, 1));
    all.insert(all.end(), values.begin(), values.end());
  }
  std::printf("  %-18s %9zu %11.2f %8.2f %8.1f   (target p95 < 20 ms)\n", "all", all.size(),
              percentile(all, 0.5), percentile(all, 0.95), percentile(all, 1));
}

double wrkRequestsPerSecond(const std::string& url, int seconds)
{
  ChildProcess wrk({"wrk", "-t2", "-c32", "-d" + std::to_string(seconds) + "s", url});
  static const std::regex rate(R"(Requests/sec:\s+([0-9.]+))");
  for (;;) {
    const std::string line = wrk.readLine();
    std::smatch match;
    if (std::regex_search(line, match, rate))
      return std::stod(match[1]);
  }
}

void raiseFileLimit()
{
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

double megabytes(long kilobytes)
{
  return static_cast<double>(kilobytes) / 1024.0;
}

int run(const Settings& settings)
{
  raiseFileLimit();
  const char* logCopy = std::getenv("SERVER_LOG");
  ShippedSite site(kBuildDir / "orvanta", kSourceDir, logCopy ? logCopy : "");
  const long idle = site.residentKilobytes();

  Stage stage;
  stage.port = site.port();
  stage.postPath = postPath(stage.port);
  auto chatWork = asio::make_work_guard(stage.chatIo);
  std::vector<std::jthread> chatThreads;
  for (int i = 0; i < 2; ++i)
    chatThreads.emplace_back([&stage] { stage.chatIo.run(); });

  std::printf("capacity: the shipped configuration, %d visitors with open pages, %d first pages a "
              "minute from %d addresses, %d s\n",
              settings.visitors, settings.rate, settings.addresses, settings.duration);
  std::printf("server RSS idle: %.1f MB\n", megabytes(idle));
  std::fflush(stdout);

  std::vector<std::unique_ptr<OpenPage>> pages;
  for (int i = 0; i < settings.visitors; ++i)
    pages.push_back(std::make_unique<OpenPage>(stage, i));
  std::latch arrived(settings.visitors);
  std::vector<std::jthread> visitorThreads;
  const auto arriving = Clock::now();
  for (std::size_t i = 0; i < pages.size(); ++i)
    visitorThreads.emplace_back([&, i, page = pages[i].get()] {
      std::this_thread::sleep_until(arriving + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(settings.arrival) *
                                                   static_cast<double>(i) / settings.visitors));
      page->arrive();
      arrived.arrive_and_wait();
      page->act(settings);
    });
  arrived.wait();
  const long start = site.residentKilobytes();
  std::printf(
      "visitors on after %.1f s (%ld refusals while arriving); server RSS at start: %.1f MB "
      "(%.0f kB a visitor)\n",
      std::chrono::duration<double>(Clock::now() - arriving).count(), stage.seen.refusals(),
      megabytes(start), static_cast<double>(start - idle) / settings.visitors);
  std::fflush(stdout);

  std::vector<asio::ip::address> crawlers;
  for (int i = 0; i < settings.addresses; ++i)
    crawlers.push_back(asio::ip::make_address("127.0.0." + std::to_string(i + 2)));
  const long refusedArriving = stage.seen.refusals();
  stage.seen.measuring = true;
  const auto began = Clock::now();
  long peak = start;
  {
    FirstPageFlood flood(stage.port, crawlers,
                         {"/", "/blog/", "/th/", "/expertise", "/contact", stage.postPath,
                          "/th/blog/", "/apple-touch-icon.png"},
                         settings.rate, 16);
    long servedBefore = 0;
    for (int second = 1; second <= settings.duration; ++second) {
      std::this_thread::sleep_until(began + std::chrono::seconds(second));
      if (second % 10 == 0)
        peak = std::max(peak, site.residentKilobytes());
      if (second % 60 == 0 || second == settings.duration) {
        const long served = flood.served();
        const auto reports = site.sessionReports();
        std::printf("  %4d s: %6.1f first pages/s, %ld refusals, RSS %.1f MB", second,
                    static_cast<double>(served - servedBefore) / (second % 60 ? second % 60 : 60),
                    stage.seen.refusals() - refusedArriving, megabytes(site.residentKilobytes()));
        if (!reports.empty())
          std::printf(", server: %ld open, %ld provisional", reports.back().open,
                      reports.back().provisional);
        std::printf("\n");
        std::fflush(stdout);
        servedBefore = served;
      }
    }
    const long end = site.residentKilobytes();
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    flood.stop();
    stage.seen.stopping = true;
    visitorThreads.clear();

    std::printf("\nrefusals among the %d visitors: %ld while measuring, %ld while arriving "
                "(target 0); the benchmark's own client errors: %ld\n",
                settings.visitors, stage.seen.refusals() - refusedArriving, refusedArriving,
                stage.seen.clientErrors());
    for (const auto& why : stage.seen.reasons())
      std::printf("  %s\n", why.c_str());
    printRoundTrips(stage.seen);
    std::printf("server RSS: %.1f MB at start, %.1f MB at the end (%+.1f MB; target within 200), "
                "peak %.1f MB\n",
                megabytes(start), megabytes(end), megabytes(end - start), megabytes(peak));
    std::printf("server's session reports:");
    for (const auto& report : site.sessionReports())
      std::printf(" [%.0f s] %ld open, %ld provisional;",
                  std::chrono::duration<double>(report.at - began).count(), report.open,
                  report.provisional);
    std::printf("\n  (expected: about %d open, the pages and their chat boxes; provisional within "
                "max-provisional-sessions)\n",
                2 * settings.visitors);
    std::printf("first pages served: %.1f/s (asked for %.1f/s); by status:",
                flood.served() / elapsed, settings.rate / 60.0);
    for (const auto& [status, count] : flood.statuses())
      std::printf(" %d: %ld", status, count);
    std::printf("\nserver log lines at warning or error: %ld\n", site.problemLines());
    for (const auto& line : site.firstProblems())
      std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
  }
  chatWork.reset();
  stage.chatIo.stop();
  chatThreads.clear();

  if (!settings.wordpress.empty()) {
    // "peers": the WordPress of bench/peers (Debian's, behind nginx and PHP-FPM), started here.
    std::unique_ptr<ChildProcess> peers;
    std::string url = settings.wordpress;
    if (url == "peers") {
      peers = std::make_unique<ChildProcess>(
          std::vector<std::string>{"bash", (kSourceDir / "bench/peers/run.sh").string(), "serve"});
      for (url = peers->readLine(); !url.starts_with("WordPress "); url = peers->readLine()) {
      }
      url = url.substr(std::string("WordPress ").size());
    }
    std::printf("WordPress front page (%s), wrk -t2 -c32 %d s: %.0f requests/s\n", url.c_str(),
                settings.wrkSeconds, wrkRequestsPerSecond(url, settings.wrkSeconds));
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  try {
    return run(readSettings(argc, argv));
  } catch (const std::exception& error) {
    std::cerr << "bench_capacity: " << error.what() << std::endl;
    return 1;
  }
}
