#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// One visitor of the embeddable chat over the real protocol: it loads "/chat.js", opens the box
// (which logs it in under a guest name) and keeps the push WebSocket open, reading every push
// and acknowledging them as a browser does, inside `io_context::run` or `poll` on any thread of
// the caller's choice. `say` and `expect` are for the caller's thread while the context is not
// running; `arrival` afterwards.
class Visitor {
public:
  using Clock = std::chrono::steady_clock;

  /// Connects, logs in and starts reading pushes; throws std::runtime_error (or Boost's
  /// system_error) when the server answers otherwise than a browser expects. Each expected push
  /// that arrives counts `pending` down; the last one stops `io`. Both must outlive the visitor.
  Visitor(boost::asio::io_context& io, unsigned short port, std::atomic<int>& pending);

  /// Sends `text` as typed into the message input followed by Enter.
  void say(const std::string& text);

  /// Waits for a push that contains `text`; `arrival()` then holds its time. Throws when the
  /// push socket has failed.
  void expect(const std::string& text);
  Clock::time_point arrival() const { return arrived_; }

private:
  boost::asio::io_context& io_;
  boost::asio::ip::tcp::endpoint endpoint_;
  std::string host_;
  std::string origin_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  boost::beast::flat_buffer buffer_;
  std::string session_;
  std::string input_;
  std::atomic<int>& pending_;
  std::int64_t applied_ = 0;
  std::string wanted_;
  Clock::time_point arrived_;
  std::string failure_;

  void read();
  void noteUpdate(const boost::json::object& update);
  std::string sendEvent(boost::json::object event);
  std::string request(boost::beast::http::verb verb, const std::string& target,
                      const std::string& body);
};
