/*
 * Runs a small OAuth provider on a loopback port so that client code can be tested against real
 * HTTP or HTTPS. The constructor starts one thread that accepts connections in turn, reads a
 * single request from each and writes the answer chosen by method and path. The token endpoint
 * checks the form fields against fixed values, and the user info endpoint expects the access token
 * it hands out. The destructor stops the thread and waits for it.
 */
#include "FakeProvider.h"

#include "TestCertificate.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <map>

namespace Wt::Auth::test {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

// Undoes form encoding: "a%2Bb+c" becomes "a+b c". A percent sign with fewer than two characters
// after it is copied as it stands.
std::string decode(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+')
      out += ' ';
    else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own increment steps past the percent sign.
      i += 2;
    } else
      out += text[i];
  }
  return out;
}

// Splits before decoding, so an encoded ampersand or equals sign stays part of its value. For
// example "a=1&b" gives a as "1" and b as an empty string; a repeated name keeps its last value.
std::map<std::string, std::string> parseForm(const std::string& body)
{
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos)
      end = body.size();
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    fields[decode(pair.substr(0, equals))] =
        equals == std::string::npos ? "" : decode(pair.substr(equals + 1));
    start = end + 1;
  }
  return fields;
}

} // namespace

namespace ssl = boost::asio::ssl;

// Port 0 lets the system pick a free port, which is read back into endpoint_ for url(). The
// acceptor is already listening when the constructor ends, so a client may connect at once.
FakeProvider::FakeProvider(const TestCertificate* tls)
    : tls_(tls ? std::make_unique<ssl::context>(ssl::context::tls_server) : nullptr),
      acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)),
      endpoint_(acceptor_.local_endpoint())
{
  if (tls_) {
    tls_->use_certificate_chain(boost::asio::buffer(tls->certificatePem));
    tls_->use_private_key(boost::asio::buffer(tls->privateKeyPem), ssl::context::pem);
  }
  // Started last, because the thread reads the TLS context without a lock.
  thread_ = std::thread([this] { serve(); });
}

FakeProvider::~FakeProvider()
{
  // Wake the blocking accept with one last connection, then let the thread end.
  stopping_ = true;
  // The flag must be set before this connection, or serve() would treat it as a normal client and
  // go back to waiting.
  boost::system::error_code ignored;
  tcp::socket wake(io_);
  wake.connect(endpoint_, ignored);
  thread_.join();
}

std::string FakeProvider::url(const std::string& path) const
{
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(endpoint_.port()) +
         path;
}

void FakeProvider::serve()
{
  for (;;) {
    tcp::socket socket(io_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    if (ec || stopping_)
      return;
    if (!tls_) {
      handle(socket);
      continue;
    }
    // The stream only refers to the socket, which is declared earlier and so outlives it. A failed
    // handshake, such as a client rejecting the certificate, ends just this connection and the
    // loop goes on.
    ssl::stream<tcp::socket&> stream(socket, *tls_);
    stream.handshake(ssl::stream_base::server, ec);
    if (!ec)
      handle(stream);
  }
}

template <class Stream> void FakeProvider::handle(Stream& stream)
{
  boost::system::error_code ec;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::read(stream, buffer, request, ec);
  if (ec)
    return;
  unsigned status = 200;
  http::response<http::string_body> response;
  // answer() sets the status through its reference parameter, so it has to run before the status
  // is copied into the response. A missing authorization header arrives as an empty string.
  response.body() =
      answer(std::string(request.method_string()), std::string(request.target()),
             std::string(request[http::field::authorization]), request.body(), status);
  response.result(status);
  response.set(http::field::content_type, "application/json");
  // Works out the content length from the body, so it must follow the body's assignment.
  response.prepare_payload();
  http::write(stream, response, ec);
}

std::string FakeProvider::answer(const std::string& method, const std::string& target,
                                 const std::string& authorization, const std::string& body,
                                 unsigned& status)
{
  if (method == "POST" && target == "/token") {
    // Counted before the checks, so refused requests are included.
    ++tokenRequests_;
    auto form = parseForm(body);
    // A missing field reads as an empty string, because operator[] adds it to the map.
    if (form["grant_type"] != "authorization_code" || form["code"] != kCode ||
        form["client_id"] != kClientId || form["client_secret"] != kClientSecret ||
        form["redirect_uri"] != kRedirect) {
      status = 400;
      return R"({"error":"invalid_grant"})";
    }
    return std::string(R"({"access_token":")") + kAccessToken +
           R"(","expires_in":3599,"token_type":"Bearer","id_token":"header.claims.signature"})";
  }
  if (method == "GET" && target == "/userinfo") {
    ++userInfoRequests_;
    if (authorization != std::string("Bearer ") + kAccessToken) {
      status = 401;
      return R"({"error":"invalid_token"})";
    }
    return R"({"sub":"110169484474386276334","name":"Somchai ใจดี",)"
           R"("email":"somchai@example.com","email_verified":true})";
  }
  // The target is compared as a whole, so a known path with a query string or the wrong method
  // also ends here.
  status = 404;
  return "{}";
}

} // namespace Wt::Auth::test
