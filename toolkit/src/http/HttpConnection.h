#pragma once

#include "http/Answer.h"
#include "http/ConnectionInfo.h"
#include "http/ConnectionRegistry.h"
#include "http/RequestRouter.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Wt::detail {

class ServerImpl;

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

/// One HTTP/1.1 connection, plain or over TLS (`Stream` is `PlainStream` or `TlsStream`):
/// reads a request with a fresh parser, has the router answer it, writes the answer, and
/// repeats while keep-alive holds. Runs on the network context it was accepted on (its strand);
/// a WebSocket upgrade hands the stream over to a `WebSocketSession`.
template <class Stream>
class HttpConnection : public Closeable,
                       public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
  /// `tls` is required for `TlsStream` and ignored otherwise.
  HttpConnection(boost::asio::ip::tcp::socket&& socket, ServerImpl& server,
                 unsigned short listeningPort, boost::asio::ssl::context* tls);
  ~HttpConnection() override;

  void start();
  void closeNow() override;

private:
  ServerImpl& server_;
  Stream stream_;
  boost::asio::steady_timer sendTimer_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  ConnectionInfo info_;
  std::uint64_t registryId_ = 0;

  // The answer being written.
  Answer answer_;
  std::string head_;
  bool headOnly_ = false;
  bool keepAlive_ = false;
  std::string logMethod_;
  std::string logPath_;
  unsigned logVersion_ = 11;
  int fileDescriptor_ = -1;
  std::size_t headSent_ = 0;
  std::size_t streamed_ = 0;
  std::vector<char> chunk_;
  std::size_t lingered_ = 0;

  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  void on_handshake(boost::beast::error_code ec);
  void do_read();
  void on_read_header(boost::beast::error_code ec);
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  /// Keeps the request line's parts that the answer and the access log need.
  void noteRequestLine();
  void upgradeToWebSocket(const WServer::EntryPoint* entryPoint, const std::string& path);
  void deliver(Answer&& answer);
  void do_write();
  void on_write(boost::beast::error_code ec, std::size_t bytes);
  void do_send_file();
  void wait_send_file();
  void do_write_chunk();
  void on_write_chunk(boost::beast::error_code ec, std::size_t bytes);
  void finishAnswer();
  void do_linger();
  void on_linger(boost::beast::error_code ec, std::size_t bytes);
  void do_close();
  void closeFile();
  /// Writes the head of `answer_` into `head_`.
  void buildHead();
};

} // namespace Wt::detail
