/*
 * Starts a server on a small site and checks how it treats requests at the level of the HTTP
 * protocol. The fixture writes a configuration and a stylesheet and adds a resource that counts
 * its calls; the tests then send raw bytes with exchange, or a method and target with request, to
 * the port that start returned. Tables cover refused heads and bodies, methods and Host values;
 * other tests cover connection reuse, 100-continue, the placeholder page and the access log. The
 * last test builds its own site, because it passes log arguments to start.
 */
#include "http/HttpConnection.h"

#include "TestServer.h"

#include <gtest/gtest.h>

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WResource.h>

#include <atomic>
#include <fstream>

namespace Wt::detail {
namespace {

using test::parseAnswer;
using test::TestSite;

/// Counts the requests that reached it and answers with the server name and port it saw.
class CountingResource : public WResource {
public:
  // Atomic, so that the test can read it even if a server thread is adding to it.
  std::atomic<int> calls{0};

  void handleRequest(const Http::Request& request, Http::Response& response) override
  {
    ++calls;
    response.out() << request.serverName() << " " << request.serverPort() << " "
                   << request.body().size();
  }
};

class HttpConnectionTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The limit of 1 kB has to stay below the 2000-byte bodies that provoke 413 and above the few
    // bytes that other tests post.
    site_.folder().write(
        "approot/wt_config.xml",
        "<server><application-settings location=\"*\"><max-request-size>1 kB</max-request-size>"
        "</application-settings></server>");
    site_.folder().write("docroot/css/a.css", "a{}");
    // Both entry points get a null pointer. The tests expect the first to answer with a
    // placeholder page and /embed.js to answer 404.
    site_.create().addEntryPoint(EntryPointType::Application, nullptr);
    site_.server().addEntryPoint(EntryPointType::WidgetSet, nullptr, "/embed.js");
    site_.server().addResource(&counting_, "/count");
    port_ = site_.start();
  }

  CountingResource counting_; // outlives the server, which is destroyed with the site
  TestSite site_;
  int port_ = 0;
};

TEST_F(HttpConnectionTest, RefusesMalformedOversizedAndAmbiguousRequests)
{
  const struct {
    const char* what;
    // Sent as it stands. The chunked row gives its size in hexadecimal, 7d0 = 2000, so a body of
    // the same length meets the limit under both kinds of framing.
    std::string raw;
    int status;
  } cases[] = {
      {"garbage request line", "HELLO\r\n\r\n", 400},
      {"bad version", "GET / HTTP/9\r\nHost: x\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nHost: x\r\nBroken header\r\n\r\n", 400},
      {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", 400},
      {"headers too large",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"body too large",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'b'), 413},
      {"chunked body too large",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" +
           std::string(2000, 'b') + "\r\n0\r\n\r\n",
       413},
      {"two different lengths",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {"length and chunked",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: "
       "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       400},
      {"bad length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: x\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    const auto answer = parseAnswer(test::exchange(port_, c.raw));
    EXPECT_EQ(answer.status, c.status) << c.what;
    // Where the framing is broken, nobody can tell at which byte a next request would begin, so
    // the refusal has to end the connection as well.
    EXPECT_TRUE(answer.closed) << c.what;
  }
}

TEST_F(HttpConnectionTest, AnswersMethodsByWhatThePathAllows)
{
  const struct {
    const char* method;
    const char* target;
    // A method the server does not know gives 501 whatever the path, even for a static file; a
    // known one that the path does not take gives 405.
    int status;
  } cases[] = {
      {"BREW", "/", 501},         {"BREW", "/css/a.css", 501}, {"DELETE", "/", 405},
      {"PUT", "/css/a.css", 405}, {"OPTIONS", "/", 200},       {"GET", "/", 200},
  };
  for (const auto& c : cases) {
    const auto answer = test::request(port_, c.method, c.target);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
  }
}

TEST_F(HttpConnectionTest, RefusesAnAmbiguousHeadOnceWithoutRunningTheRequest)
{
  const std::string post = "POST /count HTTP/1.1\r\n";
  // One chunk of three bytes, "abc", then the chunk of size zero that ends the body. Rows with
  // chunked framing expect the resource to read it as a body of 3 bytes.
  const std::string body = "3\r\nabc\r\n0\r\n\r\n";
  const struct {
    const char* what;
    std::string raw;
    int status;
    // Compared as a prefix: "x " checks the name and leaves port and size open, while "[::1] 81 0"
    // pins down the three of them. Refused rows do not use it.
    std::string says; // what the resource answers when it runs
  } cases[] = {
      {"chunked, identity", post + "Host: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + body,
       400, ""},
      {"identity", post + "Host: x\r\nTransfer-Encoding: identity\r\n\r\n" + body, 400, ""},
      {"gzip, chunked", post + "Host: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + body, 400,
       ""},
      {"chunked twice",
       post + "Host: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + body,
       400, ""},
      {"two Host headers", post + "Host: x\r\nHost: y\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"empty Host", post + "Host: \r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"Host not UTF-8", post + "Host: caf\xe9.example\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"Host with a space", post + "Host: a b\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"Host with a path", post + "Host: x/y\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"Host with user", post + "Host: me@x\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"port not a number", post + "Host: x:8o\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"port too large", post + "Host: x:65536\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"empty port", post + "Host: x:\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"unclosed address", post + "Host: [::1\r\nContent-Length: 0\r\n\r\n", 400, ""},
      {"chunked", post + "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n" + body, 200, "x "},
      {"Chunked", post + "Host: x\r\nTransfer-Encoding: Chunked\r\n\r\n" + body, 200, "x "},
      {"name and port", post + "Host: www.example.com:8080\r\nContent-Length: 0\r\n\r\n", 200,
       "www.example.com 8080 0"},
      {"IPv4 address", post + "Host: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 200, "127.0.0.1 "},
      {"IPv6 address", post + "Host: [::1]:81\r\nContent-Length: 0\r\n\r\n", 200, "[::1] 81 0"},
  };
  for (const auto& c : cases) {
    // The counter runs on from row to row, so each row compares with the value it started from.
    const int before = counting_.calls;
    // A second request follows on the same connection: after a refusal it must not be read.
    const std::string raw = test::exchange(
        port_, c.raw + "GET /count HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto answer = parseAnswer(raw);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << raw;
    if (c.status == 400) {
      // Covers both requests: neither the refused one nor the GET sent after it may reach the
      // resource, though both name /count.
      EXPECT_EQ(counting_.calls, before) << c.what << ": the request ran";
      // The search starts at 1 to step over the status line at position 0; a further match would
      // be a second answer.
      EXPECT_EQ(raw.find("HTTP/1.1", 1), std::string::npos) << c.what << ": more than one answer";
    } else {
      EXPECT_EQ(answer.body.rfind(c.says, 0), 0u) << c.what << ": " << answer.body;
      // One call for the row's own request and one for the GET that follows, which shows that the
      // body was read to its exact end.
      EXPECT_EQ(counting_.calls, before + 2) << c.what;
    }
  }
}

TEST_F(HttpConnectionTest, AnswersOptionsForTheWholeServer)
{
  // The target "*" means the server as a whole, so Allow lists methods without regard to a path.
  // GET has no use for that target and gets 400.
  const auto options = test::request(port_, "OPTIONS", "*");
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.header("allow"), "GET, HEAD, POST, PUT, DELETE, PATCH, OPTIONS");
  EXPECT_EQ(options.body, "");
  EXPECT_EQ(test::request(port_, "GET", "*").status, 400);
}

TEST_F(HttpConnectionTest, KeepsTheConnectionForSeveralRequests)
{
  // Without a Connection header, HTTP/1.1 keeps the connection open. Two of these go out together
  // with a third that asks for the close, so the server has to find each request's start in one
  // run of bytes.
  const std::string one = "GET /css/a.css HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string raw = test::exchange(
      port_, one + one + "GET /css/a.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::size_t answers = 0;
  // Searching again from at + 1 moves past the match just counted; starting at the same position
  // would find it for ever.
  for (auto at = raw.find("HTTP/1.1 200 OK"); at != std::string::npos;
       at = raw.find("HTTP/1.1 200 OK", at + 1))
    ++answers;
  EXPECT_EQ(answers, 3u);
}

TEST_F(HttpConnectionTest, LetsAClientThatAsksFirstSendItsBody)
{
  // The body is sent along with the head, without waiting for the interim answer. The 100 must
  // still come first, followed directly by the final 200.
  const std::string raw =
      test::exchange(port_, "POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                            "3\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(raw.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << raw;
}

TEST_F(HttpConnectionTest, PlaceholderPageWithoutApplicationLayer)
{
  // The path names no file, so the entry point added without a path of its own answers it.
  const auto page = test::request(port_, "GET", "/some/internal/path");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Orvanta</title>"), std::string::npos);
  EXPECT_EQ(test::request(port_, "GET", "/embed.js").status, 404);
}

TEST(AccessLog, WritesOneLinePerRequestWithoutQueriesOrCookies)
{
  TestSite site;
  site.folder().write("docroot/css/a.css", "a{}");
  const auto log = site.folder().path() / "access.log";
  // The query and the cookie carry the same marker, s3cret, so one search at the end covers both.
  const int port = site.start({"--accesslog", log.string()});
  test::request(port, "GET", "/css/a.css?token=s3cret", {"Cookie: bloglogin=s3cret"});
  test::request(port, "GET", "/css/none.css");
  // Stopping comes before the log is opened, so the lines are read once the server has finished
  // its work.
  site.server().stop();

  std::ifstream in(log);
  std::string first;
  std::string second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_NE(first.find("127.0.0.1 - - ["), std::string::npos) << first;
  // The query is gone from the logged target, and the 3 after the status is the size of "a{}".
  EXPECT_NE(first.find("\"GET /css/a.css HTTP/1.1\" 200 3"), std::string::npos) << first;
  EXPECT_NE(second.find("\"GET /css/none.css HTTP/1.1\" 404"), std::string::npos) << second;
  EXPECT_EQ((first + second).find("s3cret"), std::string::npos);
}

} // namespace
} // namespace Wt::detail
