/*
 * Turns HTTP requests, WebSocket messages and tasks posted by the server into work on sessions. A
 * first request to an entry point makes a session entry in the table. Later events and socket
 * messages find that entry by its id, and the session's own work is queued on the entry's strand,
 * so it needs no lock. The entry's atomic state moves from provisional to open to ended, and the
 * two counters follow these moves. A timer sweep ends what has expired and schedules itself again
 * while sessions remain. Shutdown empties the table and waits until each session taken from it has
 * been destroyed on its strand.
 */
#include "app/SessionHost.h"

#include <Wt/Utils.h>

#include "app/EventJson.h"
#include "app/NewSessionLimiter.h"
#include "app/PageWriter.h"
#include "app/ProvisionalPool.h"
#include "app/RefusalAnswer.h"
#include "app/RuntimeScript.h"
#include "app/SessionTable.h"
#include "app/WebSession.h"
#include "http/Configuration.h"
#include "http/Allocator.h"
#include "core/Log.h"

#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace Wt::detail {

namespace {

namespace asio = boost::asio;
using Entry = SessionEntry;

/// How often expired sessions are looked for, at most.
constexpr std::chrono::seconds kSweepInterval{5};
/// How often the sweep reports the sessions it holds (at level info).
constexpr std::chrono::seconds kReportInterval{60};
/// How long a visitor turned away because the server is full is asked to wait.
constexpr std::chrono::seconds kFullRetryAfter{30};

// Marked `no-store` because the answer to an event depends on the session's state at that moment,
// so a cached copy must not be used again.
Http::Response jsonAnswer(int status, const std::string& body)
{
  Http::Response response;
  response.setStatus(status);
  response.setMimeType("application/json");
  response.addHeader("Cache-Control", "no-store");
  response.setBody(body);
  return response;
}

Http::Response textAnswer(int status, const std::string& text)
{
  Http::Response response;
  response.setStatus(status);
  response.setMimeType("text/plain; charset=utf-8");
  response.setBody(text + "\n");
  return response;
}

// The strand and timer handlers capture a plain `this`, so the host has to outlive them. Locks are
// held briefly and not across calls into a session.
class SessionHost : public ApplicationHost {
public:
  explicit SessionHost(WServer& server)
      : server_(server), newSessions_(server.configuration().maxNewSessionsPerMinute()),
        sweeper_(server.ioContext())
  {
  }

  // After `shutdown()` nothing is left; a server that never ran has no threads to go to, so
  // sessions that are still here go on this thread.
  ~SessionHost() override
  {
    for (auto& entry : sessions_.takeAll())
      entry->session.reset();
  }

  void handleRequest(const WServer::EntryPoint* entryPoint, Http::Request&& request,
                     Completion done) override;
  bool isWebSocketPath(const std::string& p) const override
  {
    return p == path(RuntimePaths::kWebSocket);
  }
  void handleWebSocket(const WServer::EntryPoint* entryPoint,
                       std::shared_ptr<WebSocketConnection> connection) override;
  // Copies both functions into temporaries, which bind to the rvalue overload below. Passing the
  // parameters on directly would select this overload again and recurse without end.
  void post(const std::string& sessionId, const std::function<void()>& task,
            const std::function<void()>& fallback) override
  {
    post(sessionId, std::function<void()>(task), std::function<void()>(fallback));
  }
  void post(const std::string& sessionId, std::function<void()>&& task,
            std::function<void()>&& fallback) override;
  void shutdown() override;

private:
  WServer& server_;
  SessionTable sessions_;
  NewSessionLimiter newSessions_;
  ProvisionalPool provisionalOrder_;
  // Changed only by `confirm` and `markEnded`, when they win a state change, so it stays in step
  // with the entries' states. The limit on open sessions is tested against it.
  std::atomic<std::size_t> open_{0};
  // Raised in `startSession` and lowered when a session is confirmed or ended.
  std::atomic<std::size_t> provisional_{0};
  // Sessions started and ended so far; the sweep gives free memory back when it moved.
  std::atomic<std::uint64_t> changes_{0};
  std::uint64_t changesAtTrim_ = 0;  // the sweep's own
  std::mutex mutex_;  // the sweep's timer, shutdown and widget sets' origins
  asio::steady_timer sweeper_;
  // Set under the mutex; read without it first, so that every new session does not take the
  // mutex only to find the sweep already scheduled.
  std::atomic<bool> sweeping_{false};
  // Set once, under the mutex, and not cleared again. The checks without the mutex are only
  // shortcuts.
  std::atomic<bool> shutDown_{false};
  std::int64_t lastReportMs_ = steadyNowMs();  // the sweep's own

  const Configuration& config() const { return server_.configuration(); }
  std::string path(const char* below) const { return config().deployPath() + below; }

  std::shared_ptr<Entry> find(const std::string& id) { return sessions_.find(id); }
  void confirm(Entry& entry);
  bool markEnded(Entry& entry);
  void end(const std::shared_ptr<Entry>& entry);
  bool expired(const Entry& entry, std::int64_t now) const;

  void startSession(const WServer::EntryPoint& entryPoint, Http::Request&& request, Completion done);
  void handleEvent(Http::Request&& request, Completion done);
  bool originAllowed(Entry& entry, const std::string& origin, const Http::Request& request);
  void addCors(Http::Response& response, const std::string& origin);
  void onSocketMessage(const std::shared_ptr<WebSocketConnection>& connection,
                       std::weak_ptr<Entry>& bound, const std::string& message);
  void scheduleSweep();
  void sweep();
  void destroy(const std::shared_ptr<Entry>& entry, std::function<void()> afterwards);
};

// Only the exchange from Provisional succeeds. Repeated events on an open session change nothing,
// and an ended session cannot be opened again, so each session moves between the counters once.
void SessionHost::confirm(Entry& entry)
{
  SessionState expected = SessionState::Provisional;
  if (entry.state.compare_exchange_strong(expected, SessionState::Open, std::memory_order_acq_rel)) {
    provisional_.fetch_sub(1, std::memory_order_relaxed);
    open_.fetch_add(1, std::memory_order_relaxed);
  }
}

// The exchange hands the former state to exactly one caller as something other than Ended. That
// caller adjusts the counter and gets true, which obliges it to destroy the session; later callers
// get false and must leave it alone.
bool SessionHost::markEnded(Entry& entry)
{
  switch (entry.state.exchange(SessionState::Ended, std::memory_order_acq_rel)) {
  case SessionState::Provisional:
    provisional_.fetch_sub(1, std::memory_order_relaxed);
    changes_.fetch_add(1, std::memory_order_relaxed);
    return true;
  case SessionState::Open:
    open_.fetch_sub(1, std::memory_order_relaxed);
    changes_.fetch_add(1, std::memory_order_relaxed);
    return true;
  case SessionState::Ended:
    return false;
  }
  return false;
}

// May be called from any thread, also from a handler running on the entry's strand: `destroy` only
// queues the deletion, so the session outlives the handler that asked for its end.
void SessionHost::end(const std::shared_ptr<Entry>& entry)
{
  if (!markEnded(*entry))
    return;
  sessions_.remove(entry);
  destroy(entry, {});
}

// Tells whether the sweep may take the entry. It only reads atomics and constants, so it needs no
// strand.
bool SessionHost::expired(const Entry& entry, std::int64_t now) const
{
  using std::chrono::milliseconds;
  const auto ms = [](std::chrono::seconds s) { return std::chrono::duration_cast<milliseconds>(s).count(); };
  switch (entry.state.load(std::memory_order_acquire)) {
  case SessionState::Provisional:
    // Counted from creation, so activity does not extend it. With a provisional timeout of 60 s
    // and a session timeout of 600 s, an age of 60000 ms stays and 60001 ms expires.
    return now - entry.createdMs > ms(std::min(config().provisionalTimeout(), config().sessionTimeout()));
  case SessionState::Open: {
    // Activity noted after the sweep read its clock makes this negative; the signed type then
    // keeps the session alive.
    const std::int64_t silence = now - entry.lastActivity.load(std::memory_order_relaxed);
    // A connected socket leaves only the session timeout in force. With 600 s and a grace of 30 s,
    // 45 s of silence ends a session without a socket but not one with it.
    return silence > ms(config().sessionTimeout()) ||
           (!entry.socketOpen.load(std::memory_order_relaxed) && silence > ms(config().disconnectGrace()));
  }
  case SessionState::Ended:
    return true;
  }
  return true;
}

// The order of the tests matters: the runtime's paths are settled before the entry point is looked
// at, so an application deployed at the root does not receive them.
void SessionHost::handleRequest(const WServer::EntryPoint* entryPoint, Http::Request&& request,
                                Completion done)
{
  const std::string& p = request.path();
  // The path contains the version of the script. A request for another version does not match and
  // falls through to the 404 for the prefix.
  if (p == path(RuntimePaths::script().c_str()))
    return done(runtimeScriptAnswer(request));
  if (p == path(RuntimePaths::kEvent)) {
    if (request.method() != "POST")
      return done(textAnswer(405, "Events are posted."));
    return handleEvent(std::move(request), std::move(done));
  }
  if (p.starts_with(path(RuntimePaths::kPrefix)) || !entryPoint)
    return done(textAnswer(404, "Not found."));
  if (request.method() != "GET" && request.method() != "HEAD")
    return done(textAnswer(405, "Only GET and HEAD are served here."));
  // A widget set answers only at its exact path, while an application also takes the paths below
  // its own, which therefore pass here.
  if (entryPoint->type == EntryPointType::WidgetSet && p != entryPoint->path)
    return done(textAnswer(404, "Not found."));
  startSession(*entryPoint, std::move(request), std::move(done));
}

void SessionHost::startSession(const WServer::EntryPoint& entryPoint, Http::Request&& request,
                               Completion done)
{
  SessionSettings settings;
  settings.type = entryPoint.type;
  settings.entryPath = entryPoint.path;
  settings.deployPath = config().deployPath();
  settings.favicon = entryPoint.favicon;
  settings.maxEventSize = config().maxRequestSize();
  settings.appRoot = server_.appRoot();
  settings.docRoot = server_.docRoot();

  // A quarter of the shorter limit, so that several keep-alives fit into it. Limits of 600 s and
  // 60 s give 15 s; a limit of 3 s divides to 0 and is raised to 1.
  settings.keepAliveSeconds = static_cast<int>(
      std::max<long long>(1, std::min(config().sessionTimeout(), config().disconnectGrace()).count() / 4));

  if (shutDown_.load(std::memory_order_acquire))
    return done(textAnswer(503, "The server is stopping."));
  // A returned value means refusal and is the time to wait. This comes before the capacity test,
  // so an address over its limit gets this answer even when the server is full.
  if (auto wait = newSessions_.admit(request.clientAddress()))
    return done(refusalAnswer(request, entryPoint.type, Refusal::TooManyNewSessions, *wait, config().deployPath()));
  // Only confirmed sessions count here. Provisional ones are bounded further down, by ending the
  // oldest instead of refusing the visitor.
  if (open_.load(std::memory_order_relaxed) >= config().maxSessions())
    return done(refusalAnswer(request, entryPoint.type, Refusal::ServerFull, kFullRetryAfter, config().deployPath()));

  auto entry = std::make_shared<Entry>(server_.ioContext());
  entry->type = entryPoint.type;
  const std::string id = sessions_.add(entry);
  entry->session = std::make_unique<WebSession>(id, settings, &server_, request);
  // The entry owns the session, and the session keeps this callback. A shared pointer in it would
  // form a cycle that keeps both alive. If the entry is already gone, a fresh random id is
  // returned that no table knows.
  std::weak_ptr<Entry> weak = entry;
  entry->session->setIdRotation([this, weak] {
    auto e = weak.lock();
    return e ? sessions_.rekey(e) : Utils::hexEncode(Utils::randomBytes(16));
  });
  // `fetch_add` returns the count before this session, so one is added to include it. With 100
  // provisional sessions and a capacity of 100, the pool is told 101 and one has to go.
  for (auto& evicted : provisionalOrder_.add(entry, provisional_.fetch_add(1, std::memory_order_relaxed) + 1,
                                             config().maxProvisionalSessions()))
    end(evicted);
  changes_.fetch_add(1, std::memory_order_relaxed);
  scheduleSweep();
  // Copied because the task below runs later and must not depend on the caller's reference.
  ApplicationCreator create = entryPoint.create;
  asio::post(entry->strand, [this, entry, create, request = std::move(request), done = std::move(done)] {
    SessionAnswer answer = entry->session->start(create, request);
    // The response is already held in `answer`, and the destruction queued here runs only after
    // this handler returns, so the order of `end` and `done` does not endanger the answer.
    if (answer.ended)
      end(entry);
    done(std::move(answer.response));
  });
}

// For an application, a missing Origin passes here; the WebSocket path refuses that case itself.
bool SessionHost::originAllowed(Entry& entry, const std::string& origin, const Http::Request& request)
{
  if (entry.type == EntryPointType::Application) {
    if (origin.empty())
      return true;
    std::string host = request.serverName();
    const std::string& port = request.serverPort();
    const bool defaultPort = (request.urlScheme() == "http" && port == "80") ||
                             (request.urlScheme() == "https" && port == "443");
    return origin == request.urlScheme() + "://" + host + (defaultPort || port.empty() ? "" : ":" + port);
  }
  // A widget set belongs to the page that loaded it: its first request fixes the origin.
  std::lock_guard lock(mutex_);
  if (entry.origin.empty())
    entry.origin = origin.empty() ? "null" : origin;
  // A first request without Origin is stored as "null", since an empty string means not fixed yet.
  // Later requests match with no header or with a literal "null"; other origins need the
  // configured list.
  return origin == entry.origin || (origin.empty() && entry.origin == "null") ||
         config().isAllowedOrigin(origin);
}

// Names the one origin instead of a wildcard, so `Vary` is needed to keep a cache from giving the
// answer to a page of another origin. Without an origin no header is added.
void SessionHost::addCors(Http::Response& response, const std::string& origin)
{
  if (origin.empty())
    return;
  response.addHeader("Access-Control-Allow-Origin", origin);
  response.addHeader("Vary", "Origin");
}

// Parsing, lookup and the origin test run on the calling thread, so refused events cost the
// session's strand nothing. Only an accepted event is queued.
void SessionHost::handleEvent(Http::Request&& request, Completion done)
{
  boost::system::error_code error;
  boost::json::value body = parseEventJson(request.body(), error);
  if (error || !body.is_object())
    return done(jsonAnswer(400, R"({"error":"event refused: the body is not a JSON object"})"));
  const boost::json::object& event = body.as_object();
  const auto* sid = event.if_contains("session");
  if (!sid || !sid->is_string())
    return done(jsonAnswer(400, R"({"error":"event refused: no session id"})"));
  const std::string origin = request.headerValue("Origin");
  auto entry = find(std::string(sid->as_string()));
  // An entry can be marked ended shortly before it leaves the table, so finding it is not enough.
  if (!entry || entry->ended()) {
    // Carries the CORS headers because a widget set's script on another origin could not otherwise
    // read that it should reload.
    Http::Response gone = jsonAnswer(404, R"({"error":"the session has ended","reload":true})");
    addCors(gone, origin);
    return done(std::move(gone));
  }
  if (!originAllowed(*entry, origin, request))
    return done(jsonAnswer(403, R"({"error":"event refused: wrong origin"})"));
  // Handled before `noteActivity` and `confirm`, so leaving does not first turn a provisional
  // session into an open one.
  if (const auto* type = event.if_contains("type"); type && type->is_string() && type->as_string() == "leave") {
    // The page is going away (its runtime's beacon on `pagehide`): nobody will look again.
    end(entry);
    Http::Response left = jsonAnswer(200, "{}");
    addCors(left, origin);
    return done(std::move(left));
  }
  // Must come before `confirm`: an open session is judged by its last activity. Were a session
  // made 40 s ago opened first, a sweep in between could see 40 s of silence and end it under a 30
  // s grace.
  entry->noteActivity();
  confirm(*entry);
  // `event` refers into `body`, which is gone when this function returns, so the queued task gets
  // its own copy.
  auto shared = std::make_shared<boost::json::object>(event);
  asio::post(entry->strand, [this, entry, shared, origin, request = std::move(request),
                             done = std::move(done)] {
    // A destruction queued ahead of this task may have removed the session since the test above.
    // This check must also precede `applySocketAck`, which uses the session.
    if (!entry->session) {
      Http::Response gone = jsonAnswer(404, R"({"error":"the session has ended","reload":true})");
      addCors(gone, origin);
      return done(std::move(gone));
    }
    entry->applySocketAck();
    SessionAnswer answer = entry->session->handleEvent(*shared, request);
    if (entry->type == EntryPointType::WidgetSet)
      addCors(answer.response, origin);
    done(std::move(answer.response));
    if (answer.ended)
      end(entry);
  });
}

void SessionHost::handleWebSocket(const WServer::EntryPoint*, std::shared_ptr<WebSocketConnection> connection)
{
  // Shared by both callbacks: the first valid message stores the session's entry here, and the
  // close callback reads it. It is weak, so an idle connection does not keep an ended session's
  // entry alive.
  auto bound = std::make_shared<std::weak_ptr<Entry>>();
  // Weak, since a shared pointer inside the connection's own callbacks would keep the connection
  // alive through itself.
  std::weak_ptr<WebSocketConnection> weakConnection = connection;
  connection->start(
      [this, weakConnection, bound](std::string message) {
        if (auto c = weakConnection.lock())
          onSocketMessage(c, *bound, message);
      },
      [this, weakConnection, bound] {
        auto entry = bound->lock();
        if (!entry)
          return;
        asio::post(entry->strand, [entry, weakConnection] {
          // After a reconnect the entry already holds the newer socket, and the late close of the
          // old one must not clear it. The first test keeps an empty socket from matching an
          // expired connection.
          if (entry->socket && entry->socket == weakConnection.lock()) {
            entry->socket.reset();
            entry->socketOpen = false;
            // The grace for a page without a socket counts from here.
            entry->noteActivity();
          }
        });
      });
}

void SessionHost::onSocketMessage(const std::shared_ptr<WebSocketConnection>& connection,
                                  std::weak_ptr<Entry>& bound, const std::string& message)
{
  boost::system::error_code error;
  boost::json::value value = parseEventJson(message, error);
  if (error || !value.is_object()) {
    connection->close();
    return;
  }
  const auto& object = value.as_object();
  // A missing or non-integer acknowledgement stays 0, which `noteSocketAck` ignores because it
  // only ever raises the stored number.
  long long ack = 0;
  if (auto* a = object.if_contains("ack"); a && a->is_int64())
    ack = a->as_int64();

  auto entry = bound.lock();
  if (!entry) {
    // The first message names the session; until then the socket belongs to nobody.
    const auto* sid = object.if_contains("session");
    entry = sid && sid->is_string() ? find(std::string(sid->as_string())) : nullptr;
    // Browsers always send Origin with a WebSocket handshake; a page's socket without one
    // comes from something that is not a browser on the page and is refused.
    const bool originless =
        entry && entry->type == EntryPointType::Application && connection->origin().empty();
    if (!entry || originless ||
        !originAllowed(*entry, connection->origin(), connection->request())) {
      // An unknown session and a refused origin get the same answer, so the page reloads and
      // starts afresh instead of retrying with a dead id.
      connection->send(R"({"reload":true})");
      connection->close();
      return;
    }
    bound = entry;
    entry->noteActivity();
    confirm(*entry);
    // `socket` belongs to the strand, so the connection is attached there and not on this thread.
    asio::post(entry->strand, [entry, connection, ack] {
      if (!entry->session)
        return connection->close();
      // A session has one push socket, and the newest wins. The old one's close callback is queued
      // on this strand, so it runs after the new socket is in place and leaves it alone.
      if (entry->socket && entry->socket != connection)
        entry->socket->close();
      entry->socket = connection;
      entry->socketOpen = true;
      // Sent within the same strand task that attaches the socket, so these updates go out before
      // the push of any later task.
      for (auto& update : entry->session->resumeUpdates(ack))
        connection->send(std::move(update));
    });
    return;
  }
  // Once bound, a socket message only reports activity and an acknowledgement. Nothing is queued
  // on the strand; the next event or task applies the number.
  entry->noteActivity();
  entry->noteSocketAck(ack);
}

// The fallback runs at once on the caller's thread when the id is unknown, but on the strand when
// the session ends before its turn. It must therefore suit both, and it may be empty.
void SessionHost::post(const std::string& sessionId, std::function<void()>&& task,
                       std::function<void()>&& fallback)
{
  auto entry = find(sessionId);
  if (!entry) {
    if (fallback)
      fallback();
    return;
  }
  // Deferred, not posted: a session that posts to many others (a chat broadcast) queues the
  // tasks on its own thread without taking the shared queue's lock and waking a thread for
  // each; they move to the shared queue in one go when its handler returns, and the threads
  // that pick them up wake one another. Each session's tasks still run in the order posted.
  asio::defer(entry->strand, [entry, task = std::move(task), fallback = std::move(fallback)] {
    if (!entry->session) {
      if (fallback)
        fallback();
      return;
    }
    entry->applySocketAck();
    // `runTask` is told whether a socket exists, and the next line relies on that: it uses the
    // socket without a test whenever text comes back. The socket cannot change in between, as both
    // run on the strand.
    if (WebSession::UpdateText push = entry->session->runTask(task, entry->socket != nullptr))
      entry->socket->send(std::move(push));
  });
}

// Keeps at most one wait pending. Two threads can both pass the first test, so it is repeated
// under the mutex; a second `expires_after` would cancel the wait already set.
void SessionHost::scheduleSweep()
{
  if (sweeping_.load(std::memory_order_acquire) || shutDown_.load(std::memory_order_acquire))
    return;
  std::lock_guard lock(mutex_);
  if (sweeping_ || shutDown_)
    return;
  sweeping_ = true;
  // Often enough that no session outlives its limit by much more than half of it.
  const auto shortest = std::min({config().sessionTimeout(), config().disconnectGrace(), config().provisionalTimeout()});
  // A shortest limit of 60 s gives 30, cut to 5 s; 4 s gives 2 s; 1 s divides to 0 and is raised
  // to 1 s, so the timer cannot spin.
  const auto interval = std::clamp<std::chrono::seconds>(shortest / 2, std::chrono::seconds(1), kSweepInterval);
  sweeper_.expires_after(interval);
  sweeper_.async_wait([this](const boost::system::error_code& error) {
    {
      std::lock_guard lock(mutex_);
      // Cleared before `sweep()`, which could not schedule its successor otherwise.
      sweeping_ = false;
    }
    // `shutdown` cancels the timer, and the cancelled wait arrives here as an error.
    if (error)
      return;
    sweep();
  });
}

void SessionHost::sweep()
{
  const std::int64_t now = steadyNowMs();
  // `takeIf` has already removed these entries from the table, so `end` is not needed. `markEnded`
  // still decides, as a leaving page may have ended the same session meanwhile.
  for (auto& entry : sessions_.takeIf([&](const Entry& e) { return expired(e, now); }))
    if (markEnded(*entry))
      destroy(entry, {});
  if (now - lastReportMs_ >= std::chrono::duration_cast<std::chrono::milliseconds>(kReportInterval).count()) {
    lastReportMs_ = now;
    log(LogLevel::Info, "sessions: " + std::to_string(open_.load()) + " open, " + std::to_string(provisional_.load()) +
                            " provisional");
  }
  // Sessions that came and went leave free memory in the allocator's lists.
  if (const std::uint64_t changes = changes_.load(std::memory_order_relaxed); changes != changesAtTrim_) {
    changesAtTrim_ = changes;
    returnFreeMemory();
  }
  newSessions_.prune();
  // With a timeout of 60000 ms and `now` at 100000, entries made before 40000 are forgotten.
  provisionalOrder_.prune(now - std::chrono::duration_cast<std::chrono::milliseconds>(config().provisionalTimeout()).count());
  // With no sessions left the timer stays off until `startSession` sets it again.
  if (open_.load(std::memory_order_relaxed) + provisional_.load(std::memory_order_relaxed) > 0)
    scheduleSweep();
}

// Queued on the strand, so work already waiting there still finds the session, and work queued
// later finds it empty and gives up. The tasks' shared pointers keep the entry itself alive until
// then.
void SessionHost::destroy(const std::shared_ptr<Entry>& entry, std::function<void()> afterwards)
{
  asio::post(entry->strand, [entry, afterwards = std::move(afterwards)] {
    if (entry->socket) {
      entry->socket->send(R"({"reload":true})");
      entry->socket->close();
      entry->socket.reset();
    }
    entry->socketOpen = false;
    entry->session.reset();
    if (afterwards)
      afterwards();
  });
}

// Blocks until the strands have run the destructions, so the io context's threads must still be
// running, and it must not be called from a session's strand. A second call returns at once
// without waiting.
void SessionHost::shutdown()
{
  std::vector<std::shared_ptr<Entry>> all;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_)
      return;
    shutDown_ = true;
    sweeper_.cancel();
  }
  all = sessions_.takeAll();
  // All are marked before any is destroyed, so events that already hold an entry are turned away
  // early.
  for (auto& entry : all)
    markEnded(*entry);
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  std::size_t remaining = all.size();
  for (auto& entry : all) {
    // The references to local variables hold because the wait below lasts until the final
    // callback. It notifies while holding the mutex, so this function cannot return and destroy
    // the condition variable during the call.
    destroy(entry, [&] {
      std::lock_guard lock(doneMutex);
      if (--remaining == 0)
        doneSignal.notify_all();
    });
  }
  std::unique_lock lock(doneMutex);
  // The condition is tested before sleeping, so having no sessions, or callbacks that finished
  // early, does not hang.
  doneSignal.wait(lock, [&] { return remaining == 0; });
}

} // namespace

// The host keeps a reference to `server`, which must outlive it.
std::unique_ptr<ApplicationHost> createSessionHost(WServer& server)
{
  return std::make_unique<SessionHost>(server);
}

} // namespace Wt::detail
