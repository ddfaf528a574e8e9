#pragma once

#include "PushSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

// One visitor of the embeddable chat over the real protocol: it loads "/chat.js", opens the box
// (which logs it in under a guest name) and keeps the push WebSocket open, reading every push
// and acknowledging them in batches as the browser's runtime does, inside `io_context::run` or
// `poll` on any thread of the caller's choice. `expect` is for the caller's thread while the
// context is not running, `arrival` afterwards; `say`, `send` and `failure` may be called from one
// other thread while the context runs.
class Visitor {
public:
  using Clock = std::chrono::steady_clock;

  /// Connects, logs in and starts reading pushes; throws `Refused` when the server turns the
  /// visitor away (429, 503, or its session is gone), std::runtime_error (or Boost's
  /// system_error) when it answers otherwise than a browser expects. Each expected push
  /// that arrives counts `pending` down; the last one wakes its waiters (`std::atomic::wait`)
  /// and stops `io`. Both must outlive the visitor.
  /// Every connection comes from the address `from` (of 127.0.0.0/8).
  Visitor(boost::asio::io_context& io, unsigned short port, std::atomic<int>& pending,
          const boost::asio::ip::address& from = boost::asio::ip::make_address("127.0.0.1"));

  /// Sends `text` as typed into the message input followed by Enter.
  void say(const std::string& text);

  /// Posts one event of the runtime (its session and acknowledgement added) and returns the
  /// answer's body; throws as the constructor does when the server answers otherwise than 200.
  std::string send(boost::json::object event);

  /// The widget set's application id, the target of its JavaScript signals.
  const std::string& application() const { return application_; }

  /// The longest a visitor waits before it acknowledges what it received.
  static constexpr std::chrono::milliseconds kLongestAckDelay{300};

  /// Why the push socket stopped (a read error, or the server asking the page to reload);
  /// empty while it works.
  std::string failure() const;

  /// Waits for a push that contains `text`; `arrival()` then holds its time. Throws when the
  /// push socket has failed.
  void expect(const std::string& text);
  Clock::time_point arrival() const { return arrived_; }

private:
  boost::asio::io_context& io_;
  boost::asio::ip::tcp::endpoint endpoint_;
  boost::asio::ip::address from_;
  std::string host_;
  std::string origin_;
  PushSocket socket_;
  std::string session_;
  std::string application_;
  std::string input_;
  std::atomic<int>& pending_;
  boost::asio::steady_timer ackTimer_;
  bool ackTimerArmed_ = false;
  std::atomic<std::int64_t> applied_ = 0;
  // The last update number the server was told of.
  std::atomic<std::int64_t> acked_ = 0;
  std::string wanted_;
  Clock::time_point arrived_;
  mutable std::mutex failureMutex_;
  std::string failure_;

  // Handles one push; false when the socket is done.
  bool receive(const boost::system::error_code& error, std::string_view push);
  void fail(const std::string& why);
  void noteApplied(std::int64_t n);
  // The runtime's rule: at once when kAckBatch updates wait, else 100 to 300 ms (drawn each
  // time) after the first.
  static constexpr std::int64_t kAckBatch = 16;
  std::minstd_rand ackDelays_;
  // False when the socket broke (the failure is noted).
  bool acknowledgeSoon();
  bool acknowledge();
  std::string request(boost::beast::http::verb verb, const std::string& target,
                      const std::string& body);
};
