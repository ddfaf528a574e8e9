#include "app/SessionHost.h"

#include <Wt/Utils.h>

#include "app/PageWriter.h"
#include "app/WebSession.h"
#include "http/Configuration.h"

#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>

namespace Wt::detail {

namespace {

using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

/// How often expired sessions are looked for, at most.
constexpr std::chrono::seconds kSweepInterval{5};
/// The window of the per-address limit on new sessions.
constexpr std::chrono::seconds kNewSessionWindow{60};

std::int64_t nowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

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

/// One session with everything the host keeps for it. The session itself and the socket are
/// touched only on the strand.
struct Entry {
  explicit Entry(asio::io_context& io) : strand(asio::make_strand(io)) {}

  asio::strand<asio::io_context::executor_type> strand;
  std::unique_ptr<WebSession> session;
  std::shared_ptr<WebSocketConnection> socket;
  std::atomic<std::int64_t> lastActivity{nowMs()};
  std::atomic<bool> ended{false};
  EntryPointType type = EntryPointType::Application;
  std::string origin;  // a widget set's host page, fixed by its first request
  // The highest update number the push socket acknowledged. Browsers acknowledge every push,
  // so a chat message brings one acknowledgement from every session: they are only noted
  // here, on the network thread, and the session applies them before its next work instead
  // of being woken for each.
  std::atomic<long long> socketAck{0};

  void noteSocketAck(long long ack)
  {
    long long known = socketAck.load(std::memory_order_relaxed);
    while (ack > known && !socketAck.compare_exchange_weak(known, ack, std::memory_order_relaxed)) {
    }
  }
  // On the strand, with the session alive.
  void applySocketAck() { session->acknowledge(socketAck.load(std::memory_order_relaxed)); }
};

class SessionHost : public ApplicationHost {
public:
  explicit SessionHost(WServer& server) : server_(server), sweeper_(server.ioContext()) {}

  // After `shutdown()` nothing is left; a server that never ran has no threads to go to, so
  // sessions that are still here go on this thread.
  ~SessionHost() override
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : sessions_)
      entry->session.reset();
    sessions_.clear();
  }

  void handleRequest(const WServer::EntryPoint* entryPoint, Http::Request&& request,
                     Completion done) override;
  void handleWebSocket(const WServer::EntryPoint* entryPoint,
                       std::shared_ptr<WebSocketConnection> connection) override;
  void post(const std::string& sessionId, const std::function<void()>& task,
            const std::function<void()>& fallback) override;
  void shutdown() override;

private:
  WServer& server_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Entry>> sessions_;
  std::map<std::string, std::deque<Clock::time_point>> newSessions_;
  asio::steady_timer sweeper_;
  bool sweeping_ = false;
  bool shutDown_ = false;

  const Configuration& config() const { return server_.configuration(); }
  std::string path(const char* below) const { return config().deployPath() + below; }

  std::shared_ptr<Entry> find(const std::string& id);
  void remove(const std::shared_ptr<Entry>& entry);
  std::string newId();
  std::optional<Http::Response> admit(const std::string& clientAddress);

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

std::shared_ptr<Entry> SessionHost::find(const std::string& id)
{
  std::lock_guard lock(mutex_);
  auto i = sessions_.find(id);
  return i == sessions_.end() ? nullptr : i->second;
}

void SessionHost::remove(const std::shared_ptr<Entry>& entry)
{
  std::lock_guard lock(mutex_);
  for (auto i = sessions_.begin(); i != sessions_.end(); ++i) {
    if (i->second == entry) {
      sessions_.erase(i);
      return;
    }
  }
}

std::string SessionHost::newId()
{
  // 128 random bits; callers hold the lock, so the uniqueness check is exact.
  for (;;) {
    std::string id = Utils::hexEncode(Utils::randomBytes(16));
    if (!sessions_.count(id))
      return id;
  }
}

std::optional<Http::Response> SessionHost::admit(const std::string& clientAddress)
{
  if (sessions_.size() >= config().maxSessions())
    return textAnswer(503, "The server has too many visitors right now; please try again later.");
  auto& starts = newSessions_[clientAddress];
  const auto now = Clock::now();
  while (!starts.empty() && now - starts.front() > kNewSessionWindow)
    starts.pop_front();
  if (starts.size() >= config().maxNewSessionsPerMinute())
    return textAnswer(429, "Too many new sessions from your address; please wait a minute.");
  starts.push_back(now);
  return std::nullopt;
}

void SessionHost::handleRequest(const WServer::EntryPoint* entryPoint, Http::Request&& request,
                                Completion done)
{
  const std::string& p = request.path();
  if (p == path(RuntimePaths::script().c_str())) {
    Http::Response response;
    response.setMimeType("application/javascript; charset=utf-8");
    response.addHeader("Cache-Control", "public, max-age=31536000, immutable");
    response.setBody(RuntimePaths::source());
    return done(std::move(response));
  }
  if (p == path(RuntimePaths::kEvent)) {
    if (request.method() != "POST")
      return done(textAnswer(405, "Events are posted."));
    return handleEvent(std::move(request), std::move(done));
  }
  if (p.starts_with(path(RuntimePaths::kPrefix)) || !entryPoint)
    return done(textAnswer(404, "Not found."));
  if (request.method() != "GET" && request.method() != "HEAD")
    return done(textAnswer(405, "Only GET and HEAD are served here."));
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
  settings.timeoutSeconds = static_cast<int>(config().sessionTimeout().count());
  settings.maxEventSize = config().maxRequestSize();
  settings.appRoot = server_.appRoot();
  settings.docRoot = server_.docRoot();

  auto entry = std::make_shared<Entry>(server_.ioContext());
  entry->type = entryPoint.type;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_)
      return done(textAnswer(503, "The server is stopping."));
    if (auto refusal = admit(request.clientAddress()))
      return done(std::move(*refusal));
    const std::string id = newId();
    entry->session = std::make_unique<WebSession>(id, settings, &server_, request);
    sessions_.emplace(id, entry);
  }
  std::weak_ptr<Entry> weak = entry;
  entry->session->setIdRotation([this, weak] {
    std::lock_guard lock(mutex_);
    auto e = weak.lock();
    const std::string id = newId();
    if (e) {
      std::erase_if(sessions_, [&](const auto& item) { return item.second == e; });
      sessions_.emplace(id, e);
    }
    return id;
  });
  scheduleSweep();
  ApplicationCreator create = entryPoint.create;
  asio::post(entry->strand, [this, entry, create, request = std::move(request), done = std::move(done)] {
    SessionAnswer answer = entry->session->start(create, request);
    if (answer.ended) {
      remove(entry);
      destroy(entry, {});
    }
    done(std::move(answer.response));
  });
}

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
  return origin == entry.origin || (origin.empty() && entry.origin == "null") ||
         config().isAllowedOrigin(origin);
}

void SessionHost::addCors(Http::Response& response, const std::string& origin)
{
  if (origin.empty())
    return;
  response.addHeader("Access-Control-Allow-Origin", origin);
  response.addHeader("Vary", "Origin");
}

void SessionHost::handleEvent(Http::Request&& request, Completion done)
{
  boost::system::error_code error;
  boost::json::value body = boost::json::parse(request.body(), error);
  if (error || !body.is_object())
    return done(jsonAnswer(400, R"({"error":"event refused: the body is not a JSON object"})"));
  const boost::json::object& event = body.as_object();
  const auto* sid = event.if_contains("session");
  if (!sid || !sid->is_string())
    return done(jsonAnswer(400, R"({"error":"event refused: no session id"})"));
  const std::string origin = request.headerValue("Origin");
  auto entry = find(std::string(sid->as_string()));
  if (!entry || entry->ended) {
    Http::Response gone = jsonAnswer(404, R"({"error":"the session has ended","reload":true})");
    addCors(gone, origin);
    return done(std::move(gone));
  }
  if (!originAllowed(*entry, origin, request))
    return done(jsonAnswer(403, R"({"error":"event refused: wrong origin"})"));
  entry->lastActivity = nowMs();
  auto shared = std::make_shared<boost::json::object>(event);
  asio::post(entry->strand, [this, entry, shared, origin, request = std::move(request),
                             done = std::move(done)] {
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
    if (answer.ended) {
      remove(entry);
      destroy(entry, {});
    }
  });
}

void SessionHost::handleWebSocket(const WServer::EntryPoint*, std::shared_ptr<WebSocketConnection> connection)
{
  if (connection->request().path() != path(RuntimePaths::kWebSocket)) {
    connection->close();
    return;
  }
  auto bound = std::make_shared<std::weak_ptr<Entry>>();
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
          if (entry->socket && entry->socket == weakConnection.lock())
            entry->socket.reset();
        });
      });
}

void SessionHost::onSocketMessage(const std::shared_ptr<WebSocketConnection>& connection,
                                  std::weak_ptr<Entry>& bound, const std::string& message)
{
  boost::system::error_code error;
  boost::json::value value = boost::json::parse(message, error);
  if (error || !value.is_object()) {
    connection->close();
    return;
  }
  const auto& object = value.as_object();
  long long ack = 0;
  if (auto* a = object.if_contains("ack"); a && a->is_int64())
    ack = a->as_int64();

  auto entry = bound.lock();
  if (!entry) {
    // The first message names the session; until then the socket belongs to nobody.
    const auto* sid = object.if_contains("session");
    entry = sid && sid->is_string() ? find(std::string(sid->as_string())) : nullptr;
    if (!entry || !originAllowed(*entry, connection->origin(), connection->request())) {
      connection->send(R"({"reload":true})");
      connection->close();
      return;
    }
    bound = entry;
    entry->lastActivity = nowMs();
    asio::post(entry->strand, [entry, connection, ack] {
      if (!entry->session)
        return connection->close();
      if (entry->socket && entry->socket != connection)
        entry->socket->close();
      entry->socket = connection;
      for (auto& update : entry->session->resumeUpdates(ack))
        connection->send(std::move(update));
    });
    return;
  }
  entry->lastActivity = nowMs();
  entry->noteSocketAck(ack);
}

void SessionHost::post(const std::string& sessionId, const std::function<void()>& task,
                       const std::function<void()>& fallback)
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
  asio::defer(entry->strand, [entry, task, fallback] {
    if (!entry->session) {
      if (fallback)
        fallback();
      return;
    }
    entry->applySocketAck();
    std::optional<std::string> push = entry->session->runTask(task);
    if (push && entry->socket)
      entry->socket->send(std::move(*push));
  });
}

void SessionHost::scheduleSweep()
{
  std::lock_guard lock(mutex_);
  if (sweeping_ || shutDown_)
    return;
  sweeping_ = true;
  const auto interval = std::min<std::chrono::seconds>(kSweepInterval,
                                                       std::max<std::chrono::seconds>(std::chrono::seconds(1), config().sessionTimeout() / 2));
  sweeper_.expires_after(interval);
  sweeper_.async_wait([this](const boost::system::error_code& error) {
    {
      std::lock_guard lock(mutex_);
      sweeping_ = false;
    }
    if (error)
      return;
    sweep();
  });
}

void SessionHost::sweep()
{
  const std::int64_t limit = nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(config().sessionTimeout()).count();
  std::vector<std::shared_ptr<Entry>> expired;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    for (auto i = sessions_.begin(); i != sessions_.end();) {
      if (i->second->lastActivity < limit) {
        expired.push_back(i->second);
        i = sessions_.erase(i);
      } else {
        ++i;
      }
    }
    more = !sessions_.empty();
  }
  for (auto& entry : expired)
    destroy(entry, {});
  if (more)
    scheduleSweep();
}

void SessionHost::destroy(const std::shared_ptr<Entry>& entry, std::function<void()> afterwards)
{
  entry->ended = true;
  asio::post(entry->strand, [entry, afterwards = std::move(afterwards)] {
    if (entry->socket) {
      entry->socket->send(R"({"reload":true})");
      entry->socket->close();
      entry->socket.reset();
    }
    entry->session.reset();
    if (afterwards)
      afterwards();
  });
}

void SessionHost::shutdown()
{
  std::vector<std::shared_ptr<Entry>> all;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_)
      return;
    shutDown_ = true;
    sweeper_.cancel();
    for (auto& [id, entry] : sessions_)
      all.push_back(entry);
    sessions_.clear();
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  std::size_t remaining = all.size();
  for (auto& entry : all) {
    destroy(entry, [&] {
      std::lock_guard lock(doneMutex);
      if (--remaining == 0)
        doneSignal.notify_all();
    });
  }
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return remaining == 0; });
}

} // namespace

std::unique_ptr<ApplicationHost> createSessionHost(WServer& server)
{
  return std::make_unique<SessionHost>(server);
}

} // namespace Wt::detail
