/*
 * Plays one chat visitor: the constructor loads the widget script, opens the box and binds a push
 * socket, then `say` posts messages while `receive` handles the pushes. Events are blocking
 * requests on connections of their own; pushes arrive through `io`. Both paths raise `applied_`,
 * the highest update number seen, and `acked_` records what the server has been told. `expect` has
 * to come before the message it waits for is sent.
 */
#include "Visitor.h"

#include "FirstMatch.h"
#include "LoopbackHttp.h"
#include "PageBoot.h"
#include "PushNumber.h"
#include "Refused.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

Visitor::Visitor(asio::io_context& io, unsigned short port, std::atomic<int>& pending,
                 const asio::ip::address& address)
    : io_(io), endpoint_(asio::ip::make_address("127.0.0.1"), port), from_(address),
      host_("127.0.0.1:" + std::to_string(port)), origin_("http://" + host_), socket_(io),
      pending_(pending), ackTimer_(io),
      ackDelays_(static_cast<std::uint_fast32_t>(reinterpret_cast<std::uintptr_t>(this)))
{
  const std::string script = request(http::verb::get, "/chat.js?div=chat", "");
  const boost::json::object boot = widgetSetBoot(script);
  session_ = std::string(boot.at("session").as_string());
  application_ = std::string(boot.at("app").as_string());
  const std::string html(boot.at("bind").as_array().at(0).at("html").as_string());
  const std::string bar =
      firstMatch(html, std::regex("id=\"([^\"]+)\" class=\"chat-bar\""), "title bar");

  // Opening the box logs the visitor in.
  const std::string answer = send({{"type", "signal"}, {"target", bar}, {"name", "click"}});
  // The answer is JSON, so the quotes of the HTML inside it are escaped: the pattern matches
  // `textarea id=\"abc\"` and takes abc.
  input_ = firstMatch(answer, std::regex("textarea id=\\\\\"([^\\\\]+)\\\\\""), "message input");

  socket_.connect(endpoint_, from_, host_, "/wt-runtime/ws", origin_);
  // The click's answer has already raised `applied_`, so the socket's first message acknowledges
  // those updates along with naming the session.
  acked_ = applied_.load();
  if (!socket_.write(boost::json::serialize(
          boost::json::object{{"session", session_}, {"ack", acked_.load()}})))
    throw std::runtime_error("the push socket broke at once");
  // The callback holds `this`, so the visitor must stay in place while the socket reads.
  socket_.read([this](const boost::system::error_code& error, std::string_view push) {
    return receive(error, push);
  });
}

void Visitor::say(const std::string& text)
{
  send({{"type", "signal"},
        {"target", input_},
        {"name", "enter"},
        {"values", boost::json::object{{input_, text}}}});
}

void Visitor::expect(const std::string& text)
{
  // Failures in the socket's callbacks are only recorded; this is where the caller gets to see
  // them as an exception.
  if (const std::string why = failure(); !why.empty())
    throw std::runtime_error(why);
  wanted_ = text;
}

std::string Visitor::failure() const
{
  std::lock_guard lock(failureMutex_);
  return failure_;
}

void Visitor::fail(const std::string& why)
{
  std::lock_guard lock(failureMutex_);
  failure_ = why;
}

bool Visitor::receive(const boost::system::error_code& error, std::string_view push)
{
  if (error) {
    fail("push socket: " + error.message());
    return false;
  }
  const std::optional<std::int64_t> n = pushNumber(push);
  if (!n) {
    // A page asked to reload has lost its session.
    fail("push socket: the server sent " + std::string(push.substr(0, 200)));
    return false;
  }
  // An empty `wanted_` means that nothing is awaited; without the test it would be found in every
  // push. Clearing it counts the visitor once, even if the text comes again.
  if (!wanted_.empty() && push.find(wanted_) != std::string_view::npos) {
    arrived_ = Clock::now();
    wanted_.clear();
    // `arrived_` is set before the count drops, so whoever sees zero can read the time. The last
    // visitor both wakes threads waiting on the counter and ends the context's run.
    if (--pending_ == 0) {
      pending_.notify_all();
      io_.stop();
    }
  }
  noteApplied(*n);
  return acknowledgeSoon();
}

bool Visitor::acknowledgeSoon()
{
  if (applied_.load() - acked_.load() >= kAckBatch)
    return acknowledge();
  if (ackTimerArmed_)
    return true;
  ackTimerArmed_ = true;
  // The delay runs from a third of the longest to just under the whole: for 3000 ms, 1000 plus 0
  // to 1999. This spreads the visitors' acknowledgements out.
  ackTimer_.expires_after(
      kLongestAckDelay / 3 +
      std::chrono::milliseconds(ackDelays_() % (2 * kLongestAckDelay.count() / 3)));
  ackTimer_.async_wait([this](beast::error_code error) {
    // A cancelled wait ends with an error and must not acknowledge.
    if (!error)
      acknowledge();
  });
  return true;
}

bool Visitor::acknowledge()
{
  // Disarming first lets the next push start a new delay, whether the batch or the timer led here.
  if (ackTimerArmed_) {
    ackTimerArmed_ = false;
    ackTimer_.cancel();
  }
  const std::int64_t applied = applied_.load();
  // An event may have carried this number already, and then there is nothing to send.
  if (applied <= acked_.load())
    return true;
  acked_ = applied;
  if (socket_.write(boost::json::serialize(boost::json::object{{"ack", applied}})))
    return true;
  fail("push socket: broken while acknowledging");
  return false;
}

void Visitor::noteApplied(std::int64_t n)
{
  std::int64_t seen = applied_.load();
  // A failed exchange reloads `seen`, so the loop ends once a number at least as high is stored: 7
  // arriving after 9 leaves 9.
  while (seen < n && !applied_.compare_exchange_weak(seen, n)) {
  }
}

std::string Visitor::send(boost::json::object event)
{
  event["session"] = session_;
  // Read once, so that the number recorded as acknowledged below is the one sent, even if pushes
  // raise `applied_` during the request.
  const std::int64_t applied = applied_.load();
  event["ack"] = applied;
  const std::string answer =
      request(http::verb::post, "/wt-runtime/event", boost::json::serialize(event));
  // The server applied the acknowledgement the event carried.
  std::int64_t acked = acked_.load();
  while (acked < applied && !acked_.compare_exchange_weak(acked, applied)) {
  }
  const boost::json::value parsed = boost::json::parse(answer);
  // Updates in an answer count as applied just like pushed ones, and the next acknowledgement
  // covers them.
  for (const auto& update : parsed.at("updates").as_array())
    noteApplied(update.at("n").as_int64());
  return answer;
}

std::string Visitor::request(http::verb verb, const std::string& target, const std::string& body)
{
  beast::tcp_stream stream(io_);
  connectFrom(stream, endpoint_, from_);
  beast::flat_buffer buffer;
  const auto res = exchange(stream, buffer, verb, target, host_, body, "orvanta-bench-chat");
  // A 404 means a lost session only when its body asks for a reload; any other one is an ordinary
  // error below.
  if (res.result_int() == 429 || res.result_int() == 503 ||
      (res.result() == http::status::not_found &&
       res.body().find("\"reload\"") != std::string::npos))
    throw Refused(target + " answered " + std::to_string(res.result_int()));
  if (res.result() != http::status::ok)
    throw std::runtime_error(target + " answered " + std::to_string(res.result_int()) + ": " +
                             res.body());
  return res.body();
}
