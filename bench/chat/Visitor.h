#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <string>

// One visitor of the embeddable chat over the real protocol: it loads "/chat.js", opens the box
// (which logs it in under a guest name) and keeps the push WebSocket open. Blocking calls run on
// the caller's thread; the wait started by `expect` completes inside `io_context::run` on any
// thread of the caller's choice. One visitor is used by one thread at a time.
class Visitor {
public:
  using Clock = std::chrono::steady_clock;

  /// Connects and logs in; throws std::runtime_error (or Boost's system_error) when the server
  /// answers otherwise than a browser expects.
  Visitor(boost::asio::io_context& io, unsigned short port);

  /// Sends `text` as typed into the message input followed by Enter.
  void say(const std::string& text);

  /// Starts waiting for a push that contains `text`; `arrival()` then holds its time.
  void expect(const std::string& text);
  Clock::time_point arrival() const { return arrived_; }

  /// Tells the server which updates have been applied, as the browser does; throws when the
  /// socket failed meanwhile (also when the last wait failed).
  void acknowledge();

private:
  boost::asio::io_context& io_;
  boost::asio::ip::tcp::endpoint endpoint_;
  std::string host_;
  std::string origin_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  boost::beast::flat_buffer buffer_;
  std::string session_;
  std::string input_;
  std::int64_t applied_ = 0;
  Clock::time_point arrived_;
  std::string failure_;

  void noteUpdate(const boost::json::object& update);
  std::string sendEvent(boost::json::object event);
  std::string request(boost::beast::http::verb verb, const std::string& target,
                      const std::string& body);
};
