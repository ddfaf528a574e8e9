#pragma once

#include "http/ConnectionRegistry.h"
#include "http/RequestRouter.h"
#include "http/WebSocketConnection.h"

#include <Wt/WServer.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <memory>
#include <string>

namespace Wt::detail {

class ServerImpl;

/// A WebSocket after the upgrade, plain or over TLS (`Stream` as in `HttpConnection`): accepts
/// the handshake, then hands itself to the application host as a `WebSocketConnection`. Reads
/// and writes run on the connection's network context; one write at a time from a queue.
template <class Stream>
class WebSocketSession : public WebSocketConnection,
                         public Closeable,
                         public std::enable_shared_from_this<WebSocketSession<Stream>> {
public:
  WebSocketSession(Stream&& stream, ServerImpl& server, Http::Request request,
                   const WServer::EntryPoint* entryPoint);
  ~WebSocketSession() override;

  /// Answers the upgrade request; on success the host gets the connection.
  void accept(BeastRequest&& upgrade);

  const Http::Request& request() const override { return request_; }
  void start(MessageHandler onMessage, CloseHandler onClose) override;
  void send(std::string text) override;
  void close() override;
  void closeNow() override;

private:
  ServerImpl& server_;
  boost::beast::websocket::stream<Stream> ws_;
  boost::beast::flat_buffer buffer_;
  Http::Request request_;
  const WServer::EntryPoint* entryPoint_;
  std::uint64_t registryId_ = 0;
  MessageHandler onMessage_;
  CloseHandler onClose_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool closed_ = false;

  void on_accept(boost::beast::error_code ec);
  void do_read();
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  void do_write();
  void on_write(boost::beast::error_code ec, std::size_t bytes);
  void do_close();
  void finish();
};

} // namespace Wt::detail
