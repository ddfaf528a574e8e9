/*
 * Checks how a running server hands requests, WebSockets and posted tasks to its application host,
 * and how it starts, stops and stays unique in the process. The fixture installs a factory for
 * FakeHost before it creates the site, adds one resource and two entry points, and leaves the
 * start to each test. FakeHost answers with the entry point's path, the method and the path info,
 * so a body shows which route was taken. Tests of run() call it on a second thread, because it
 * blocks until the server stops.
 */
#include <Wt/WServer.h>

#include "TestServer.h"
#include "http/ApplicationHost.h"

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WResource.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <thread>

namespace Wt {
namespace {

using test::request;
using test::TestSite;

/// An application host that answers on a thread of its own, as a real one answers from a
/// session's strand, and echoes WebSocket messages.
class FakeHost : public detail::ApplicationHost {
public:
  // Static, because the server owns the host and the test has no pointer to it. Each call of
  // shutdown() counts, including the one from the destructor.
  static inline std::atomic<int> shutdowns{0};

  void handleRequest(const WServer::EntryPoint* entryPoint, Http::Request&& request,
                     Completion done) override
  {
    // A null entry point is reported as "none" instead of being dereferenced.
    const std::string text = (entryPoint ? entryPoint->path : std::string("none")) + " " +
                             request.method() + " " + request.pathInfo();
    // Requests may arrive on several server threads at once, and the vector of threads is shared
    // between them.
    std::lock_guard lock(mutex_);
    // Text and completion are captured by value because this function returns before the thread is
    // done with them.
    answering_.emplace_back([text, done] {
      Http::Response response;
      response.setMimeType("text/plain");
      response.addHeader("Set-Cookie", "a=1");
      response.addHeader("Set-Cookie", "b=2");
      // These three headers would spoil the message if sent as given: the first carries a line
      // break that would start a second cookie header, and the others contradict the real framing
      // of the body.
      response.addHeader("X-Injected", "x\r\nSet-Cookie: evil=1");
      response.addHeader("Content-Length", "1");
      response.addHeader("Transfer-Encoding", "chunked");
      response.out() << text;
      done(std::move(response));
    });
  }

  // Every path takes a socket here, so that the test sees how entry points are matched.
  bool isWebSocketPath(const std::string&) const override { return true; }

  void handleWebSocket(const WServer::EntryPoint* entryPoint,
                       std::shared_ptr<detail::WebSocketConnection> connection) override
  {
    const std::string prefix =
        entryPoint->path + " " + (connection->originMatchesHost() ? "same" : "other") + " ";
    // A shared pointer captured in the handler would keep the connection alive for as long as the
    // handler exists; the weak one lets messages arriving after its end be dropped.
    std::weak_ptr<detail::WebSocketConnection> weak = connection;
    connection->start(
        [weak, prefix](std::string message) {
          if (auto strong = weak.lock())
            strong->send(prefix + message);
        },
        [] {});
  }

  void post(const std::string& sessionId, const std::function<void()>& task,
            const std::function<void()>& fallback) override
  {
    // Runs the chosen function at once on the calling thread, so a test can check the effect as
    // soon as post() returns. An unknown session without a fallback does nothing.
    if (sessionId == "known")
      task();
    else if (fallback)
      fallback();
  }

  void shutdown() override
  {
    std::lock_guard lock(mutex_);
    for (auto& thread : answering_)
      thread.join();
    // Clearing the list lets shutdown() run again from the destructor; joining a thread a second
    // time would throw.
    answering_.clear();
    ++shutdowns;
  }

  ~FakeHost() override { shutdown(); }

private:
  std::mutex mutex_;
  std::vector<std::thread> answering_;
};

class HostedServer : public ::testing::Test {
protected:
  void SetUp() override
  {
    detail::setApplicationHostFactory([](WServer&) -> std::unique_ptr<detail::ApplicationHost> {
      return std::make_unique<FakeHost>();
    });
    site_.folder().write("docroot/css/a.css", "a{}");
    site_.folder().write("docroot/embed.js", "static");
    site_.create().addResource(&resource_, "/res");
    // The application is added with an empty path, yet its answers begin with "/", so the empty
    // path is treated as the root.
    site_.server().addEntryPoint(EntryPointType::Application, nullptr, "", "/favicon.ico");
    site_.server().addEntryPoint(EntryPointType::WidgetSet, nullptr, "/embed.js");
  }
  // The factory is global to the process and would otherwise carry over into later tests.
  void TearDown() override { detail::setApplicationHostFactory(nullptr); }

  class Resource : public WResource {
  public:
    ~Resource() override { beingDeleted(); }
    void handleRequest(const Http::Request&, Http::Response& response) override
    {
      response.out() << "resource";
    }
  };

  // Declared before site_, the resource is destroyed after it and so outlives the server it is
  // registered with.
  Resource resource_;
  TestSite site_;
};

TEST_F(HostedServer, DispatchesResourcesWidgetSetsStaticFilesThenTheApplication)
{
  const int port = site_.start();
  // The rows pin the precedence. "/embed.js" exists both as a file and as a widget set, and the
  // widget set wins. A missing "/css/none.css" gives a 404 and does not fall through to the
  // application, while "/th/blog/2018/03/05/title" does reach it with its full path as path info.
  const struct {
    const char* method;
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "/res", 200, "resource"},
      {"GET", "/embed.js?div=chat", 200, "/embed.js GET "},
      {"GET", "/css/a.css", 200, "a{}"},
      {"GET", "/css/none.css", 404, "Not Found\n"},
      {"GET", "/", 200, "/ GET /"},
      {"GET", "/th/blog/2018/03/05/title", 200, "/ GET /th/blog/2018/03/05/title"},
      {"POST", "/th/", 200, "/ POST /th/"},
      {"OPTIONS", "/embed.js", 200, "/embed.js OPTIONS "},
  };
  for (const auto& c : cases) {
    const auto answer =
        request(port, c.method, c.target, {}, std::string(c.method) == "POST" ? "{}" : "");
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.body, c.body) << c.target;
  }
}

TEST_F(HostedServer, KeepsRepeatedHeadersAndRefusesHeadersThatBreakTheFraming)
{
  const int port = site_.start();
  const std::string raw =
      test::exchange(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(raw.find("Set-Cookie: a=1\r\n"), std::string::npos);
  EXPECT_NE(raw.find("Set-Cookie: b=2\r\n"), std::string::npos);
  // The search includes the preceding line break, so it looks for a header of that name at the
  // start of a line, not for the text within another value.
  EXPECT_EQ(raw.find("\r\nSet-Cookie: evil"), std::string::npos);
  EXPECT_EQ(raw.find("Transfer-Encoding"), std::string::npos);
  EXPECT_EQ(raw.find("Content-Length: 1\r\n"), std::string::npos);
  // Had the host's Content-Length of 1 been used, the parsed body would be just "/".
  EXPECT_EQ(test::parseAnswer(raw).body, "/ GET /");
}

TEST_F(HostedServer, PostGoesToTheHost)
{
  bool ran = false;
  bool fellBack = false;
  site_.server().post(
      "known", [&] { ran = true; }, [&] { fellBack = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fellBack);
  // The task would set ran back to false, so a value that is still true proves that the fallback
  // alone ran.
  site_.server().post(
      "gone", [&] { ran = false; }, [&] { fellBack = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(fellBack);
}

TEST_F(HostedServer, HandsWebSocketsToTheHostWithTheirOrigin)
{
  const int port = site_.start();
  namespace asio = boost::asio;
  namespace websocket = boost::beast::websocket;
  const struct {
    const char* target;
    std::string origin;
    std::string expected;
  } cases[] = {
      {"/", "http://127.0.0.1:" + std::to_string(port), "/ same hello"},
      {"/embed.js", "https://partner.example", "/embed.js other hello"},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    websocket::stream<asio::ip::tcp::socket> ws(io);
    asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    // The decorator edits the upgrade request before it is sent, which is the way to add an Origin
    // header to Beast's handshake.
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& upgrade) {
      upgrade.set(boost::beast::http::field::origin, c.origin);
    }));
    ws.handshake("127.0.0.1:" + std::to_string(port), c.target);
    ws.write(asio::buffer(std::string("hello")));
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    // "same" needs the Origin's host and port to equal those of the Host header; the first case
    // builds both from the same port. The second names another site and is still connected, merely
    // reported as "other".
    EXPECT_EQ(boost::beast::buffers_to_string(buffer.data()), c.expected) << c.target;
    ws.close(websocket::close_code::normal);
  }
}

TEST_F(HostedServer, RunReturnsOnSigtermAfterTheHostDestroyedTheSessions)
{
  const int before = FakeHost::shutdowns;
  std::thread running([this] { site_.server().run(); });
  // run() gives no signal when it is ready, so the test polls. Asking for the port or sending the
  // signal earlier could come before the server is listening.
  while (!site_.server().isRunning())
    std::this_thread::yield();
  EXPECT_EQ(request(site_.server().httpPort(), "GET", "/x").status, 200);
  ::kill(::getpid(), SIGTERM);
  running.join();
  EXPECT_FALSE(site_.server().isRunning());
  // The server object still exists here, so the one extra shutdown comes from the end of run() and
  // not from the host's destructor.
  EXPECT_EQ(FakeHost::shutdowns, before + 1);
}

TEST_F(HostedServer, StopClosesConnectionsThatAreStillOpen)
{
  const int port = site_.start();
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                         static_cast<unsigned short>(port)));
  // No "Connection: close" is sent, so HTTP/1.1 keeps the connection open and stop() finds it
  // idle.
  const std::string get = "GET /css/a.css HTTP/1.1\r\nHost: x\r\n\r\n";
  asio::write(socket, asio::buffer(get));
  boost::beast::flat_buffer buffer;
  boost::beast::http::response<boost::beast::http::string_body> answer;
  boost::beast::http::read(socket, buffer, answer);
  EXPECT_EQ(answer.body(), "a{}");
  EXPECT_TRUE(answer.keep_alive());

  site_.server().stop();
  char byte;
  boost::system::error_code ec;
  socket.read_some(asio::buffer(&byte, 1), ec);
  // Either outcome shows that the server ended the connection: a regular close reads as eof, an
  // abrupt one as a reset.
  EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
}

TEST_F(HostedServer, IsTheOnlyServerOfTheProcess)
{
  EXPECT_EQ(WServer::instance(), &site_.server());
  try {
    test::makeServer(
        {"s", "--docroot", site_.docRoot().string(), "--approot", site_.appRoot().string()});
    ADD_FAILURE() << "a second server was made";
  } catch (const WServer::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "a WServer already exists in this process");
  }
  // The failed construction must leave the registered instance as it was.
  EXPECT_EQ(WServer::instance(), &site_.server());
}

TEST_F(HostedServer, StopFromAnotherThreadEndsRun)
{
  std::thread running([this] { site_.server().run(); });
  while (!site_.server().isRunning())
    std::this_thread::yield();
  // stop() is called from the test's thread while run() blocks in the other; the join below would
  // hang if run() did not return.
  site_.server().stop();
  running.join();
  EXPECT_FALSE(site_.server().isRunning());
}

} // namespace
} // namespace Wt
