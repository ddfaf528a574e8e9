#pragma once

// A tiny OAuth 2.0 provider on a loopback port (plain HTTP, or HTTPS with a given
// certificate) for the tests: a token endpoint that accepts one authorization code and one
// client, and a user-info endpoint that accepts the access token it hands out.

#include <atomic>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <memory>

namespace Wt::Auth::test {

struct TestCertificate;

class FakeProvider {
public:
  static constexpr const char* kClientId = "client-1";
  static constexpr const char* kClientSecret = "client-secret-1";
  static constexpr const char* kRedirect = "https://www.example.com/oauth2callback";
  static constexpr const char* kCode = "good-code";
  static constexpr const char* kAccessToken = "access-token-1";

  /// Listens on 127.0.0.1 at a free port and serves on its own thread until destroyed; with
  /// `tls`, speaks HTTPS with that certificate.
  explicit FakeProvider(const TestCertificate* tls = nullptr);
  ~FakeProvider();

  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  /// "http://127.0.0.1:<port>" (or https) followed by `path`.
  std::string url(const std::string& path) const;

  /// Requests received at the token endpoint and at the user-info endpoint.
  int tokenRequests() const { return tokenRequests_; }
  int userInfoRequests() const { return userInfoRequests_; }

private:
  void serve();
  template <class Stream> void handle(Stream& stream);
  std::string answer(const std::string& method, const std::string& target,
                     const std::string& authorization, const std::string& body, unsigned& status);

  std::unique_ptr<boost::asio::ssl::context> tls_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::endpoint endpoint_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tokenRequests_{0};
  std::atomic<int> userInfoRequests_{0};
  std::thread thread_;
};

} // namespace Wt::Auth::test
