// The embeddable chat over the real protocol: N visitors load "/chat.js", open their box (which
// logs them in) and keep the push WebSocket; one of them sends a message and the benchmark
// measures how long the others wait for it (median, 95th percentile and the slowest), and how
// much memory one online chat session takes. Server and visitors share this process, so the
// memory figure includes the visitors' sockets. Run on demand: build bench_chat, then
// ./bench_chat.

#include "ChatWidget.h"
#include "SimpleChatServer.h"

#include <Wt/WApplication.h>
#include <Wt/WEnvironment.h>
#include <Wt/WServer.h>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kSourceDir =
    (std::filesystem::path(__FILE__).parent_path() / "../..").lexically_normal();

// Sessions are made quickly and in numbers here; the default caps would refuse them.
const char* const kConfiguration =
    "<server><application-settings location=\"*\"><session-management>"
    "<max-sessions>100000</max-sessions>"
    "<max-new-sessions-per-minute>100000</max-new-sessions-per-minute>"
    "</session-management><log-level>error</log-level></application-settings></server>\n";

// The site's server reduced to the chat: one chat server and the "/chat.js" entry point.
class ChatSite {
public:
  ChatSite()
  {
    const auto config = std::filesystem::temp_directory_path() / "bench-chat-wt_config.xml";
    std::ofstream(config) << kConfiguration;
    std::vector<std::string> args = {"bench_chat",
                                     "--docroot",
                                     (kSourceDir / "docroot").string(),
                                     "--approot",
                                     (kSourceDir / "approot").string(),
                                     "-c",
                                     config.string(),
                                     "--http-address",
                                     "127.0.0.1",
                                     "--http-port",
                                     "0"};
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    server_ = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
    chat_ = std::make_unique<SimpleChatServer>(*server_);
    server_->addEntryPoint(
        Wt::EntryPointType::WidgetSet,
        [this](const Wt::WEnvironment& env) { return std::make_unique<ChatWidget>(env, *chat_); },
        "/chat.js");
    // As on the site, an application sits at the root: the push socket's path belongs to it.
    server_->addEntryPoint(Wt::EntryPointType::Application, [](const Wt::WEnvironment& env) {
      return std::make_unique<Wt::WApplication>(env);
    });
    server_->start();
  }

  ~ChatSite()
  {
    server_->stop();
    chat_.reset();
  }

  unsigned short port() const { return static_cast<unsigned short>(server_->httpPort()); }

private:
  std::unique_ptr<Wt::WServer> server_;
  std::unique_ptr<SimpleChatServer> chat_;
};

std::string firstMatch(const std::string& text, const std::regex& pattern, const char* what)
{
  std::smatch match;
  if (!std::regex_search(text, match, pattern))
    throw std::runtime_error(std::string("no ") + what + " in: " + text.substr(0, 400));
  return match[1].str();
}

// One visitor: the chat script's session, online, with its push socket.
class Visitor {
public:
  Visitor(asio::io_context& io, unsigned short port)
      : io_(io), endpoint_(asio::ip::make_address("127.0.0.1"), port),
        host_("127.0.0.1:" + std::to_string(port)), origin_("http://" + host_), socket_(io)
  {
    const std::string script = request(http::verb::get, "/chat.js?div=chat", "");
    const std::string start = "var boot=";
    const auto from = script.find(start) + start.size();
    const auto boot =
        boost::json::parse(script.substr(from, script.find(";\nfunction go()") - from));
    session_ = std::string(boot.at("session").as_string());
    const std::string html(boot.at("bind").as_array().at(0).at("html").as_string());
    const std::string bar =
        firstMatch(html, std::regex("id=\"([^\"]+)\" class=\"chat-bar\""), "title bar");

    const std::string answer = sendEvent({{"type", "signal"}, {"target", bar}, {"name", "click"}});
    input_ = firstMatch(answer, std::regex("textarea id=\\\\\"([^\\\\]+)\\\\\""), "message input");

    socket_.next_layer().connect(endpoint_);
    socket_.set_option(websocket::stream_base::decorator(
        [this](websocket::request_type& req) { req.set(http::field::origin, origin_); }));
    socket_.handshake(host_, "/wt-runtime/ws");
    socket_.write(asio::buffer(
        boost::json::serialize(boost::json::object{{"session", session_}, {"ack", applied_}})));
  }

  // Sends `text` as typed into the input and Enter.
  void say(const std::string& text)
  {
    sendEvent({{"type", "signal"},
               {"target", input_},
               {"name", "enter"},
               {"values", boost::json::object{{input_, text}}}});
  }

  // Waits (on the shared io_context) for a push containing `text`; `arrived` gets the time.
  void expect(const std::string& text, Clock::time_point& arrived)
  {
    socket_.async_read(buffer_, [this, text, &arrived](beast::error_code error, std::size_t) {
      if (error)
        throw std::runtime_error("push socket: " + error.message());
      const std::string push = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      noteUpdate(boost::json::parse(push).as_object());
      if (push.find(text) == std::string::npos)
        return expect(text, arrived);
      arrived = Clock::now();
    });
  }

  void acknowledge()
  {
    socket_.write(asio::buffer(boost::json::serialize(boost::json::object{{"ack", applied_}})));
  }

private:
  asio::io_context& io_;
  asio::ip::tcp::endpoint endpoint_;
  std::string host_;
  std::string origin_;
  websocket::stream<beast::tcp_stream> socket_;
  beast::flat_buffer buffer_;
  std::string session_;
  std::string input_;
  std::int64_t applied_ = 0;

  void noteUpdate(const boost::json::object& update)
  {
    applied_ = std::max(applied_, update.at("n").as_int64());
  }

  std::string sendEvent(boost::json::object event)
  {
    event["session"] = session_;
    event["ack"] = applied_;
    const std::string answer =
        request(http::verb::post, "/wt-runtime/event", boost::json::serialize(event));
    const boost::json::value parsed = boost::json::parse(answer);
    for (const auto& update : parsed.at("updates").as_array())
      noteUpdate(update.as_object());
    return answer;
  }

  std::string request(http::verb verb, const std::string& target, const std::string& body)
  {
    beast::tcp_stream stream(io_);
    stream.connect(endpoint_);
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, host_);
    req.set(http::field::user_agent, "bench_chat");
    if (verb == http::verb::post) {
      req.set(http::field::origin, origin_);
      req.set(http::field::content_type, "text/plain;charset=UTF-8");
      req.body() = body;
      req.prepare_payload();
    }
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    if (res.result() != http::status::ok)
      throw std::runtime_error(target + " answered " + std::to_string(res.result_int()) + ": " +
                               res.body());
    return res.body();
  }
};

std::vector<std::unique_ptr<Visitor>> visitors(asio::io_context& io, const ChatSite& site,
                                               int count)
{
  std::vector<std::unique_ptr<Visitor>> result;
  for (int i = 0; i < count; ++i)
    result.push_back(std::make_unique<Visitor>(io, site.port()));
  return result;
}

double percentile(std::vector<double> values, double fraction)
{
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

long residentKilobytes()
{
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

// One message from the first visitor to all; the time until each other visitor has it pushed.
void BroadcastLatency(benchmark::State& state)
{
  // A server of its own, so that sessions of earlier runs do not receive these messages.
  const ChatSite site;
  asio::io_context io;
  auto all = visitors(io, site, static_cast<int>(state.range(0)));
  std::vector<double> waits;
  std::vector<Clock::time_point> arrived(all.size());
  int number = 0;
  for (auto _ : state) {
    const std::string text = "message " + std::to_string(++number);
    for (std::size_t i = 1; i < all.size(); ++i)
      all[i]->expect(text, arrived[i]);
    const Clock::time_point sent = Clock::now();
    all[0]->say(text);
    io.restart();
    io.run();
    Clock::time_point last = sent;
    for (std::size_t i = 1; i < all.size(); ++i) {
      waits.push_back(std::chrono::duration<double, std::micro>(arrived[i] - sent).count());
      last = std::max(last, arrived[i]);
      all[i]->acknowledge();
    }
    state.SetIterationTime(std::chrono::duration<double>(last - sent).count());
  }
  state.counters["median_us"] = percentile(waits, 0.5);
  state.counters["p95_us"] = percentile(waits, 0.95);
  state.counters["max_us"] = percentile(waits, 1.0);
}
BENCHMARK(BroadcastLatency)
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The memory of `count` online chat sessions with their push sockets.
void MemoryPerSession(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const ChatSite site;
  double perSession = 0;
  for (auto _ : state) {
    asio::io_context io;
    const long before = residentKilobytes();
    auto all = visitors(io, site, count);
    perSession = static_cast<double>(residentKilobytes() - before) / count;
    benchmark::DoNotOptimize(all);
  }
  state.counters["kB_per_session"] = perSession;
}
BENCHMARK(MemoryPerSession)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
