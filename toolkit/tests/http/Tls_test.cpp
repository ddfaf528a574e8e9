/*
 * Checks HTTPS from end to end with a certificate made on the spot, then checks that the server
 * cannot be constructed when the TLS options are incomplete or unreadable. The first test writes
 * certificate and key, passes their paths as options, registers a resource and starts the site; a
 * Beast client then fetches two files and the resource over TLS, and one plain request shows how
 * the cookie differs by scheme. HTTP and HTTPS listen on separate ports, both requested as 0 and
 * read back after the start.
 */
#include "http/HttpConnection.h"

#include "TestServer.h"

#include <Wt/Http/Cookie.h>
#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WResource.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace Wt::detail {
namespace {

/// Writes a fresh self-signed certificate for 127.0.0.1 and its key as PEM files.
void writeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile)
{
  // The unique_ptrs carry OpenSSL's own free functions, so a failed assertion below, which returns
  // from this function, still releases both objects.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
  ASSERT_TRUE(key && certificate);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Validity starts 60 seconds in the past, which tolerates small clock differences, and ends an
  // hour from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Using the subject as issuer makes the certificate self-signed. Signing comes last because the
  // signature covers the fields set before it.
  X509_set_issuer_name(certificate.get(), name);
  ASSERT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);

  // Both files are closed, and so flushed, when this function returns; the server can then read
  // complete PEM text.
  std::unique_ptr<FILE, decltype(&std::fclose)> certificateOut(
      std::fopen(certificateFile.c_str(), "w"), std::fclose);
  std::unique_ptr<FILE, decltype(&std::fclose)> keyOut(std::fopen(keyFile.c_str(), "w"),
                                                       std::fclose);
  ASSERT_TRUE(certificateOut && keyOut);
  PEM_write_X509(certificateOut.get(), certificate.get());
  PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
}

class SchemeResource : public WResource {
public:
  // Called here, while the object is still whole, because beingDeleted() waits for a request that
  // is inside handleRequest().
  ~SchemeResource() override { beingDeleted(); }
  void handleRequest(const Http::Request& request, Http::Response& response) override
  {
    // The flag passed to headerValue() decides whether the cookie gets "Secure", so the same
    // resource answers differently on the two ports.
    response.addHeader("Set-Cookie",
                       Http::Cookie("id", "1").headerValue(request.urlScheme() == "https"));
    response.out() << request.urlScheme() << " " << request.serverPort();
  }
};

TEST(Tls, ServesTheSameSiteOverHttpsWithSecureCookies)
{
  test::TestSite site;
  site.folder().write("docroot/css/a.css", "a{}");
  // At 700 KiB the body is far larger than one TLS record, which holds at most 16 KiB of data, so
  // sending it takes many of them.
  const std::string big(700 * 1024, 'x');
  site.folder().write("docroot/sounds/big.mp3", big);
  const auto certificate = (site.folder().path() / "server.crt").string();
  const auto key = (site.folder().path() / "server.key").string();
  writeSelfSignedCertificate(certificate, key);
  SchemeResource resource;
  site.create({"--https-address", "127.0.0.1", "--https-port", "0", "--ssl-certificate",
               certificate, "--ssl-private-key", key})
      .addResource(&resource, "/scheme");
  site.start();
  const int port = site.server().httpsPort();
  ASSERT_NE(port, 0);

  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  const struct {
    const char* target;
    std::string body;
    std::string cookie;
  } cases[] = {
      {"/css/a.css", "a{}", ""},
      {"/sounds/big.mp3", big, ""},
      {"/scheme", "https " + std::to_string(port), "id=1; Path=/; HttpOnly; Secure; SameSite=Lax"},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    // No authority vouches for a self-signed certificate, so verification would fail the
    // handshake.
    tls.set_verify_mode(asio::ssl::verify_none);
    boost::beast::ssl_stream<boost::beast::tcp_stream> stream(io, tls);
    boost::beast::get_lowest_layer(stream).connect(asio::ip::tcp::endpoint(
        asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    stream.handshake(asio::ssl::stream_base::client);
    http::request<http::empty_body> request(http::verb::get, c.target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    EXPECT_EQ(response.result_int(), 200u) << c.target;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole 700 KiB body.
    EXPECT_TRUE(response.body() == c.body) << c.target;
    EXPECT_EQ(std::string(response[http::field::set_cookie]), c.cookie) << c.target;
  }
  const auto plain = test::request(site.server().httpPort(), "GET", "/scheme");
  EXPECT_EQ(plain.header("set-cookie"), "id=1; Path=/; HttpOnly; SameSite=Lax");
}

TEST(Tls, RefusesToStartWithoutUsableCertificate)
{
  test::TempFolder folder;
  folder.write("doc/a.txt", "a");
  folder.write("bad.pem", "not a certificate");
  const std::string doc = (folder.path() / "doc").string();
  const std::string bad = (folder.path() / "bad.pem").string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"s", "--docroot", doc, "--https-port", "0"},
       "HTTPS needs both --ssl-certificate and --ssl-private-key"},
      {{"s", "--docroot", doc, "--https-port", "0", "--ssl-certificate", bad, "--ssl-private-key",
        bad},
       "cannot read TLS certificate"},
  };
  for (const auto& c : cases) {
    try {
      test::makeServer(c.args);
      ADD_FAILURE() << c.message;
    } catch (const WServer::Exception& e) {
      // rfind() with position 0 matches at the start alone, so it tests for a prefix and lets the
      // exception add details after the message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

} // namespace
} // namespace Wt::detail
