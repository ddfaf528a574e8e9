#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/json/object.hpp>

#include "Refused.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One visitor's page of the site over the browser runtime's protocol, on one keep-alive
// connection from its own address: the first page, its confirmation (the runtime's first
// keep-alive), then internal-path and signal events with the values of the page's fields,
// following the numbered updates and the session id's rotation as the runtime does. Each event's
// round trip is timed. Used by one thread; throws `Refused` as above, Boost's system_error when
// the server cannot be reached.
class Reader {
public:
  using Clock = std::chrono::steady_clock;

  Reader(unsigned short port, const boost::asio::ip::address& from);

  /// Loads `path` as a first page and confirms it; returns the page's HTML.
  std::string open(const std::string& path);

  /// Posts `event` and returns the HTML its answer's updates carry, one after another;
  /// `lastRoundTrip()` then holds its time.
  std::string send(boost::json::object event);

  /// An internal-path link's click (a path event); returns the HTML as `send` does.
  std::string go(const std::string& path) { return send({{"type", "path"}, {"path", path}}); }

  /// A click on the element `id` with the fields' `values`; returns the HTML as `send` does.
  std::string click(const std::string& id, boost::json::object values = {});

  /// A keep-alive when the page has sent nothing for the interval its boot data names.
  void keepAlive();

  std::chrono::duration<double, std::milli> lastRoundTrip() const { return lastRoundTrip_; }

private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::endpoint server_;
  boost::asio::ip::address from_;
  std::string host_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  bool connected_ = false;
  std::string session_;
  std::int64_t applied_ = 0;
  std::chrono::seconds keepAliveInterval_{30};
  Clock::time_point lastSent_;
  std::chrono::duration<double, std::milli> lastRoundTrip_{0};

  /// One request on the kept connection, connecting again once when the server has closed it.
  std::pair<int, std::string> request(bool post, const std::string& target,
                                      const std::string& body);
};

/// The id of the element whose start tag has `marker` right after its id attribute (for
/// example ` class="link" data-wt-s="click">Log in`) in `html`; empty when there is none.
std::string idBefore(const std::string& html, const std::string& marker);

/// The ids of the `<input>` and `<textarea>` fields in `html`, in order.
std::vector<std::string> fieldIds(const std::string& html);
