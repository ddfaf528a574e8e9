#pragma once

#include "http/ConnectionRegistry.h"
#include "http/WebSocketConnection.h"
#include "http/WebSocketFrame.h"
#include "http/WebSocketSweep.h"

#include <Wt/WServer.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

namespace Wt::detail {

class ServerImpl;

/// A WebSocket after the upgrade, plain or over TLS (`Stream` as in `HttpConnection`): writes
/// the handshake answer, then hands itself to the application host as a `WebSocketConnection`.
/// Runs on the connection's network context; one write at a time from a queue.
///
/// Memory: an idle socket waits on a read into a few bytes of its own (room for a header and a
/// short frame) and holds no message buffer, no queued frame and no timer; its time-outs are
/// kept by the shared `WebSocketSweep`. A message's buffer exists from its first frame until it
/// is handed over.
template <class Stream>
class WebSocketSession : public WebSocketConnection,
                         public Closeable,
                         public WebSocketSweep::Watched,
                         public std::enable_shared_from_this<WebSocketSession<Stream>> {
public:
  WebSocketSession(Stream&& stream, ServerImpl& server, Http::Request request,
                   const WServer::EntryPoint* entryPoint);
  ~WebSocketSession() override;

  /// Writes `head`, the handshake answer of `WebSocketHandshake::answer`; once it is written
  /// the host gets the connection.
  void accept(std::string head);

  const Http::Request& request() const override { return request_; }
  void start(MessageHandler onMessage, CloseHandler onClose) override;
  using WebSocketConnection::send;
  void send(std::shared_ptr<const std::string> text) override;
  void close() override;
  void closeNow() override;

private:
  enum class State : std::uint8_t { Handshake, Open, Closing, Closed };

  // A plain socket goes bare: a `tcp_stream` keeps three timers that would stay unused.
  using Transport = std::conditional_t<std::is_same_v<Stream, boost::beast::tcp_stream>,
                                       boost::asio::ip::tcp::socket, Stream>;

  struct Frame {
    std::shared_ptr<const std::string> payload; // never null
    websocket::Opcode opcode;
  };

  ServerImpl& server_;
  Transport stream_;
  Http::Request request_;
  const WServer::EntryPoint* entryPoint_;
  std::uint64_t registryId_ = 0;
  MessageHandler onMessage_;
  CloseHandler onClose_;

  websocket::FrameHeader frame_;
  // Bytes read and not yet taken: the next header, and what of its payload came with it.
  static constexpr std::size_t kInputSize = 32;
  static_assert(kInputSize >= websocket::kMaxHeaderSize, "the input must hold a whole header");
  std::array<std::uint8_t, kInputSize> in_{};
  std::uint8_t inStart_ = 0;
  std::uint8_t inEnd_ = 0;
  // The data message being read (empty between messages) and its kind, Continuation for none.
  std::string message_;
  websocket::Opcode messageOpcode_ = websocket::Opcode::Continuation;
  std::string control_;

  // The handshake answer while it is written, then nothing.
  std::string handshake_;
  std::list<Frame> queue_;
  std::array<std::uint8_t, 10> writeHead_{};

  WebSocketSweep::Clock::time_point lastReceived_;
  WebSocketSweep::Clock::time_point deadline_;
  State state_ = State::Handshake;
  bool reading_ = false;
  bool writing_ = false;
  bool pinged_ = false;
  bool closeQueued_ = false;
  bool closeSent_ = false;
  bool peerClosed_ = false;
  bool failed_ = false;

  std::shared_ptr<WebSocketSweep::Watched> keepAlive() override;
  void due() override;
  void on_due();

  void on_accept(boost::beast::error_code ec);
  void do_read();
  void read_more();
  void received();
  void take_frames();
  void on_frame();
  void on_control();
  void on_message();
  void fail(websocket::CloseCode code);
  void queue(websocket::Opcode opcode, std::shared_ptr<const std::string> payload);
  void queue(websocket::Opcode opcode, std::string payload);
  void queueClose(std::string payload);
  void dropQueued();
  void do_write();
  void on_write(boost::beast::error_code ec);
  void on_close_sent();
  void do_drain();
  void teardown();
  boost::asio::ip::tcp::socket& socket();
};

} // namespace Wt::detail
