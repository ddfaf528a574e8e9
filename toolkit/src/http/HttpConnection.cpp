/*
 * Drives one client connection as a chain of asynchronous steps: read the head, check it, read the
 * body, route the request, write the answer, then read again or close. Each pending step holds a
 * shared pointer to the connection, which therefore lives until its last handler has run. The
 * answer, its head and the file descriptor are members because the writes refer to them after the
 * starting call returns. Files go out through sendfile on plain connections and in chunks through
 * the stream under TLS. An upgrade ends the chain by moving the stream into a WebSocket session.
 */
#include "http/HttpConnection.h"

#include "http/AccessLog.h"
#include "http/ApplicationHost.h"
#include "http/HttpDate.h"
#include "http/Limits.h"
#include "http/RequestHeaders.h"
#include "http/ServerImpl.h"
#include "http/WebSocketHandshake.h"
#include "http/WebSocketSession.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

namespace Wt::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Tells a head that is too large (431) from a body that is too large (413); other parse errors
// count as a malformed request (400).
unsigned statusForParseError(const beast::error_code& ec)
{
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
    return 431;
  if (ec == http::error::body_limit)
    return 413;
  return 400;
}

bool isTokenChar(unsigned char c)
{
  static const std::string_view separators = "()<>@,;:\\\"/[]?={} \t";
  return c > 0x20 && c < 0x7f && separators.find(static_cast<char>(c)) == std::string_view::npos;
}

/// Header text from the application may not break the answer into two (response splitting).
void appendHeader(std::string& head, std::string_view name, std::string_view value)
{
  // A header with an unusable name is dropped whole, whereas a bad value is kept and only its line
  // breaks and NULs become spaces: "a\r\nb" is sent as "a", two spaces, "b".
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](unsigned char c) { return isTokenChar(c); }))
    return;
  head.append(name).append(": ");
  const std::size_t start = head.size();
  head.append(value);
  // The explicit length 3 keeps the NUL in the search set; without it the view would end before
  // the NUL. The search starts at the value, so the name and colon are not touched.
  for (std::size_t i = head.find_first_of(std::string_view("\r\n\0", 3), start);
       i != std::string::npos; i = head.find_first_of(std::string_view("\r\n\0", 3), i + 1))
    head[i] = ' ';
  head.append("\r\n");
}

// Header names compare without regard to case. Only answer.headers is searched, not the ready-made
// headerLines.
bool hasHeader(const Answer& answer, std::string_view name)
{
  for (const auto& header : answer.headers)
    if (beast::iequals(header.name, name))
      return true;
  return false;
}

struct SecurityHeader {
  std::string_view name;
  std::string_view value;
};

// Defaults that buildHead adds to an answer unless its headers already carry the same name, so an
// application can choose its own value.
constexpr std::array<SecurityHeader, 3> kSecurityHeaders{{
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "strict-origin-when-cross-origin"},
    {"X-Frame-Options", "SAMEORIGIN"},
}};

// The TLS branch dereferences the context, so it must not be null there. The branch is chosen at
// compile time because the two stream types take different constructor arguments.
template <class Stream> Stream makeStream(asio::ip::tcp::socket&& socket, asio::ssl::context* tls)
{
  if constexpr (std::is_same_v<Stream, TlsStream>)
    return Stream(std::move(socket), *tls);
  else
    return Stream(std::move(socket));
}

} // namespace

template <class Stream>
HttpConnection<Stream>::HttpConnection(asio::ip::tcp::socket&& socket, ServerImpl& server,
                                       unsigned short listeningPort, asio::ssl::context* tls)
    : server_(server), stream_(makeStream<Stream>(std::move(socket), tls)),
      sendTimer_(stream_.get_executor())
{
  // A client may already be gone at this point. Errors are therefore collected instead of thrown,
  // and peerAddress simply stays empty if the endpoint cannot be read.
  beast::error_code ec;
  // Every answer goes out in as few writes as it can; waiting for more data (Nagle) would only
  // hold back the last segment of each until the client's acknowledgement.
  beast::get_lowest_layer(stream_).socket().set_option(asio::ip::tcp::no_delay(true), ec);
  const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
  if (!ec) {
    auto address = remote.address();
    // A dual-stack socket reports IPv4 clients in IPv6-mapped form; this brings them back to the
    // plain IPv4 form.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
      address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    info_.peerAddress = address.to_string();
  }
  info_.listeningPort = listeningPort;
  info_.tls = kTls;
}

template <class Stream> HttpConnection<Stream>::~HttpConnection()
{
  closeFile();
  // An id of zero means start was never called, so there is no registry entry to remove.
  if (registryId_)
    server_.connections().remove(registryId_);
}

template <class Stream> void HttpConnection<Stream>::start()
{
  // Needs an owning shared_ptr, which does not exist yet in the constructor; hence the separate
  // start. The registry gets a weak pointer and does not keep the connection alive.
  registryId_ = server_.connections().add(this->weak_from_this());
  asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
    if constexpr (kTls) {
      // The deadline is set on the TCP layer below TLS, so it also covers a client that connects
      // and never finishes its handshake.
      beast::get_lowest_layer(self->stream_).expires_after(limits::kRequestTimeout);
      self->stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self](beast::error_code ec) { self->on_handshake(ec); });
    } else {
      self->do_read();
    }
  });
}

template <class Stream> void HttpConnection<Stream>::on_handshake(beast::error_code ec)
{
  if (ec)
    return do_close();
  do_read();
}

template <class Stream> void HttpConnection<Stream>::closeNow()
{
  // Errors are ignored because the socket may be closed already. Pending socket operations
  // complete with an error, and their handlers then let go of the connection.
  beast::error_code ec;
  beast::get_lowest_layer(stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(stream_).socket().close(ec);
}

template <class Stream> void HttpConnection<Stream>::do_read()
{
  // A Beast parser handles a single message, so each request gets a new one. The buffer_ stays,
  // since it may already hold the first bytes of a following request. The limits must be set
  // before reading starts.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(limits::kMaxHeaderSize));
  parser_->body_limit(server_.configuration().maxRequestSize());
  beast::get_lowest_layer(stream_).expires_after(limits::kRequestTimeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->on_read_header(ec);
                          });
}

template <class Stream> void HttpConnection<Stream>::on_read_header(beast::error_code ec)
{
  // A head that frames its body ambiguously or names no valid site is refused before its body
  // is read, so nothing of it runs and no leftover bytes are taken for a next request.
  if (!ec) {
    if (const unsigned status = refusalOfHead(parser_->get())) {
      // Must come before deliver, which can only turn keepAlive_ off, and before buildHead and the
      // access log, which use the noted version, method and path.
      noteRequestLine();
      return deliver(Answer::error(status, true));
    }
  }
  // A request without a body is complete after its head and skips the second read. Errors take the
  // same way, so that on_read alone decides between closing and answering.
  if (ec || parser_->is_done())
    return on_read(ec, 0);
  // Takes an error code and a size so that it can serve as the completion handler of the interim
  // write below as well as be called directly.
  auto readBody = [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec)
      return self->on_read(ec, 0);
    http::async_read(self->stream_, self->buffer_, *self->parser_,
                     [self](beast::error_code ec, std::size_t bytes) { self->on_read(ec, bytes); });
  };
  // Clients that ask first (curl does for larger bodies) wait for this before sending the body.
  if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
    // Static because async_write does not copy the bytes, which must outlive this call.
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    return asio::async_write(stream_, asio::buffer(kContinue), readBody);
  }
  readBody({}, 0);
}

template <class Stream> void HttpConnection<Stream>::on_read(beast::error_code ec, std::size_t)
{
  // With these errors the client has gone, stopped sending or run out of time, so there is nobody
  // to answer. What remains is treated as a request that could not be parsed.
  if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == beast::error::timeout || ec == asio::error::operation_aborted ||
      ec == asio::error::connection_reset || ec == asio::error::eof ||
      ec == asio::ssl::error::stream_truncated)
    return do_close();
  if (ec) {
    // The request line may not have been read, so placeholders go to the log. Clearing headOnly_
    // matters after an earlier HEAD request on this connection, which would otherwise suppress the
    // error's body.
    logMethod_ = "-";
    logPath_ = "-";
    headOnly_ = false;
    return deliver(Answer::error(statusForParseError(ec), true));
  }

  noteRequestLine();
  const auto& request = parser_->get();

  if (beast::websocket::is_upgrade(request)) {
    const auto path = RequestRouter::safePath(request.target(), nullptr);
    const auto* entryPoint = path ? server_.router().entryPointFor(*path) : nullptr;
    // Only the runtime's push path speaks WebSocket; elsewhere the handshake is never accepted.
    if (entryPoint && server_.host() && request.method() == http::verb::get &&
        server_.host()->isWebSocketPath(*path))
      return upgradeToWebSocket(entryPoint, *path);
    // A path that safePath rejects gives 400; a valid path that takes no WebSocket gives 404.
    return deliver(Answer::error(path ? 404 : 400, true));
  }

  // The answer may arrive on another thread, so it is brought back to the stream's executor before
  // any member is touched. The request lives in parser_, which is not replaced until this answer
  // has been written.
  server_.router().route(request, info_, [self = this->shared_from_this()](Answer&& answer) {
    asio::dispatch(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
      self->deliver(std::move(answer));
    });
  });
}

template <class Stream> void HttpConnection<Stream>::noteRequestLine()
{
  const auto& request = parser_->get();
  logMethod_.assign(request.method_string());
  // The query is left out of the log: "/a?x=1" is noted as "/a". Without a question mark, find
  // returns npos and substr keeps the whole target.
  logPath_.assign(request.target().substr(0, request.target().find('?')));
  logVersion_ = request.version();
  headOnly_ = request.method() == http::verb::head;
  keepAlive_ = request.keep_alive();
}

template <class Stream>
void HttpConnection<Stream>::upgradeToWebSocket(const WServer::EntryPoint* entryPoint,
                                                const std::string& path)
{
  // Holds either an Answer that refuses the handshake, sent like any other, or the text with which
  // the session accepts it.
  auto answer = WebSocketHandshake::answer(parser_->get());
  if (auto* refusal = std::get_if<Answer>(&answer))
    return deliver(std::move(*refusal));
  auto request = server_.router().toHttpRequest(parser_->get(), path, info_);
  // Strips the entry point from the path: "/app/ws" under "/app" leaves "/ws". For the root
  // nothing is stripped, as that would take the leading slash.
  request.setPathInfo(entryPoint->path == "/" ? path : path.substr(entryPoint->path.size()));
  // The parser may go only now, after the handshake answer and the request have been built from
  // it. Once the stream is moved below, this object must not start further operations on it.
  parser_.reset();
  // From here the WebSocket keeps its own time-outs.
  beast::get_lowest_layer(stream_).expires_never();
  auto session = std::make_shared<WebSocketSession<Stream>>(std::move(stream_), server_,
                                                            std::move(request), entryPoint);
  session->accept(std::get<std::string>(std::move(answer)));
}

template <class Stream> void HttpConnection<Stream>::deliver(Answer&& answer)
{
  answer_ = std::move(answer);
  if (answer_.close || server_.stopping())
    keepAlive_ = false;
  if (!answer_.streamPath.empty()) {
    // Opened before the head is built, so that a file that cannot be opened still becomes a proper
    // 404 instead of a broken 200.
    fileDescriptor_ = ::open(answer_.streamPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fileDescriptor_ < 0)
      answer_ = Answer::error(404);
  }
  buildHead();
  do_write();
}

template <class Stream> void HttpConnection<Stream>::buildHead()
{
  // The connection's own buffer: after its first answer, heads are written without allocating.
  std::string& head = head_;
  head.clear();
  head += "HTTP/1.1 ";
  // Room for the 20 digits of the largest 64-bit number; to_chars writes no terminating NUL, so
  // the end pointer marks the length.
  char number[24];
  auto end = std::to_chars(number, number + sizeof number, answer_.status).ptr;
  head.append(number, end);
  head += ' ';
  head += http::obsolete_reason(http::int_to_status(answer_.status));
  head += "\r\n";
  if (answer_.headerLines)
    head += *answer_.headerLines;
  for (const auto& header : answer_.headers)
    appendHeader(head, header.name, header.value);
  // These statuses never carry a body and get no Content-Length. An answer to HEAD does get one,
  // although do_write leaves its body out.
  const bool bodyless = answer_.status == 304 || answer_.status == 204 || answer_.status < 200;
  if (!bodyless) {
    head += "Content-Length: ";
    end = std::to_chars(number, number + sizeof number, answer_.bodySize()).ptr;
    head.append(number, end);
    head += "\r\n";
  }
  head += "Date: ";
  head += currentHttpDate();
  head += "\r\n";
  for (const auto& header : kSecurityHeaders) {
    if (hasHeader(answer_, header.name))
      continue;
    head += header.name;
    head += ": ";
    head += header.value;
    head += "\r\n";
  }
  if (const std::string& serverId = server_.configuration().serverId(); !serverId.empty())
    appendHeader(head, "X-Server-Id", serverId);
  // HTTP/1.1 connections persist by default and need a line only to close. A 1.0 client (version
  // 10) must be told that the connection stays open.
  if (!keepAlive_)
    head += "Connection: close\r\n";
  else if (logVersion_ < 11)
    head += "Connection: keep-alive\r\n";
  head += "\r\n";
}

template <class Stream> void HttpConnection<Stream>::do_write()
{
  // sendfile writes to the bare socket and would bypass encryption, so TLS sends the head here and
  // on_write continues with the file.
  if constexpr (!kTls) {
    if (fileDescriptor_ >= 0 && !headOnly_) {
      headSent_ = 0;
      streamed_ = 0;
      return do_send_file();
    }
  }
  beast::get_lowest_layer(stream_).expires_after(limits::kWriteTimeout);
  auto self = this->shared_from_this();
  auto handler = [self](beast::error_code ec, std::size_t bytes) { self->on_write(ec, bytes); };
  const bool withBody = !headOnly_ && answer_.streamPath.empty() && answer_.status != 304;
  // A view into answer_, not a copy: answer_ must stay unchanged until on_write runs. A shared
  // body is cut to its slice; an own body goes out whole.
  const std::string_view body =
      answer_.sharedBody
          ? std::string_view(*answer_.sharedBody).substr(answer_.sliceOffset, answer_.sliceLength)
          : std::string_view(answer_.body);
  if (withBody && !body.empty())
    asio::async_write(stream_,
                      std::array<asio::const_buffer, 2>{asio::buffer(head_), asio::buffer(body)},
                      handler);
  else
    asio::async_write(stream_, asio::buffer(head_), handler);
}

template <class Stream> void HttpConnection<Stream>::on_write(beast::error_code ec, std::size_t)
{
  if (ec)
    return do_close();
  if constexpr (kTls) {
    if (fileDescriptor_ >= 0 && !headOnly_) {
      streamed_ = 0;
      chunk_.resize(limits::kTlsFileChunkSize);
      return do_write_chunk();
    }
  }
  finishAnswer();
}

template <class Stream> void HttpConnection<Stream>::do_send_file()
{
  auto& socket = beast::get_lowest_layer(stream_).socket();
  // send and sendfile are called directly on the descriptor. On a blocking socket, one slow client
  // would hold up the thread and the other connections it serves.
  if (!socket.native_non_blocking()) {
    beast::error_code ec;
    socket.native_non_blocking(true, ec);
    if (ec)
      return do_close();
  }
  // This method is entered again after each wait or step; headSent_ lets it resume a partly sent
  // head and skip one already sent.
  if (headSent_ < head_.size()) {
    // More follows at once: the head leaves in one segment with the file's first bytes.
    const auto sent = ::send(socket.native_handle(), head_.data() + headSent_,
                             head_.size() - headSent_, MSG_MORE | MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      return wait_send_file();
    if (sent <= 0)
      return do_close();
    headSent_ += static_cast<std::size_t>(sent);
    if (headSent_ < head_.size())
      return wait_send_file();
  }
  // The kernel copies from the page cache straight into the socket.
  off_t offset = static_cast<off_t>(answer_.sliceOffset + streamed_);
  const auto sent =
      ::sendfile(socket.native_handle(), fileDescriptor_, &offset,
                 std::min(answer_.sliceLength - streamed_, limits::kSendFileChunkSize));
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return wait_send_file();
  // Zero bytes: the file shrank while being sent and cannot honour its Content-Length.
  if (sent <= 0)
    return do_close();
  streamed_ += static_cast<std::size_t>(sent);
  if (streamed_ == answer_.sliceLength)
    return finishAnswer();
  // The other connections of this thread get their turn between two steps.
  asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->do_send_file(); });
}

template <class Stream> void HttpConnection<Stream>::wait_send_file()
{
  auto& socket = beast::get_lowest_layer(stream_).socket();
  // The stream's own deadline covers only operations started through the stream, not this wait on
  // the bare socket, so a separate timer closes the connection when the client stops reading.
  sendTimer_.expires_after(limits::kWriteTimeout);
  sendTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
    if (!ec)
      self->do_close();
  });
  socket.async_wait(asio::ip::tcp::socket::wait_write,
                    [self = this->shared_from_this()](beast::error_code ec) {
                      // Cancelling makes the timer's handler run with an error, which it ignores,
                      // so the connection is not closed in the middle of a transfer that moves on.
                      self->sendTimer_.cancel();
                      if (ec)
                        return self->do_close();
                      self->do_send_file();
                    });
}

template <class Stream> void HttpConnection<Stream>::do_write_chunk()
{
  // The last chunk is cut to what is left of the slice, so no bytes beyond the announced length
  // are sent.
  const std::size_t wanted = std::min(chunk_.size(), answer_.sliceLength - streamed_);
  const auto got = ::pread(fileDescriptor_, chunk_.data(), wanted,
                           static_cast<off_t>(answer_.sliceOffset + streamed_));
  // A file that shrank while being sent cannot honour its Content-Length: drop the connection.
  if (got <= 0)
    return do_close();
  beast::get_lowest_layer(stream_).expires_after(limits::kWriteTimeout);
  asio::async_write(stream_, asio::buffer(chunk_.data(), static_cast<std::size_t>(got)),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                      self->on_write_chunk(ec, bytes);
                    });
}

template <class Stream>
void HttpConnection<Stream>::on_write_chunk(beast::error_code ec, std::size_t bytes)
{
  if (ec)
    return do_close();
  // async_write reports success only once the whole chunk is out, so chunk_ can be refilled from
  // the new position.
  streamed_ += bytes;
  if (streamed_ < answer_.sliceLength)
    return do_write_chunk();
  finishAnswer();
}

template <class Stream> void HttpConnection<Stream>::finishAnswer()
{
  // The order matters: the log entry reads answer_ before it is reset, and the next read begins
  // only after the file is closed and the answer's memory released.
  closeFile();
  if (auto* accessLog = server_.accessLog())
    accessLog->write(info_.peerAddress, logMethod_, logPath_, logVersion_, answer_.status,
                     headOnly_ ? 0 : answer_.bodySize());
  answer_ = Answer();
  if (!keepAlive_)
    return do_linger();
  do_read();
}

template <class Stream> void HttpConnection<Stream>::do_linger()
{
  if constexpr (kTls) {
    // The TLS close alert tells the client the answer is complete; then the socket closes.
    beast::get_lowest_layer(stream_).expires_after(limits::kLingerTimeout);
    return stream_.async_shutdown(
        [self = this->shared_from_this()](beast::error_code) { self->do_close(); });
  }
  // Closing a socket with unread input can reset the connection and destroy an answer still on its
  // way. So only the sending side is shut, and input is read and discarded until the client
  // closes.
  beast::error_code ec;
  beast::get_lowest_layer(stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec)
    return do_close();
  lingered_ = 0;
  chunk_.resize(16 * 1024);
  // Set once and not renewed in on_linger, so it bounds the whole linger, however slowly the
  // client keeps sending.
  beast::get_lowest_layer(stream_).expires_after(limits::kLingerTimeout);
  beast::get_lowest_layer(stream_).async_read_some(
      asio::buffer(chunk_),
      [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
        self->on_linger(ec, bytes);
      });
}

template <class Stream>
void HttpConnection<Stream>::on_linger(beast::error_code ec, std::size_t bytes)
{
  lingered_ += bytes;
  // The client's own close arrives here as an error too, and is the normal end. The byte limit
  // stops a client that keeps uploading.
  if (ec || lingered_ > limits::kMaxLingerBytes)
    return do_close();
  beast::get_lowest_layer(stream_).async_read_some(
      asio::buffer(chunk_),
      [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
        self->on_linger(ec, bytes);
      });
}

template <class Stream> void HttpConnection<Stream>::do_close()
{
  // May run more than once, for instance when a timeout closes the socket and the aborted wait
  // then reports its error; repeated calls do nothing harmful.
  closeFile();
  beast::error_code ec;
  beast::get_lowest_layer(stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(stream_).socket().close(ec);
}

template <class Stream> void HttpConnection<Stream>::closeFile()
{
  if (fileDescriptor_ >= 0)
    ::close(fileDescriptor_);
  // Resetting prevents a second close, which could hit an unrelated file that has since been given
  // the same number.
  fileDescriptor_ = -1;
}

// The member definitions are in this source file, so both stream types must be instantiated here
// for other sources to link.
template class HttpConnection<PlainStream>;
template class HttpConnection<TlsStream>;

} // namespace Wt::detail
