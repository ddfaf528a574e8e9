/*
 * Runs one accepted WebSocket from the handshake reply to the TCP close, over a plain or TLS
 * stream. accept writes the reply, the host's call to start begins reading, and take_frames passes
 * each complete frame to on_frame, which ends in a control reply or the message handler. Outgoing
 * frames wait in queue_ and are written one by one. State belongs to the stream's executor, so
 * send, close and due post their work there. Pending operations hold a shared pointer to the
 * session, and teardown ends it and reports the close.
 */
#include "http/WebSocketSession.h"

#include "core/Utf8.h"
#include "http/ApplicationHost.h"
#include "http/HttpConnection.h"
#include "http/Limits.h"
#include "core/Log.h"
#include "http/ServerImpl.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Wt::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
using websocket::CloseCode;
using websocket::Opcode;
using Clock = WebSocketSweep::Clock;

namespace {

std::string closePayload(CloseCode code)
{
  // The code goes out high byte first: 1002 is 0x03EA, so the payload is the bytes 03 EA.
  const auto value = static_cast<std::uint16_t>(code);
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// An open socket may live for hours: of its upgrade request it keeps what says where it belongs
// (start line, scheme, host, client, origin), not the handshake's other headers and cookies.
Http::Request essentials(Http::Request&& upgrade)
{
  Http::Request kept;
  kept.setMethod(upgrade.method());
  kept.setPath(upgrade.path());
  kept.setPathInfo(upgrade.pathInfo());
  kept.setQueryString(upgrade.queryString());
  kept.setClientAddress(upgrade.clientAddress());
  kept.setUrlScheme(upgrade.urlScheme());
  kept.setServerName(upgrade.serverName());
  kept.setServerPort(upgrade.serverPort());
  for (const char* name : {"Host", "Origin"})
    if (std::string value = upgrade.headerValue(name); !value.empty())
      kept.addHeader(name, std::move(value));
  return kept;
}

// A plain stream is stripped down to its socket, since the session keeps its own deadlines through
// the sweep. The TLS overload passes the stream on unchanged, because the encryption state must
// survive.
PlainStream::socket_type bare(PlainStream&& stream)
{
  return stream.release_socket();
}
TlsStream&& bare(TlsStream&& stream)
{
  return std::move(stream);
}

} // namespace

template <class Stream>
WebSocketSession<Stream>::WebSocketSession(Stream&& stream, ServerImpl& server,
                                           Http::Request request,
                                           const WServer::EntryPoint* entryPoint)
    : server_(server), stream_(bare(std::move(stream))), request_(essentials(std::move(request))),
      entryPoint_(entryPoint)
{
}

template <class Stream> WebSocketSession<Stream>::~WebSocketSession()
{
  unwatch();
  if (registryId_)
    server_.connections().remove(registryId_);
}

template <class Stream>
std::shared_ptr<WebSocketSweep::Watched> WebSocketSession<Stream>::keepAlive()
{
  // Locking the weak pointer gives null instead of throwing once the last owner is gone.
  return this->weak_from_this().lock();
}

template <class Stream> void WebSocketSession<Stream>::accept(std::string head)
{
  registryId_ = server_.connections().add(this->weak_from_this());
  // The text is kept in a member because async_write only refers to it; it must live until
  // on_accept, which frees it.
  handshake_ = std::move(head);
  deadline_ = Clock::now() + limits::kWebSocketHandshakeTimeout;
  // The deadline covers a client that never takes the reply: on_due tears the socket down if the
  // state is not Open by then.
  watch(WebSocketSweep::forExecutor(stream_.get_executor()), deadline_);
  asio::async_write(stream_, asio::buffer(handshake_),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->on_accept(ec);
                    });
}

template <class Stream> void WebSocketSession<Stream>::on_accept(beast::error_code ec)
{
  handshake_ = std::string();
  if (ec)
    return teardown();
  // The state has to be Open before the host gets the socket, because queue drops frames in any
  // other state.
  state_ = State::Open;
  lastReceived_ = Clock::now();
  // From here the idle timer takes over from the handshake deadline. The first check comes at half
  // the timeout, when a ping may be needed.
  dueAt(lastReceived_ + limits::kWebSocketIdleTimeout / 2);
  ApplicationHost* host = server_.host();
  if (!host)
    return close();
  try {
    host->handleWebSocket(entryPoint_, this->shared_from_this());
  } catch (const std::exception& e) {
    log(LogLevel::Error, std::string("application host refused a WebSocket: ") + e.what());
    close();
  }
}

template <class Stream>
void WebSocketSession<Stream>::start(MessageHandler onMessage, CloseHandler onClose)
{
  // On the stream's executor dispatch runs this at once, so handlers set from handleWebSocket are
  // in place before start returns.
  asio::dispatch(stream_.get_executor(),
                 [self = this->shared_from_this(), onMessage = std::move(onMessage),
                  onClose = std::move(onClose)]() mutable {
                   self->onMessage_ = std::move(onMessage);
                   self->onClose_ = std::move(onClose);
                   // The socket may have closed before start was called. teardown then had no
                   // handler to run, so the close is reported here.
                   if (self->state_ == State::Closed) {
                     if (auto closed = std::move(self->onClose_))
                       closed();
                     return;
                   }
                   // Reading may already be under way, because on_close_sent starts it to wait for
                   // the peer's close frame. Two reads at once would share the same buffer.
                   if (!self->reading_)
                     self->do_read();
                 });
}

template <class Stream> void WebSocketSession<Stream>::due()
{
  asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->on_due(); });
}

template <class Stream> void WebSocketSession<Stream>::on_due()
{
  const auto now = Clock::now();
  if (state_ == State::Closed)
    return;
  // Both the handshake and the closing phase are bound by deadline_. It may have moved since this
  // check was scheduled, so an early call only schedules the next one.
  if (state_ != State::Open) {
    if (now >= deadline_)
      return teardown();
    return dueAt(deadline_);
  }
  const auto silent = now - lastReceived_;
  if (silent >= limits::kWebSocketIdleTimeout)
    return teardown();
  // Were the timeout 60 seconds, 30 seconds of silence would send one ping and 60 would end the
  // socket. pinged_ prevents a second ping until something arrives.
  if (silent >= limits::kWebSocketIdleTimeout / 2 && !pinged_) {
    pinged_ = true;
    queue(Opcode::Ping, std::string());
  }
  // The next check counts from the last arrival, not from now. That is why received only stores a
  // time and need not reschedule anything.
  dueAt(lastReceived_ +
        (pinged_ ? limits::kWebSocketIdleTimeout : limits::kWebSocketIdleTimeout / 2));
}

// Reading: what has arrived, at most a few bytes, holds the next header and often the whole
// frame; a longer payload is read straight into its place.

template <class Stream> void WebSocketSession<Stream>::do_read()
{
  reading_ = true;
  take_frames();
}

template <class Stream> void WebSocketSession<Stream>::read_more()
{
  // The rest of the last read moves to the front, so that a whole header always fits.
  std::memmove(in_.data(), in_.data() + inStart_, inEnd_ - inStart_);
  inEnd_ = static_cast<std::uint8_t>(inEnd_ - inStart_);
  inStart_ = 0;
  stream_.async_read_some(
      asio::buffer(in_.data() + inEnd_, in_.size() - inEnd_),
      [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
        if (ec)
          return self->teardown();
        // Both indexes are single bytes, so in_ must stay small enough for its size to fit one.
        self->inEnd_ = static_cast<std::uint8_t>(self->inEnd_ + bytes);
        self->received();
        self->take_frames();
      });
}

template <class Stream> void WebSocketSession<Stream>::received()
{
  // Any bytes count as a sign of life, not just a pong, so a busy client is not pinged.
  lastReceived_ = Clock::now();
  pinged_ = false;
}

template <class Stream> void WebSocketSession<Stream>::take_frames()
{
  while (reading_) {
    const auto* bytes = in_.data() + inStart_;
    const std::size_t buffered = inEnd_ - inStart_;
    if (buffered < 2)
      return read_more();
    // After read_more the same two bytes are parsed again. That is harmless, as inStart_ only
    // moves once the whole header is there.
    const auto rest = frame_.start(bytes);
    if (!rest)
      return fail(CloseCode::ProtocolError);
    // A continuation needs a message to continue; a new message may not start inside another.
    const bool continuation = frame_.opcode == Opcode::Continuation;
    if (!websocket::isControl(frame_.opcode) &&
        continuation == (messageOpcode_ == Opcode::Continuation))
      return fail(CloseCode::ProtocolError);
    if (buffered < 2 + *rest)
      return read_more();
    if (!frame_.finish(bytes + 2))
      return fail(CloseCode::ProtocolError);
    inStart_ = static_cast<std::uint8_t>(inStart_ + 2 + *rest);

    char* into;
    if (websocket::isControl(frame_.opcode)) {
      control_.resize(frame_.length);
      into = control_.data();
    } else {
      // Each earlier fragment passed this check, so message_.size() is within the limit and the
      // subtraction cannot wrap. The limit thus holds for the whole message, before memory is
      // reserved for the new part.
      if (frame_.length > server_.configuration().maxRequestSize() - message_.size())
        return fail(CloseCode::TooBig);
      const auto start = message_.size();
      message_.resize(start + frame_.length);
      into = message_.data() + start;
    }
    // With a 10-byte payload and 4 bytes buffered, 4 are copied and async_read fetches the other 6
    // directly. Bytes beyond this frame stay buffered for the next round.
    const auto copied =
        static_cast<std::size_t>(std::min<std::uint64_t>(frame_.length, inEnd_ - inStart_));
    std::memcpy(into, in_.data() + inStart_, copied);
    inStart_ = static_cast<std::uint8_t>(inStart_ + copied);
    if (copied < frame_.length)
      return asio::async_read(stream_, asio::buffer(into + copied, frame_.length - copied),
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                if (ec)
                                  return self->teardown();
                                self->received();
                                self->on_frame();
                                self->take_frames();
                              });
    on_frame();
  }
}

template <class Stream> void WebSocketSession<Stream>::on_frame()
{
  if (websocket::isControl(frame_.opcode)) {
    websocket::unmask(control_.data(), control_.size(), frame_.mask);
    return on_control();
  }
  // Only the tail belongs to this frame; earlier fragments are already unmasked, and doing it
  // twice would mask them again. After fragments of 5 and 3 bytes, the tail starts at 5.
  websocket::unmask(message_.data() + message_.size() - frame_.length, frame_.length, frame_.mask);
  // The first frame's opcode stands for the whole message. Continuation in messageOpcode_ means
  // that no message is open. Control frames leave it alone, so they may arrive between fragments.
  if (frame_.opcode != Opcode::Continuation)
    messageOpcode_ = frame_.opcode;
  if (frame_.fin)
    on_message();
}

template <class Stream> void WebSocketSession<Stream>::on_control()
{
  std::string payload = std::exchange(control_, std::string());
  switch (frame_.opcode) {
  case Opcode::Ping:
    return queue(Opcode::Pong, std::move(payload));
  case Opcode::Close:
    if (const auto error = websocket::closePayloadError(payload))
      return fail(*error);
    // Our close frame went out earlier, so this one completes the exchange.
    if (closeSent_)
      return teardown();
    peerClosed_ = true;
    reading_ = false;
    // Our own close frame is already queued and serves as the answer; on_close_sent sees
    // peerClosed_ and tears down.
    if (closeQueued_)
      return;
    // The peer is going away: what is still queued would not be read. Our answer repeats its
    // status code.
    dropQueued();
    // The check above leaves either no payload or at least two bytes, so this keeps a whole status
    // code or nothing.
    payload.resize(std::min<std::size_t>(payload.size(), 2));
    return queueClose(std::move(payload));
  default:
    return;
  }
}

template <class Stream> void WebSocketSession<Stream>::on_message()
{
  // The text is checked only when complete, because a character may be split between two
  // fragments.
  if (messageOpcode_ == Opcode::Text && !utf8::isValid(message_))
    return fail(CloseCode::InvalidText);
  std::string message = std::exchange(message_, std::string());
  messageOpcode_ = Opcode::Continuation;
  // While closing, messages are still read and checked on the way to the peer's close frame, but
  // no longer delivered.
  if (state_ == State::Open && onMessage_)
    onMessage_(std::move(message));
}

template <class Stream> void WebSocketSession<Stream>::fail(CloseCode code)
{
  reading_ = false;
  // After our close frame nothing more may be sent, so the error cannot be reported and the socket
  // just closes.
  if (closeSent_)
    return teardown();
  failed_ = true;
  message_ = std::string();
  // The queued close frame keeps its code; failed_ only changes what happens after it is sent.
  if (closeQueued_)
    return;
  dropQueued();
  queueClose(closePayload(code));
}

// Writing: one frame at a time, the front of the queue.

template <class Stream> void WebSocketSession<Stream>::send(std::shared_ptr<const std::string> text)
{
  asio::post(stream_.get_executor(),
             [self = this->shared_from_this(), text = std::move(text)]() mutable {
               self->queue(Opcode::Text, std::move(text));
             });
}

template <class Stream> void WebSocketSession<Stream>::queue(Opcode opcode, std::string payload)
{
  queue(opcode, std::make_shared<const std::string>(std::move(payload)));
}

template <class Stream>
void WebSocketSession<Stream>::queue(Opcode opcode, std::shared_ptr<const std::string> payload)
{
  // Nothing may follow a close frame, so later messages, pings and pongs are silently dropped.
  if (state_ != State::Open || closeQueued_)
    return;
  if (queue_.size() >= limits::kMaxWebSocketQueue) {
    log(LogLevel::Warning, "closing a WebSocket whose client does not read");
    // A write is pending and will never finish, so no closing handshake: drop the socket.
    return teardown();
  }
  queue_.push_back({std::move(payload), opcode});
  if (!writing_)
    do_write();
}

template <class Stream> void WebSocketSession<Stream>::close()
{
  asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
    if (self->state_ != State::Closed && !self->closeQueued_)
      self->queueClose(closePayload(CloseCode::Normal));
  });
}

template <class Stream> void WebSocketSession<Stream>::queueClose(std::string payload)
{
  closeQueued_ = true;
  state_ = State::Closing;
  deadline_ = Clock::now() + limits::kWebSocketHandshakeTimeout;
  dueAt(deadline_);
  // The frame is pushed directly because queue would refuse it now that closeQueued_ is set. The
  // queue limit does not apply to it.
  queue_.push_back({std::make_shared<const std::string>(std::move(payload)), Opcode::Close});
  if (!writing_)
    do_write();
}

template <class Stream> void WebSocketSession<Stream>::dropQueued()
{
  // The frame being written stays until its write completes.
  if (queue_.size() > 1 || !writing_)
    queue_.erase(writing_ ? std::next(queue_.begin()) : queue_.begin(), queue_.end());
}

template <class Stream> void WebSocketSession<Stream>::do_write()
{
  writing_ = true;
  const Frame& frame = queue_.front();
  // One writeHead_ is enough because a new write starts only after on_write. The payload stays
  // alive through the frame left at the front of the queue.
  const auto headSize = websocket::writeHeader(frame.opcode, frame.payload->size(), writeHead_);
  asio::async_write(
      stream_,
      std::array<asio::const_buffer, 2>{asio::buffer(writeHead_.data(), headSize),
                                        asio::buffer(*frame.payload)},
      [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

template <class Stream> void WebSocketSession<Stream>::on_write(beast::error_code ec)
{
  writing_ = false;
  // A socket torn down while this write was finishing has dropped the rest of its queue.
  if (ec || state_ == State::Closed) {
    queue_.clear();
    return teardown();
  }
  // The opcode is read before pop_front destroys the frame.
  const bool wasClose = queue_.front().opcode == Opcode::Close;
  queue_.pop_front();
  if (wasClose)
    return on_close_sent();
  if (!queue_.empty())
    do_write();
}

template <class Stream> void WebSocketSession<Stream>::on_close_sent()
{
  closeSent_ = true;
  // Both close frames have passed: the server closes the TCP connection first.
  if (peerClosed_)
    return teardown();
  if (failed_) {
    // The peer breaks the protocol, so its frames are not worth reading: what it still sends is
    // dropped for a short while, so that it sees our close frame instead of a reset.
    if constexpr (std::is_same_v<Stream, PlainStream>) {
      beast::error_code ignored;
      socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    }
    deadline_ = Clock::now() + limits::kLingerTimeout;
    dueAt(deadline_);
    return do_drain();
  }
  // Our close waits for the peer's, read as a frame like any other.
  if (!reading_)
    do_read();
}

template <class Stream> void WebSocketSession<Stream>::do_drain()
{
  // message_ is no longer needed for a message and serves as scratch space. Draining ends on a
  // read error or at the linger deadline.
  message_.resize(512);
  stream_.async_read_some(asio::buffer(message_),
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec)
                              return self->teardown();
                            self->do_drain();
                          });
}

template <class Stream> asio::ip::tcp::socket& WebSocketSession<Stream>::socket()
{
  if constexpr (std::is_same_v<Stream, PlainStream>)
    return stream_;
  else
    return beast::get_lowest_layer(stream_).socket();
}

template <class Stream> void WebSocketSession<Stream>::closeNow()
{
  // Errors are ignored here: the peer may already have dropped the connection, and the socket is
  // closed either way.
  beast::error_code ec;
  socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket().close(ec);
}

template <class Stream> void WebSocketSession<Stream>::teardown()
{
  // Read, write and timer paths can all end here for the same socket; only the first does the
  // work, so onClose runs once.
  if (state_ == State::Closed)
    return;
  state_ = State::Closed;
  reading_ = false;
  closeNow();
  // The frame being written stays until its write completes: the write still points into it.
  dropQueued();
  message_ = std::string();
  if (auto onClose = std::move(onClose_)) {
    // A moved-from std::function has an unspecified value, so it is cleared explicitly. Dropping
    // both handlers also releases what they captured, which may include this session.
    onClose_ = nullptr;
    onClose();
  }
  onMessage_ = nullptr;
}

// The member templates are defined only here, so both stream types must be instantiated here for
// other code to link.
template class WebSocketSession<PlainStream>;
template class WebSocketSession<TlsStream>;

} // namespace Wt::detail
