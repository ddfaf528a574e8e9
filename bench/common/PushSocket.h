#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The client end of a WebSocket as lean as a load client needs: thousands of them on a few
// threads read every push of a chat room, so each message costs one read call and no copy.
// It speaks what the site's server sends (unfragmented text frames, pings, a close) and fails
// on anything else. Not thread-safe: one thread (the context's) uses it at a time.
class PushSocket {
public:
  /// Called with each text message (valid until it returns), or with an error once the
  /// socket failed or closed; reading stops after an error or when it returns false.
  using MessageHandler = std::function<bool(const boost::system::error_code&, std::string_view)>;

  explicit PushSocket(boost::asio::io_context& io);

  /// Connects from `from` and upgrades `path` with the browser's `origin`. Throws Boost's
  /// system_error when the connection fails, std::runtime_error when the server refuses.
  void connect(const boost::asio::ip::tcp::endpoint& server, const boost::asio::ip::address& from,
               const std::string& host, const std::string& path, const std::string& origin);

  /// Sends `text` as one masked text frame; false (the socket broken) when it cannot.
  bool write(std::string_view text);

  /// Reads messages until `handler` returns false or the socket fails.
  void read(MessageHandler handler);

private:
  boost::asio::ip::tcp::socket socket_;
  std::vector<char> inbox_;
  std::size_t received_ = 0;
  MessageHandler handler_;
  std::minstd_rand masks_;
  std::string frame_;

  void readMore();
  // Handles the complete frames received; false once the handler stopped or the socket failed.
  bool deliver();
  bool writeFrame(std::uint8_t opcode, std::string_view payload);
  bool fail(boost::system::error_code error);
};
