#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Wt::detail {

class IoContextPool;

/// Accepts TCP connections on one address and port and hands each socket, bound to the next
/// context of the network pool, to `onAccept`. Lives in shared pointers held by its pending
/// accept.
class Listener : public std::enable_shared_from_this<Listener> {
public:
  using AcceptHandler = std::function<void(boost::asio::ip::tcp::socket&& socket)>;

  /// Opens and binds the port. Throws `WServer::Exception` naming the address on failure.
  Listener(IoContextPool& pool, const std::string& address, int port, AcceptHandler onAccept);

  /// The bound port (the real one when 0 was asked for).
  unsigned short port() const { return port_; }

  void start();
  /// Stops accepting; blocks until the acceptor is closed. Call from outside the worker threads.
  void close();

private:
  IoContextPool& pool_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  AcceptHandler onAccept_;
  unsigned short port_ = 0;

  void do_accept();
  void on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);
};

} // namespace Wt::detail
