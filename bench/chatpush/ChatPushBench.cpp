// What one chat message costs the server in every session that shows it: N visitors of the
// embeddable chat, each with its box open and holding its full hundred lines, and one more who
// sends; the time from sending until every visitor's push has been built and handed to its
// socket. The sessions are real (the server's session host, its strands on the application
// threads, the widgets and the updates as in the site); the requests and the push sockets are
// in memory (MemoryRoom), so no time goes to the network or the kernel.
//
// Run on demand from the repository root:
//   cmake --build build --target bench_chatpush && build/bench/bench_chatpush
// Settings (environment):
//   SESSIONS    visitors that receive every message (default 1000)
//   THREADS     the server's application threads (default 4)
//   ITERATIONS  messages measured, instead of as many as the benchmark library chooses
//
// Instructions per session and message, which do not depend on what else the machine does:
//   ITERATIONS=20 valgrind --tool=callgrind --instr-atstart=no build/bench/bench_chatpush
// Only the measured messages are instrumented; divide the total (callgrind_annotate's
// "PROGRAM TOTALS") by SESSIONS × ITERATIONS.

#include "MemoryRoom.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Lines a box keeps: once it holds them, every message also drops the oldest.
constexpr int kLinesKept = 100;

int setting(const char* name, int fallback)
{
  const char* value = std::getenv(name);
  return value && *value ? std::stoi(value) : fallback;
}

// The visitors with full boxes, and the one who speaks.
struct FullRoom {
  FullRoom(int sessions, int threads) : sessionCount(sessions), room(ORVANTA_SOURCE_DIR, threads)
  {
    for (int i = 0; i < sessions; ++i)
      room.join();
    sender = &room.join();
    for (int line = 0; line < kLinesKept; ++line)
      say("warm-up line " + std::to_string(line));
  }

  // Returns once every other visitor has the message.
  void say(const std::string& text)
  {
    room.pushes().expect(receivers());
    room.say(*sender, text);
    room.pushes().await();
  }

  std::int64_t receivers() const { return sessionCount; }

  const int sessionCount;
  MemoryRoom room;
  const MemoryRoom::Visitor* sender = nullptr;
};

void SendToAll(benchmark::State& state, FullRoom& full)
{
  const std::int64_t before = full.room.pushes().total();
  int message = 0;
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state)
    full.say("message " + std::to_string(message++) + " from the sender");
  CALLGRIND_STOP_INSTRUMENTATION;
  const std::int64_t pushes = full.room.pushes().total() - before;
  if (pushes != full.receivers() * message)
    state.SkipWithError(("every visitor should have had one push per message, but " +
                         std::to_string(pushes) + " came for " + std::to_string(message))
                            .c_str());
  state.counters["sessions"] = static_cast<double>(full.receivers());
  state.counters["per_session"] = benchmark::Counter(
      static_cast<double>(full.receivers() * message), benchmark::Counter::kIsRate |
                                                        benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  const int sessions = setting("SESSIONS", 1000);
  std::cerr << "opening " << sessions << " chat boxes and filling them..." << std::endl;
  auto full = std::make_unique<FullRoom>(sessions, setting("THREADS", 4));
  std::cerr << "a visitor's push: " << full->room.firstVisitor().socket->lastPush() << std::endl;
  auto* push = benchmark::RegisterBenchmark("SendToAll", [&full](benchmark::State& state) {
    SendToAll(state, *full);
  });
  push->UseRealTime()->Unit(benchmark::kMillisecond);
  if (const int iterations = setting("ITERATIONS", 0); iterations > 0)
    push->Iterations(iterations);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  full.reset();
  return 0;
}
