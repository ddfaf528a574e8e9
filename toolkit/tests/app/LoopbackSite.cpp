/*
 * Starts a real Wt server in a temporary folder and talks to it over blocking Boost.Beast
 * connections. The constructor writes the configuration, starts the server and learns its port;
 * get and post both go through send, which opens a new connection per request and returns an
 * Answer. bootOf and idOfElementWith then pick the session id and widget ids out of the HTML, and
 * PushSocket uses that session id to receive pushes. Network failures surface as exceptions unless
 * an error code is passed.
 */
#include "LoopbackSite.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>
#include <random>

namespace protocol {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string Answer::header(const std::string& name) const
{
  // The name must be given in lower case, because send lowers the names it stores. An absent
  // header and an empty one both give "".
  auto i = headers.find(name);
  return i == headers.end() ? "" : i->second;
}

LoopbackSite::LoopbackSite(const std::string& sessionSettings,
                           const std::function<void(Wt::WServer&)>& registerEntryPoints)
{
  std::random_device random;
  folder_ = std::filesystem::temp_directory_path() / ("wt-protocol-" + std::to_string(random()));
  std::filesystem::create_directories(folder_ / "docroot" / "css");
  std::filesystem::create_directories(folder_ / "approot");
  std::ofstream(folder_ / "approot" / "wt_config.xml")
      << "<server><application-settings location=\"*\"><session-management>" << sessionSettings
      << "</session-management><max-request-size>16 kB</max-request-size>"
      << "<log-level>error</log-level></application-settings></server>";
  const std::string docroot = (folder_ / "docroot").string();
  const std::string approot = (folder_ / "approot").string();
  const std::string config = (folder_ / "approot" / "wt_config.xml").string();
  // Port 0 lets the system choose a free port, so tests can run side by side; the real number is
  // known only after start().
  std::vector<std::string> args = {"test", "--docroot", docroot, "--approot", approot, "-c", config,
                                   "--http-address", "127.0.0.1", "--http-port", "0", "--threads", "4"};
  // These pointers lead into the strings of args, which must stay unchanged until the server's
  // constructor has read them.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  server_ = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
  registerEntryPoints(*server_);
  server_->start();
  port_ = server_->httpPort();
}

LoopbackSite::~LoopbackSite()
{
  // The server goes before its folder, so that nothing is still serving from it. The error code
  // keeps a failed removal from throwing out of the destructor.
  server_->stop();
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Answer LoopbackSite::get(const std::string& target, const std::string& origin, const Headers& headers)
{
  return send("GET", target, "", origin, headers);
}

Answer LoopbackSite::post(const std::string& target, const std::string& body, const std::string& origin)
{
  return send("POST", target, body, origin);
}

Answer LoopbackSite::send(const std::string& method, const std::string& target, const std::string& body,
                          const std::string& origin, const Headers& headers)
{
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)));
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
  if (!origin.empty())
    request.set(http::field::origin, origin);
  for (const auto& [name, value] : headers)
    request.set(name, value);
  if (method == "POST")
    request.set(http::field::content_type, "text/plain;charset=UTF-8");
  request.body() = body;
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  http::read(stream, buffer, parser);
  auto response = parser.release();
  Answer answer;
  answer.status = static_cast<int>(response.result_int());
  answer.body = response.body();
  for (const auto& field : response) {
    std::string name(field.name_string());
    for (auto& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Repeated fields such as Set-Cookie stay separate entries of the multimap.
    answer.headers.emplace(name, std::string(field.value()));
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return answer;
}

boost::json::object bootOf(const std::string& page)
{
  const std::string marker = "var boot=";
  // The page must hold both markers. From var boot={"a":1};boot.nonce= the cut gives {"a":1};
  // searching from the end skips an earlier copy of the marker in the page's own text.
  const auto at = page.rfind(marker);
  const auto end = page.find(";boot.nonce=", at);
  return boost::json::parse(page.substr(at + marker.size(), end - at - marker.size())).as_object();
}

std::string idOfElementWith(const std::string& html, const std::string& marker)
{
  const auto at = html.find(marker);
  // Searches backwards from the marker to the nearest id. In <button id="b7">Add</button> the
  // marker >Add</button> leads to b7; the 4 is the length of id=" itself.
  const auto idAt = html.rfind("id=\"", at);
  const auto start = idAt + 4;
  return html.substr(start, html.find('"', start) - start);
}

struct PushSocket::Impl {
  // Declared before the socket, which is built on it and must be destroyed first.
  asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> socket{io};
};

PushSocket::PushSocket(int port, const std::string& session, const std::string& origin)
    : impl_(std::make_unique<Impl>())
{
  beast::get_lowest_layer(impl_->socket)
      .connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  // The decorator runs while the handshake request is built, so it must be set before handshake().
  impl_->socket.set_option(
      beast::websocket::stream_base::decorator([origin](beast::websocket::request_type& request) {
        if (!origin.empty())
          request.set(http::field::origin, origin);
      }));
  impl_->socket.handshake("127.0.0.1:" + std::to_string(port), "/wt-runtime/ws");
  // The first message names the session to attach to; ack 0 says that no update has been received
  // yet.
  boost::json::object hello;
  hello["session"] = session;
  hello["ack"] = 0;
  impl_->socket.write(asio::buffer(boost::json::serialize(hello)));
}

PushSocket::~PushSocket()
{
  beast::error_code ignored;
  impl_->socket.close(beast::websocket::close_code::normal, ignored);
}

std::string PushSocket::read()
{
  beast::flat_buffer buffer;
  impl_->socket.read(buffer);
  return beast::buffers_to_string(buffer.data());
}

} // namespace protocol
