/*
 * Exercises resources through a running server: parallel requests, parameters and host names,
 * forwarded headers, deletion during a request, and files served by WFileResource. Most tests
 * register an EchoResource, whose answer text lists what the server made of the request, and
 * compare that text as a whole. The resource is registered before start(), and the port that
 * start() returns goes into the expected text. The deletion test uses the resource's two promises
 * to hold one request at a known point while other threads act.
 */
#include <Wt/WResource.h>

#include "TestServer.h"

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WFileResource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace Wt {
namespace {

using test::request;
using test::TestSite;

/// Echoes what it received, and can hold a request until released.
class EchoResource : public WResource {
public:
  // The derived class makes this call because, by the time the base destructor runs, the members
  // used by handleRequest() are already gone.
  ~EchoResource() override { beingDeleted(); }

  void handleRequest(const Http::Request& request, Http::Response& response) override
  {
    const int now = ++inside_;
    int seen = maxInside_.load();
    while (now > seen && !maxInside_.compare_exchange_weak(seen, now)) {
    }
    if (request.pathInfo() == "/hold") {
      // A promise can be fulfilled once, so each resource supports a single "/hold" request. The
      // first promise tells the test that the request is inside, and the second keeps it there.
      entered_.set_value();
      release_.get_future().wait();
    }
    response.setMimeType("text/plain");
    response.addHeader("X-Path-Info", request.pathInfo());
    // getParameter() gives null for an absent name, shown as "-"; an absent "n" simply counts as 0
    // values.
    const std::string* name = request.getParameter("name");
    response.out() << request.method() << " " << (name ? *name : "-") << " "
                   << request.getParameterValues("n").size() << " " << request.clientAddress()
                   << " " << request.serverName() << ":" << request.serverPort();
    --inside_;
  }

  std::promise<void> entered_;
  std::promise<void> release_;
  std::atomic<int> inside_{0};
  std::atomic<int> maxInside_{0};
};

TEST(WResource, AnswersFromManyThreadsAtOnce)
{
  TestSite site;
  EchoResource resource;
  site.create({"--threads", "4"}).addResource(&resource, "/echo/");
  const int port = site.start();

  constexpr int kClients = 16;
  constexpr int kRequestsEach = 20;
  std::vector<std::future<int>> clients;
  // The explicit launch policy gives each client a thread of its own; the default policy could
  // defer the calls until get() and run them one after another.
  for (int i = 0; i < kClients; ++i)
    clients.push_back(std::async(std::launch::async, [port] {
      int good = 0;
      // Each comparison adds 1 or 0. For this target "a%20b" decodes to "a b" and the two "n"
      // values give the 2 in the expected body.
      for (int j = 0; j < kRequestsEach; ++j)
        good += request(port, "GET", "/echo/x?name=a%20b&n=1&n=2").body ==
                "GET a b 2 127.0.0.1 127.0.0.1:" + std::to_string(port);
      return good;
    }));
  for (auto& client : clients)
    EXPECT_EQ(client.get(), kRequestsEach);
}

TEST(WResource, ReadsParametersFromQueryAndFormBodyAndTheHostHeader)
{
  TestSite site;
  EchoResource resource;
  site.create().addResource(&resource, "/echo");
  const int port = site.start();
  // Each expected text reads method, name, number of "n" values, client address, host and port. A
  // Host without a port gets the listening port, while "example.com:80" keeps its 80. In the form
  // case "n=1" from the query and "n=2" from the body add up to 2, and a text/plain body
  // contributes no parameters. Without a trusted proxy the forwarded headers change nothing.
  const struct {
    std::string target;
    std::vector<std::string> headers;
    std::string body;
    std::string method;
    std::string expected;
    std::string pathInfo;
  } cases[] = {
      {"/echo", {}, "", "GET", "GET - 0 127.0.0.1 127.0.0.1:" + std::to_string(port), ""},
      {"/echo/", {}, "", "GET", "GET - 0 127.0.0.1 127.0.0.1:" + std::to_string(port), ""},
      {"/echo/deeper/x",
       {"Host: example.com"},
       "",
       "GET",
       "GET - 0 127.0.0.1 example.com:" + std::to_string(port),
       "/deeper/x"},
      {"/echo?n=1",
       {"Content-Type: application/x-www-form-urlencoded", "Host: example.com:80"},
       "name=form&n=2",
       "POST",
       "POST form 2 127.0.0.1 example.com:80",
       ""},
      {"/echo",
       {"Content-Type: text/plain"},
       "name=ignored",
       "POST",
       "POST - 0 127.0.0.1 127.0.0.1:" + std::to_string(port),
       ""},
      {"/echo",
       {"X-Forwarded-For: 1.2.3.4", "X-Forwarded-Host: evil.example"},
       "",
       "GET",
       "GET - 0 127.0.0.1 127.0.0.1:" + std::to_string(port),
       ""},
  };
  for (const auto& c : cases) {
    std::string raw = c.method + " " + c.target + " HTTP/1.1\r\nConnection: close\r\n";
    bool hasHost = false;
    for (const auto& header : c.headers) {
      raw += header + "\r\n";
      hasHost |= header.rfind("Host:", 0) == 0;
    }
    // The request is composed by hand because request() adds a Host line of its own, which would
    // double the one some cases supply.
    if (!hasHost)
      raw += "Host: 127.0.0.1\r\n";
    raw += "Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
    const auto answer = test::parseAnswer(test::exchange(port, raw));
    EXPECT_EQ(answer.body, c.expected) << c.target;
    EXPECT_EQ(answer.header("x-path-info"), c.pathInfo) << c.target;
  }
}

TEST(WResource, TrustedProxyMaySetClientSchemeAndHost)
{
  TestSite site(
      "<server><application-settings location=\"*\"><trusted-proxies><proxy>127.0.0.1</proxy>"
      "</trusted-proxies></application-settings></server>");
  EchoResource resource;
  site.create().addResource(&resource, "/echo");
  const int port = site.start();
  const auto answer = request(port, "GET", "/echo",
                              {"X-Forwarded-For: 203.0.113.9, 127.0.0.1",
                               "X-Forwarded-Proto: https", "X-Forwarded-Host: www.example.com"});
  EXPECT_EQ(answer.body, "GET - 0 203.0.113.9 www.example.com:443");
}

TEST(WResource, BeingDeletedWaitsForTheRequestInFlightAndRefusesLaterOnes)
{
  TestSite site;
  auto resource = std::make_unique<EchoResource>();
  site.create().addResource(resource.get(), "/echo");
  const int port = site.start();

  auto held = std::async(std::launch::async, [port] { return request(port, "GET", "/echo/hold"); });
  // Without this wait the deletion could begin before the held request arrives, and that request
  // would then be refused.
  resource->entered_.get_future().wait();

  std::atomic<bool> deleted{false};
  auto deleting = std::async(std::launch::async, [&] {
    resource->beingDeleted();
    // The flag is set after beingDeleted() returns, so it stays false for as long as that call is
    // blocked.
    deleted = true;
  });
  // Once later requests are refused the deletion has begun; it cannot end while one is inside.
  while (request(port, "GET", "/echo").status != 503)
    std::this_thread::yield();
  EXPECT_FALSE(deleted);
  // The release must come before deleting.get(), since the deletion waits for the held request and
  // the test would otherwise hang.
  resource->release_.set_value();
  deleting.get();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(held.get().status, 200);
}

TEST(WFileResource, ServesItsFileRelativeToTheDocumentRoot)
{
  TestSite site;
  site.folder().write("docroot/webasm/program.wasm", "wasm!");
  site.folder().write("docroot/webasm/program.data", "data!");
  // The paths are relative to the document root. The first resource names its type; the second
  // does not and is expected as application/octet-stream. The third points to a file that does not
  // exist, which turns into a 404 when it is requested.
  WFileResource wasm("application/wasm", "webasm/program.wasm");
  WFileResource data("webasm/program.data");
  WFileResource missing("webasm/none.wasm");
  site.create().addResource(&wasm, "/program.wasm");
  site.server().addResource(&data, "/program.data");
  site.server().addResource(&missing, "/none.wasm");
  const int port = site.start();

  const struct {
    const char* target;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/program.wasm", 200, "application/wasm", "wasm!"},
      {"/program.data", 200, "application/octet-stream", "data!"},
      {"/none.wasm", 404, "text/plain; charset=utf-8", "Not Found\n"},
  };
  for (const auto& c : cases) {
    const auto answer = request(port, "GET", c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.header("content-type"), c.type) << c.target;
    EXPECT_EQ(answer.body, c.body) << c.target;
  }
}

} // namespace
} // namespace Wt
