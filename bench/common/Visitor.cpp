/*
 * Plays one chat user: blocking HTTP requests, each on a new connection, fetch the start data and
 * post events, while a WebSocket delivers pushes through a chain of asynchronous reads run by the
 * caller's `io_context`. The constructor's order matters, since the script yields the session and
 * title bar ids, and the click on that bar yields the input's id. Both paths feed `noteUpdate`,
 * whose counter `applied_` goes back to the server as the acknowledgement. `fail` ends the read
 * chain and leaves the reason for `failure`.
 */
#include "Visitor.h"

#include "LoopbackHttp.h"
#include "Refused.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

// Returns the first capture group, so `pattern` must contain one.
std::string firstMatch(const std::string& text, const std::regex& pattern, const char* what)
{
  std::smatch match;
  if (!std::regex_search(text, match, pattern))
    throw std::runtime_error(std::string("no ") + what + " in: " + text.substr(0, 400));
  return match[1].str();
}

} // namespace

Visitor::Visitor(asio::io_context& io, unsigned short port, std::atomic<int>& pending,
                 const asio::ip::address& address)
    : io_(io), endpoint_(asio::ip::make_address("127.0.0.1"), port), from_(address),
      host_("127.0.0.1:" + std::to_string(port)), origin_("http://" + host_), socket_(io),
      pending_(pending)
{
  const std::string script = request(http::verb::get, "/chat.js?div=chat", "");
  const std::string start = "var boot=";
  const auto from = script.find(start);
  const auto to = script.find(";\nfunction go()");
  if (from == std::string::npos || to == std::string::npos)
    throw std::runtime_error("no start data in the chat script: " + script.substr(0, 400));
  const auto boot =
      boost::json::parse(script.substr(from + start.size(), to - from - start.size()));
  session_ = std::string(boot.at("session").as_string());
  application_ = std::string(boot.at("app").as_string());
  const std::string html(boot.at("bind").as_array().at(0).at("html").as_string());
  const std::string bar =
      firstMatch(html, std::regex("id=\"([^\"]+)\" class=\"chat-bar\""), "title bar");

  // Opening the box logs the visitor in.
  const std::string answer = send({{"type", "signal"}, {"target", bar}, {"name", "click"}});
  // The answer is searched as raw JSON, where the quotes of the HTML are still escaped: `textarea
  // id=\"x1\"` matches and yields `x1`.
  input_ = firstMatch(answer, std::regex("textarea id=\\\\\"([^\\\\]+)\\\\\""), "message input");

  connectFrom(socket_.next_layer(), endpoint_, from_);
  // Must be set before the handshake, because the decorator adds the header to the upgrade
  // request.
  socket_.set_option(websocket::stream_base::decorator(
      [this](websocket::request_type& req) { req.set(http::field::origin, origin_); }));
  socket_.handshake(host_, "/wt-runtime/ws");
  socket_.write(asio::buffer(boost::json::serialize(
      boost::json::object{{"session", session_}, {"ack", applied_.load()}})));
  read();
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
  if (const std::string why = failure(); !why.empty())
    throw std::runtime_error(why);
  // An empty `wanted_` means that nothing is awaited, so an empty `text` would never count as
  // arrived.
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

void Visitor::read()
{
  // The handler holds a bare `this`, so the visitor must stay alive as long as the context may
  // still run it.
  socket_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
    if (error) {
      fail("push socket: " + error.message());
      return;
    }
    const std::string push = beast::buffers_to_string(buffer_.data());
    // Reads append to the buffer; without this the next push would be parsed together with this
    // one.
    buffer_.consume(buffer_.size());
    boost::system::error_code invalid;
    const boost::json::value update = boost::json::parse(push, invalid);
    if (invalid || !update.is_object() || !update.as_object().contains("n")) {
      // A page asked to reload has lost its session.
      fail("push socket: the server sent " + push.substr(0, 200));
      return;
    }
    // Clearing `wanted_` makes one expectation count once, even if later pushes repeat the text.
    // With three visitors sharing `pending_`, it goes 3, 2, 1, 0 and only the third arrival stops
    // the context.
    if (!wanted_.empty() && push.find(wanted_) != std::string::npos) {
      arrived_ = Clock::now();
      wanted_.clear();
      if (--pending_ == 0)
        io_.stop();
    }
    noteUpdate(update.as_object());
    // Like the browser runtime, every push is acknowledged as soon as it is applied: the
    // server then keeps for replay only the pushes still on their way.
    beast::error_code broken;
    socket_.write(
        asio::buffer(boost::json::serialize(boost::json::object{{"ack", applied_.load()}})),
        broken);
    if (broken)
      return fail("push socket: " + broken.message());
    // The next read starts only after the acknowledgement is written, so pushes are handled one at
    // a time.
    read();
  });
}

void Visitor::noteUpdate(const boost::json::object& update)
{
  const std::int64_t n = update.at("n").as_int64();
  std::int64_t seen = applied_.load();
  // Raises `applied_` to `n` but never lowers it, as events and pushes may report out of order. At
  // 7, an update 5 changes nothing and 9 is stored; if another thread stores 10 first, the failed
  // exchange reloads `seen` and the loop ends.
  while (seen < n && !applied_.compare_exchange_weak(seen, n)) {
  }
}

std::string Visitor::send(boost::json::object event)
{
  event["session"] = session_;
  event["ack"] = applied_.load();
  const std::string answer =
      request(http::verb::post, "/wt-runtime/event", boost::json::serialize(event));
  const boost::json::value parsed = boost::json::parse(answer);
  for (const auto& update : parsed.at("updates").as_array())
    noteUpdate(update.as_object());
  return answer;
}

std::string Visitor::request(http::verb verb, const std::string& target, const std::string& body)
{
  beast::tcp_stream stream(io_);
  connectFrom(stream, endpoint_, from_);
  beast::flat_buffer buffer;
  const auto res = exchange(stream, buffer, verb, target, host_, body, "orvanta-bench-chat");
  // A 404 counts as a refusal only when its body mentions "reload"; any other 404 is reported as
  // an unexpected answer.
  if (res.result_int() == 429 || res.result_int() == 503 ||
      (res.result() == http::status::not_found &&
       res.body().find("\"reload\"") != std::string::npos))
    throw Refused(target + " answered " + std::to_string(res.result_int()));
  if (res.result() != http::status::ok)
    throw std::runtime_error(target + " answered " + std::to_string(res.result_int()) + ": " +
                             res.body());
  return res.body();
}
