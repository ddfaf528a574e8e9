// Broadcast in the chat room, ours beside socket.io's, over each one's real protocol.
//
// For each number of sessions N the benchmark starts a server as a child process (this program
// with --serve: the chat server and "/chat.js" with the session caps raised), opens N visitors
// that load "/chat.js", open their box (which logs them in) and keep the push WebSocket, and
// then lets a few of them send messages in turn. It measures, for every message and every other
// visitor, the time from sending until the push arrives, and the server's resident memory
// (VmRSS of the child) before the visitors came and once they are all online and the room has
// settled (the visitors acknowledge pushes in batches, as browsers do). It then does the
// same with a minimal socket.io server and N socket.io clients (socketio-peer.mjs, run by node),
// and prints both side by side: median and 95th percentile of the waits, the median time until
// the last visitor has a message, and kilobytes per connected session.
//
// With CLUSTER=N the room spans N processes: the benchmark starts a PostgreSQL of its own
// (initdb in a temporary folder, as the tests do), N servers that share the room through it,
// and spreads the visitors (and the senders) over them in turn; socket.io runs as N Node
// processes with its PostgreSQL adapter on the same PostgreSQL, its clients spread the same
// way. Memory is that of all N processes together (PostgreSQL's not counted, on either side).
//
// Run on demand from the repository root:
//   cmake --build build --target bench_chat && build/bench/bench_chat
// Settings (environment):
//   SESSIONS        comma-separated session counts (default 100,1000; 5000 works too)
//   SENDERS         visitors that send, in turn (default 3)
//   ROUNDS          messages measured per count, after one unmeasured warm-up (default 20)
//   CLIENT_THREADS  threads receiving pushes, on both sides' clients, each with its own share
//                   of the visitors (default 4)
//   NODE            the node program (default node)
//   CLUSTER         server processes sharing one room through PostgreSQL (default 1)
//   SHARE           with CLUSTER: threads of each of our processes (default cores / CLUSTER)
//   PAIRS           runs of ours and socket.io in turn per count (default 1); with more, the
//                   median of the pairs' ratios is printed too, since socket.io's own p95
//                   moves by a quarter from run to run

#include "ChatSite.h"
#include "ChildProcess.h"
#include "Visitor.h"
#include "support/TestPostgresServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

const std::filesystem::path kSourceDir = ORVANTA_SOURCE_DIR;

struct Settings {
  std::vector<int> sessions;
  int senders = 3;
  int rounds = 20;
  int pairs = 1;
  int clientThreads = 4;
  int processes = 1;
  // Threads of each of our processes in a cluster, 0 for the server's default (one per core).
  int share = 0;
  std::string node = "node";
};

int numberSetting(const char* name, int fallback)
{
  const char* value = std::getenv(name);
  if (!value || !*value)
    return fallback;
  const int number = std::atoi(value);
  if (number < 1)
    throw std::invalid_argument(std::string(name) + " must be a positive whole number");
  return number;
}

Settings readSettings()
{
  Settings settings;
  const char* sessions = std::getenv("SESSIONS");
  std::istringstream list(sessions && *sessions ? sessions : "100,1000");
  for (std::string item; std::getline(list, item, ',');) {
    const int count = std::atoi(item.c_str());
    if (count < 2)
      throw std::invalid_argument("SESSIONS holds counts of at least 2, separated by commas");
    settings.sessions.push_back(count);
  }
  settings.senders = numberSetting("SENDERS", settings.senders);
  settings.rounds = numberSetting("ROUNDS", settings.rounds);
  settings.pairs = numberSetting("PAIRS", settings.pairs);
  settings.clientThreads = numberSetting("CLIENT_THREADS", settings.clientThreads);
  settings.processes = numberSetting("CLUSTER", settings.processes);
  // Each process of a cluster gets its share of the cores, as if it ran on a machine of its
  // own: three processes of one thread per core each would crowd the machine six times over.
  if (settings.processes > 1)
    settings.share =
        numberSetting("SHARE", std::max(2, static_cast<int>(std::thread::hardware_concurrency()) /
                                               settings.processes));
  if (const char* node = std::getenv("NODE"); node && *node)
    settings.node = node;
  return settings;
}

// What one server did for N sessions; waits in microseconds.
struct Figures {
  std::vector<double> waits;
  std::vector<double> lastWaits;
  double kilobytesPerSession = 0;
};

double percentile(std::vector<double> values, double fraction)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

double median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The child mode: serve until the parent closes our input.
int serve(const std::string& database, int threads)
{
  const ChatSite site(kSourceDir, database, threads);
  std::cout << site.port() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}

// Several servers at once, and their memory together.
class Servers {
public:
  Servers(int count, const std::vector<std::string>& argv)
  {
    for (int i = 0; i < count; ++i)
      children_.push_back(std::make_unique<ChildProcess>(argv));
    for (auto& child : children_)
      ports_.push_back(child->readLine());
  }

  const std::vector<std::string>& ports() const { return ports_; }

  long residentKilobytes() const
  {
    long sum = 0;
    for (const auto& child : children_)
      sum += child->residentKilobytes();
    return sum;
  }

private:
  std::vector<std::unique_ptr<ChildProcess>> children_;
  std::vector<std::string> ports_;
};

// How long the room is left to settle before its memory is read, on both sides.
constexpr auto kSettling = 2 * Visitor::kLongestAckDelay;

Figures measureOurs(const Settings& settings, int count, const std::string& database)
{
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--serve", database, std::to_string(settings.share)};
  const Servers servers(settings.processes, argv);
  const long before = servers.residentKilobytes();

  // Each client thread has its own context and its share of the visitors, as each worker of
  // socket.io's driver has its own loop and its share of the clients.
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
  for (int t = 0; t < settings.clientThreads; ++t)
    contexts.push_back(std::make_unique<boost::asio::io_context>(1));
  const auto pollAll = [&contexts] {
    for (auto& io : contexts) {
      io->restart();
      io->poll();
    }
  };
  std::atomic<int> pending = 0;
  std::vector<std::unique_ptr<Visitor>> visitors;
  for (int i = 0; i < count; ++i) {
    const std::string& port = servers.ports()[static_cast<std::size_t>(i) % servers.ports().size()];
    visitors.push_back(
        std::make_unique<Visitor>(*contexts[static_cast<std::size_t>(i) % contexts.size()],
                                  static_cast<unsigned short>(std::stoi(port)), pending));
    // The visitors so far read what the newcomer's login brought them, as browsers would.
    pollAll();
  }
  // The room settles first: the visitors acknowledge what the logins brought them, as
  // browsers do within a fraction of a second, so that the memory counted is what the sessions
  // hold, not the updates kept until the browser confirms them.
  const auto settled = Visitor::Clock::now() + kSettling;
  while (Visitor::Clock::now() < settled) {
    pollAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Figures figures;
  figures.kilobytesPerSession =
      static_cast<double>(servers.residentKilobytes() - before) / static_cast<double>(count);

  const auto senders = static_cast<std::size_t>(std::min(settings.senders, count));
  for (int round = 0; round <= settings.rounds; ++round) {
    const std::size_t from = static_cast<std::size_t>(round) % senders;
    const std::string text = "message " + std::to_string(round) + " from " + std::to_string(from);
    for (std::size_t i = 0; i < visitors.size(); ++i)
      if (i != from)
        visitors[i]->expect(text);
    pending = count - 1;
    std::vector<std::jthread> receivers;
    for (auto& io : contexts) {
      io->restart();
      receivers.emplace_back([&io = *io] {
        const auto work = boost::asio::make_work_guard(io);
        io.run();
      });
    }
    const Visitor::Clock::time_point sent = Visitor::Clock::now();
    visitors[from]->say(text);
    for (int left = pending.load(); left > 0; left = pending.load())
      pending.wait(left);
    for (auto& io : contexts)
      io->stop();
    receivers.clear();

    double last = 0;
    for (std::size_t i = 0; i < visitors.size(); ++i) {
      if (i == from)
        continue;
      const double wait =
          std::chrono::duration<double, std::micro>(visitors[i]->arrival() - sent).count();
      last = std::max(last, wait);
      if (round > 0)
        figures.waits.push_back(wait);
    }
    if (round > 0)
      figures.lastWaits.push_back(last);
  }
  return figures;
}

std::vector<double> numbers(const boost::json::value& list)
{
  std::vector<double> result;
  for (const auto& item : list.as_array())
    result.push_back(item.to_number<double>());
  return result;
}

Figures measureSocketIo(const Settings& settings, int count, const std::string& database)
{
  const std::string peer = (kSourceDir / "bench/chat/socketio-peer.mjs").string();
  std::vector<std::string> argv = {settings.node, peer, "serve"};
  if (!database.empty())
    argv.push_back(database);
  const Servers servers(database.empty() ? 1 : settings.processes, argv);
  const long before = servers.residentKilobytes();
  std::string ports;
  for (const auto& port : servers.ports())
    ports += (ports.empty() ? "" : ",") + port;

  ChildProcess driver({settings.node, peer, "drive", ports, std::to_string(count),
                       std::to_string(settings.senders), std::to_string(settings.rounds),
                       std::to_string(settings.clientThreads)});
  const std::string connected = driver.readLine();
  if (connected != "connected")
    throw std::runtime_error("the socket.io driver said: " + connected);
  std::this_thread::sleep_for(kSettling);
  Figures figures;
  figures.kilobytesPerSession =
      static_cast<double>(servers.residentKilobytes() - before) / static_cast<double>(count);
  driver.writeLine("go");
  const boost::json::value result = boost::json::parse(driver.readLine());
  figures.waits = numbers(result.at("waits"));
  figures.lastWaits = numbers(result.at("last"));
  return figures;
}

void printRow(int count, const char* name, const Figures& figures)
{
  std::cout << std::setw(8) << count << "  " << std::left << std::setw(10) << name << std::right
            << std::fixed << std::setprecision(2) << std::setw(11)
            << percentile(figures.waits, 0.5) / 1000 << std::setw(10)
            << percentile(figures.waits, 0.95) / 1000 << std::setw(14)
            << percentile(figures.lastWaits, 0.5) / 1000 << std::setw(14) << std::setprecision(1)
            << figures.kilobytesPerSession << std::endl;
}

void raiseFileLimit()
{
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Whether node finds socket.io's PostgreSQL adapter and its driver (devDependencies).
bool socketIoAdapterInstalled()
{
  const auto modules = kSourceDir / "node_modules";
  return std::filesystem::exists(modules / "@socket.io/postgres-adapter/package.json") &&
         std::filesystem::exists(modules / "pg/package.json");
}

int run()
{
  const Settings settings = readSettings();
  raiseFileLimit();
  std::unique_ptr<TestPostgresServer> postgres;
  bool adapter = false;
  if (settings.processes > 1) {
    postgres = std::make_unique<TestPostgresServer>();
    adapter = socketIoAdapterInstalled();
    std::cout << "ours: " << settings.processes << " processes of " << settings.share
              << " threads sharing the room through PostgreSQL " << postgres->port() << "; "
              << (adapter ? "socket.io: " + std::to_string(settings.processes) +
                                " Node processes with @socket.io/postgres-adapter on it"
                          : std::string("socket.io: ONE process (the PostgreSQL adapter is not "
                                        "installed: npm ci)"))
              << "; memory of all processes, per session\n";
  }
  std::cout << "sessions  server     median ms    p95 ms  last median   kB/session\n";
  for (const int count : settings.sessions) {
    std::vector<double> ratios;
    for (int pair = 0; pair < settings.pairs; ++pair) {
      const std::string database = postgres ? postgres->createDatabase() : std::string();
      const Figures ours = measureOurs(settings, count, database);
      printRow(count, "ours", ours);
      const Figures theirs =
          measureSocketIo(settings, count, adapter ? postgres->createDatabase() : std::string());
      printRow(count, "socket.io", theirs);
      ratios.push_back(percentile(ours.waits, 0.95) / percentile(theirs.waits, 0.95));
      std::cout << std::setw(8) << count << "  p95 ours / socket.io: " << std::setprecision(2)
                << ratios.back() << std::endl;
    }
    if (ratios.size() > 1)
      std::cout << std::setw(8) << count << "  median of " << ratios.size()
                << " pairs, p95 ours / socket.io: " << std::setprecision(2)
                << median(ratios) << std::endl;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  try {
    if (argc > 1 && std::string(argv[1]) == "--serve")
      return serve(argc > 2 ? argv[2] : "", argc > 3 ? std::atoi(argv[3]) : 0);
    return run();
  } catch (const std::exception& error) {
    std::cerr << "bench_chat: " << error.what() << std::endl;
    return 1;
  }
}
