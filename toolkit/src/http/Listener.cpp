/*
 * Binds one TCP port and keeps accepting on it, passing a new socket to the callback before the
 * next accept starts. The constructor opens, binds and listens synchronously, so its errors reach
 * the caller as exceptions. start() posts the first accept to the acceptor's executor; from there
 * do_accept and on_accept call each other, with a timer between them after an error. The handlers
 * take shared_from_this(), so a shared_ptr must own the object before start() is called.
 */
#include "http/Listener.h"

#include "http/IoContextPool.h"
#include "http/Limits.h"
#include "core/Log.h"

#include <Wt/WServer.h>

#include <boost/asio/post.hpp>

#include <future>

namespace Wt::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(IoContextPool& pool, const std::string& address, int port,
                   AcceptHandler onAccept)
    : pool_(pool), acceptor_(pool.first()), retry_(acceptor_.get_executor()),
      onAccept_(std::move(onAccept))
{
  boost::system::error_code ec;
  const auto ip = asio::ip::make_address(address, ec);
  if (ec)
    throw WServer::Exception("cannot listen on \"" + address + "\": not an IP address");
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  auto fail = [&](const char* step) {
    return WServer::Exception(std::string("cannot listen on ") + address + " port " +
                              std::to_string(port) + ": " + step + ": " + ec.message());
  };
  acceptor_.open(endpoint.protocol(), ec);
  if (ec)
    throw fail("open");
  acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor_.bind(endpoint, ec);
  if (ec)
    throw fail("bind");
  acceptor_.listen(limits::kListenBacklog, ec);
  if (ec)
    throw fail("listen");
  port_ = acceptor_.local_endpoint().port();
}

void Listener::start()
{
  asio::post(acceptor_.get_executor(), [self = shared_from_this()] { self->do_accept(); });
}

void Listener::close()
{
  std::promise<void> closed;
  // The handler may borrow `this` and the local promise because the caller waits below until it
  // has run.
  asio::post(acceptor_.get_executor(), [this, &closed] {
    boost::system::error_code ec;
    acceptor_.close(ec);
    retry_.cancel();
    closed.set_value();
  });
  closed.get_future().wait();
}

void Listener::do_accept()
{
  acceptor_.async_accept(
      pool_.next(), [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
        self->on_accept(ec, std::move(socket));
      });
}

void Listener::on_accept(boost::system::error_code ec, tcp::socket socket)
{
  // Closing completes a pending accept with operation_aborted. The is_open test also catches an
  // accept that had succeeded just before the close ran; its socket is dropped.
  if (ec == asio::error::operation_aborted || !acceptor_.is_open())
    return;
  if (!ec) {
    onAccept_(std::move(socket));
    return do_accept();
  }
  // Out of file descriptors, typically: accepting again at once would spin on the same error.
  log(LogLevel::Warning, "accept failed: " + ec.message());
  retry_.expires_after(limits::kAcceptRetryDelay);
  retry_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (!ec && self->acceptor_.is_open())
      self->do_accept();
  });
}

} // namespace Wt::detail
