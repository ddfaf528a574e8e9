#pragma once

#include <Wt/Http/Request.h>

#include <functional>
#include <memory>
#include <string>

namespace Wt::detail {

/// One accepted WebSocket, as the HTTP layer hands it to the application host. Text messages
/// only. Owned by shared pointers (the HTTP layer holds one while the socket is open).
///
/// Threads: `send` and `close` may be called from any thread; they are queued on the socket's
/// strand. The handlers run on that strand, one at a time, in message order; set them right
/// away in `ApplicationHost::handleWebSocket` (messages are only read once `start()` is called).
class WebSocketConnection {
public:
  using MessageHandler = std::function<void(std::string message)>;
  using CloseHandler = std::function<void()>;

  virtual ~WebSocketConnection() = default;

  /// The upgrade request as far as it tells where the socket belongs: method, path, query,
  /// scheme, server name and port, client address (proxy-aware), and the `Host` and `Origin`
  /// headers. Its other headers and its cookies are not kept: a socket may stay open for hours.
  virtual const Http::Request& request() const = 0;

  /// The `Origin` header of the upgrade request ("" when absent).
  std::string origin() const { return request().headerValue("Origin"); }

  /// True when the origin names the same scheme, host and port as the request's `Host`
  /// (the only origin an application session accepts).
  bool originMatchesHost() const;

  /// Sets the handlers and starts reading. `onClose` runs once, whoever closes.
  virtual void start(MessageHandler onMessage, CloseHandler onClose) = 0;

  /// Queues a text message; dropped when the socket is closed. Messages larger than the
  /// configured maximum request size are refused by the peer's limit, not here. The text is
  /// shared, not copied: the caller may keep it (to send again after a reconnect) but must
  /// not change it.
  virtual void send(std::shared_ptr<const std::string> text) = 0;
  void send(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

  /// Closes the socket (normal closure) after the queued messages.
  virtual void close() = 0;
};

} // namespace Wt::detail
