#pragma once

// The contract between the HTTP layer (this folder) and the application layer (src/app),
// which keeps the sessions. The HTTP layer does not depend on the application layer: the
// application layer implements `ApplicationHost` and installs a factory for it with
// `setApplicationHostFactory` from a static initializer. Because the toolkit parts are static
// libraries, that initializer must sit in a translation unit the program links anyway (for
// example the one of `WApplication`), or the linker drops it.

#include "http/WebSocketConnection.h"

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WServer.h>

#include <functional>
#include <memory>
#include <string>

namespace Wt::detail {

/// Keeps the sessions of the entry points. One per `WServer`, created in the server's
/// constructor (so `WServer::post` works before `start()`), destroyed in its destructor after
/// `shutdown()`.
///
/// Threads: `handleRequest` and `handleWebSocket` are called on the network threads, which
/// serve many connections each: they must return quickly and never block, so the host posts
/// the work to the session's strand on the application context (`WServer::ioContext()`, run
/// by the application threads) and answers through the completion. `post` may be called from
/// any thread. `shutdown()` is the only member that blocks.
class ApplicationHost {
public:
  /// Delivers the answer of a request. Call it exactly once, from any thread. The HTTP layer
  /// adds `Content-Length`, `Date` and the security headers.
  using Completion = std::function<void(Http::Response&&)>;

  virtual ~ApplicationHost() = default;

  /// A request for an entry point: a page, an event, a keep-alive, a widget-set script, a CORS
  /// preflight, or any request to the toolkit's own runtime paths.
  /// `entryPoint` is the widget-set entry point whose path equals the request path, else the
  /// application entry point whose path is the longest segment-wise prefix of it, else null
  /// (no entry point matches: answer 404 unless the path is the host's own).
  /// `request.pathInfo()` holds the path below the entry point's path (the internal path of an
  /// application). Methods are GET, HEAD, POST or OPTIONS; the body is complete and within the
  /// configured size limit. Static files, resources and malformed requests never get here.
  virtual void handleRequest(const WServer::EntryPoint* entryPoint, Http::Request&& request,
                             Completion done) = 0;

  /// True when a WebSocket handshake on `path` (decoded, below an entry point) may be accepted:
  /// the runtime's push path. Other upgrade requests are refused before the handshake.
  virtual bool isWebSocketPath(const std::string& path) const = 0;

  /// A WebSocket opened on the push path of an entry point (same matching as `handleRequest`). The
  /// handshake has already been accepted; the host checks `connection->origin()` (see
  /// `WebSocketConnection::originMatchesHost` and `Configuration::isAllowedOrigin`) and the
  /// session id that the browser sends as first message, and closes what it refuses.
  virtual void handleWebSocket(const WServer::EntryPoint* entryPoint,
                               std::shared_ptr<WebSocketConnection> connection) = 0;

  /// `WServer::post`: queue `task` on the session's strand, or run `fallback` (when not empty,
  /// on any thread) if the session does not exist.
  virtual void post(const std::string& sessionId, const std::function<void()>& task,
                    const std::function<void()>& fallback) = 0;

  /// The same, taking `task` and `fallback` over instead of copying them (a chat broadcast
  /// posts one task into every session). By default they are handed to the copying form.
  virtual void post(const std::string& sessionId, std::function<void()>&& task,
                    std::function<void()>&& fallback)
  {
    const std::function<void()>& taskRef = task;
    const std::function<void()>& fallbackRef = fallback;
    post(sessionId, taskRef, fallbackRef);
  }

  /// Called by `WServer::stop()` after the listener has closed and before the server's threads
  /// are joined (they still run, so session work can finish on them). Must destroy every
  /// session (their applications' destructors run) before it returns; later requests may be
  /// refused. Called at most once per `start()`.
  virtual void shutdown() = 0;
};

/// Creates the host of a server. The server outlives the host.
using ApplicationHostFactory = std::unique_ptr<ApplicationHost> (*)(WServer& server);

/// Installs the factory used by every `WServer` constructed afterwards. Without one, an
/// application entry point answers with a minimal HTML page and a widget set with 404.
void setApplicationHostFactory(ApplicationHostFactory factory);

} // namespace Wt::detail
