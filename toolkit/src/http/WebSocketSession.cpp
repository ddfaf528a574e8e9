#include "http/WebSocketSession.h"

#include "http/ApplicationHost.h"
#include "http/HttpConnection.h"
#include "http/Limits.h"
#include "http/Log.h"
#include "http/ServerImpl.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream_base.hpp>

namespace Wt::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

template <class Stream>
WebSocketSession<Stream>::WebSocketSession(Stream&& stream, ServerImpl& server,
                                           Http::Request request,
                                           const WServer::EntryPoint* entryPoint)
    : server_(server), ws_(std::move(stream)), request_(std::move(request)), entryPoint_(entryPoint)
{
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(server.configuration().maxRequestSize());
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set("X-Content-Type-Options", "nosniff");
  }));
}

template <class Stream> WebSocketSession<Stream>::~WebSocketSession()
{
  if (registryId_)
    server_.connections().remove(registryId_);
}

template <class Stream> void WebSocketSession<Stream>::accept(BeastRequest&& upgrade)
{
  registryId_ = server_.connections().add(this->weak_from_this());
  auto request = std::make_shared<BeastRequest>(std::move(upgrade));
  ws_.async_accept(*request, [self = this->shared_from_this(), request](beast::error_code ec) {
    self->on_accept(ec);
  });
}

template <class Stream> void WebSocketSession<Stream>::on_accept(beast::error_code ec)
{
  if (ec)
    return;
  ApplicationHost* host = server_.host();
  if (!host)
    return do_close();
  try {
    host->handleWebSocket(entryPoint_, this->shared_from_this());
  } catch (const std::exception& e) {
    log(LogLevel::Error, std::string("application host refused a WebSocket: ") + e.what());
    do_close();
  }
}

template <class Stream>
void WebSocketSession<Stream>::start(MessageHandler onMessage, CloseHandler onClose)
{
  asio::dispatch(ws_.get_executor(),
                 [self = this->shared_from_this(), onMessage = std::move(onMessage),
                  onClose = std::move(onClose)]() mutable {
                   self->onMessage_ = std::move(onMessage);
                   self->onClose_ = std::move(onClose);
                   if (self->closed_) {
                     if (auto closed = std::move(self->onClose_))
                       closed();
                     return;
                   }
                   self->do_read();
                 });
}

template <class Stream> void WebSocketSession<Stream>::do_read()
{
  ws_.async_read(buffer_,
                 [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                   self->on_read(ec, bytes);
                 });
}

template <class Stream> void WebSocketSession<Stream>::on_read(beast::error_code ec, std::size_t)
{
  if (ec)
    return finish();
  std::string message = beast::buffers_to_string(buffer_.data());
  // An open socket mostly waits (for acknowledgements and keep-alives): it keeps no read
  // buffer between messages, so thousands of idle sockets hold none.
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (onMessage_)
    onMessage_(std::move(message));
  do_read();
}

template <class Stream> void WebSocketSession<Stream>::send(std::string text)
{
  asio::post(ws_.get_executor(),
             [self = this->shared_from_this(), text = std::move(text)]() mutable {
               if (self->closed_ || self->closing_)
                 return;
               if (self->queue_.size() >= limits::kMaxWebSocketQueue) {
                 log(LogLevel::Warning, "closing a WebSocket whose client does not read");
                 // A write is pending and will never finish, so no closing handshake: drop the
                 // socket.
                 self->closeNow();
                 return self->finish();
               }
               self->queue_.push_back(std::move(text));
               if (!self->writing_)
                 self->do_write();
             });
}

template <class Stream> void WebSocketSession<Stream>::do_write()
{
  writing_ = true;
  ws_.text(true);
  ws_.async_write(asio::buffer(queue_.front()),
                  [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                    self->on_write(ec, bytes);
                  });
}

template <class Stream> void WebSocketSession<Stream>::on_write(beast::error_code ec, std::size_t)
{
  writing_ = false;
  if (ec)
    return finish();
  queue_.pop_front();
  if (!queue_.empty())
    return do_write();
  if (closing_)
    do_close();
}

template <class Stream> void WebSocketSession<Stream>::close()
{
  asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
    self->closing_ = true;
    if (!self->writing_)
      self->do_close();
  });
}

template <class Stream> void WebSocketSession<Stream>::do_close()
{
  if (closed_ || closeSent_)
    return;
  closing_ = true;
  closeSent_ = true;
  ws_.async_close(websocket::close_code::normal,
                  [self = this->shared_from_this()](beast::error_code) { self->finish(); });
}

template <class Stream> void WebSocketSession<Stream>::closeNow()
{
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).socket().close(ec);
}

template <class Stream> void WebSocketSession<Stream>::finish()
{
  if (closed_)
    return;
  closed_ = true;
  queue_.clear();
  if (auto onClose = std::move(onClose_)) {
    onClose_ = nullptr;
    onClose();
  }
  onMessage_ = nullptr;
}

template class WebSocketSession<PlainStream>;
template class WebSocketSession<TlsStream>;

} // namespace Wt::detail
