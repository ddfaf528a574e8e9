// Cost of the site's sessions: building a session and its first page, one event round trip,
// and the memory of idle sessions. Runs the session code directly (no sockets), as the server
// does on a worker thread. Run on demand: build bench_session, then ./bench_session.

#include "Home.h"

#include "app/WebSession.h"

#include <Wt/Http/Request.h>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Derived from this source's own path, not from the working directory:
// "bench/session/../../approot/" becomes "approot/" under the same root.
const std::string kAppRoot =
    (std::filesystem::path(__FILE__).parent_path() / "../../approot/").lexically_normal().string();

std::unique_ptr<Wt::detail::WebSession> newSession(int number, const std::string& path)
{
  Wt::detail::SessionSettings settings;
  settings.appRoot = kAppRoot;
  Wt::Http::Request request;
  request.setPath(path);
  request.setPathInfo(path);
  request.setServerName("127.0.0.1");
  request.setServerPort("8080");
  request.addHeader("User-Agent", "Mozilla/5.0 Chrome/120.0 Safari/537.36");
  return std::make_unique<Wt::detail::WebSession>("bench-" + std::to_string(number), settings,
                                                  nullptr, request);
}

std::string startPage(Wt::detail::WebSession& session)
{
  return session.start(createHomeApplication, Wt::Http::Request()).response.body();
}

// The second field of statm is the resident size in pages; with pages of 4 kB, 2560 pages give
// 10240.
long residentKilobytes()
{
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

void FirstPage(benchmark::State& state)
{
  int number = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The session is built and destroyed within the round, so the measured time covers both.
    auto session = newSession(++number, "/th/");
    bytes = startPage(*session).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FirstPage)->Unit(benchmark::kMillisecond);

void EventRoundTrip(benchmark::State& state)
{
  auto session = newSession(0, "/");
  startPage(*session);
  // The session starts at "/", so the first event goes to "/contact" and the next one back; no
  // event asks for the path the session is already on.
  const char* paths[] = {"/contact", "/"};
  long long ack = 0;
  int i = 0;
  for (auto _ : state) {
    boost::json::object event;
    event["session"] = session->id();
    event["type"] = "path";
    event["path"] = paths[i++ % 2];
    event["ack"] = ack;
    auto answer = session->handleEvent(event, Wt::Http::Request());
    benchmark::DoNotOptimize(answer.response.body());
    // Carries the acknowledgement into the next event, as one more than the session's own count;
    // the first event sends 0.
    ack = session->acknowledged() + 1;
  }
}
BENCHMARK(EventRoundTrip)->Unit(benchmark::kMicrosecond);

void IdleSessionMemory(benchmark::State& state)
{
  constexpr int kSessions = 1000;
  for (auto _ : state) {
    // Holds all the sessions until the second reading, so that none has given its memory back by
    // then. Room for them is reserved before the first reading, which spares the loop
    // reallocations.
    std::vector<std::unique_ptr<Wt::detail::WebSession>> sessions;
    sessions.reserve(kSessions);
    const long before = residentKilobytes();
    for (int i = 0; i < kSessions; ++i) {
      sessions.push_back(newSession(i, "/"));
      startPage(*sessions.back());
    }
    const long after = residentKilobytes();
    // Growth shared out over the sessions: 150000 kB more for 1000 sessions is 150 each.
    state.counters["kB_per_session"] = static_cast<double>(after - before) / kSessions;
  }
}
// One round only, since a second could reuse memory that the allocator kept from the first and
// show too little growth.
BENCHMARK(IdleSessionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
