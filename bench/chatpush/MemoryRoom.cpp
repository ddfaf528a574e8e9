/*
 * Plays browsers against a real session host without a network: requests are built as objects,
 * handed straight to the host, and the calling thread waits for each answer. Joining loads the
 * script, clicks the box open, attaches an in-memory push socket and pings; speaking posts an
 * enter signal through the same event path. The session id, input id and socket gathered while
 * joining are what later events rely on.
 */
#include "MemoryRoom.h"

#include "ChatBenchServer.h"
#include "ChatWidget.h"
#include "FirstMatch.h"
#include "PageBoot.h"

#include "app/SessionHost.h"
#include "http/ApplicationHost.h"

#include <boost/json.hpp>

#include <future>
#include <regex>
#include <stdexcept>

namespace {

const char* const kScript = "/chat.js";
const char* const kEvents = "/wt-runtime/event";
const char* const kPushSocket = "/wt-runtime/ws";

// The factory is a plain function: the host it makes for the room's server is kept here.
Wt::detail::ApplicationHost* madeHost = nullptr;

// Ownership goes to the caller with the returned pointer; madeHost only borrows the object, for
// the constructor to pick up.
std::unique_ptr<Wt::detail::ApplicationHost> keepHost(Wt::WServer& server)
{
  auto host = Wt::detail::createSessionHost(server);
  madeHost = host.get();
  return host;
}

} // namespace

MemoryRoom::MemoryRoom(const std::filesystem::path& sourceDir, int threads)
{
  // Must precede the making of the server, as madeHost is read right after it.
  Wt::detail::setApplicationHostFactory(&keepHost);
  server_ = makeChatBenchServer(sourceDir, {}, threads);
  host_ = madeHost;
  if (!host_)
    throw std::runtime_error("the server made no session host");
  chat_ = std::make_unique<SimpleChatServer>(*server_);
  server_->addEntryPoint(
      Wt::EntryPointType::WidgetSet,
      [this](const Wt::WEnvironment& env) { return std::make_unique<ChatWidget>(env, *chat_); },
      kScript);
  server_->start();
  hostHeader_ = "127.0.0.1:" + std::to_string(server_->httpPort());
}

MemoryRoom::~MemoryRoom()
{
  server_->stop();
  chat_.reset();
}

Wt::Http::Request MemoryRoom::request(const std::string& method, const std::string& path) const
{
  Wt::Http::Request request;
  request.setMethod(method);
  request.setPath(path);
  request.setClientAddress("127.0.0.1");
  request.setServerName("127.0.0.1");
  request.setServerPort(hostHeader_.substr(hostHeader_.find(':') + 1));
  request.addHeader("Host", hostHeader_);
  request.addHeader("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
  return request;
}

Wt::Http::Response MemoryRoom::exchange(Wt::Http::Request&& request)
{
  // The callback refers to this local promise, so the function has to block on the future before
  // it returns. Any status but 200 becomes an exception quoting at most 400 characters of the
  // body.
  std::promise<Wt::Http::Response> answer;
  auto answered = answer.get_future();
  host_->handleRequest(
      &server_->entryPoints().front(), std::move(request),
      [&answer](Wt::Http::Response&& response) { answer.set_value(std::move(response)); });
  Wt::Http::Response response = answered.get();
  if (response.status() != 200)
    throw std::runtime_error("the server answered " + std::to_string(response.status()) + ": " +
                             response.body().substr(0, 400));
  return response;
}

std::string MemoryRoom::event(const Visitor& visitor, const std::string& json)
{
  boost::json::object event = boost::json::parse(json).as_object();
  event["session"] = visitor.session;
  // Before the socket exists, as for the click that opens the box, nothing has been applied and
  // the ack is 0.
  event["ack"] = visitor.socket ? visitor.socket->applied() : 0;
  Wt::Http::Request post = request("POST", kEvents);
  post.addHeader("Content-Type", "text/plain;charset=UTF-8");
  post.setBody(boost::json::serialize(event));
  std::string body = exchange(std::move(post)).takeBody();
  // Updates may come back in the answer itself instead of by push; noting their numbers on the
  // socket keeps later acks in step.
  if (visitor.socket) {
    const boost::json::value answer = boost::json::parse(body);
    for (const auto& update : answer.at("updates").as_array())
      visitor.socket->applied(update.at("n").as_int64());
  }
  return body;
}

const MemoryRoom::Visitor& MemoryRoom::join()
{
  auto visitor = std::make_unique<Visitor>();
  Wt::Http::Request get = request("GET", kScript);
  get.setQueryString("div=chat");
  const std::string script = exchange(std::move(get)).takeBody();
  const boost::json::object boot = widgetSetBoot(script);
  visitor->session = std::string(boot.at("session").as_string());
  const std::string html(boot.at("bind").as_array().at(0).at("html").as_string());
  const std::string bar =
      firstMatch(html, std::regex("id=\"([^\"]+)\" class=\"chat-bar\""), "title bar");

  // Opening the box logs the visitor in.
  const std::string answer =
      event(*visitor, "{\"type\":\"signal\",\"target\":\"" + bar + "\",\"name\":\"click\"}");
  // The answer is searched as raw JSON text, where quotes inside the HTML are escaped, so the
  // pattern expects a backslash before each quote.
  visitor->input =
      firstMatch(answer, std::regex("textarea id=\\\\\"([^\\\\]+)\\\\\""), "message input");

  visitor->socket = std::make_shared<MemorySocket>(request("GET", kPushSocket), pushes_);
  host_->handleWebSocket(&server_->entryPoints().front(), visitor->socket);
  visitor->socket->open(visitor->session);
  // Anything that reaches the session after this runs after the binding.
  event(*visitor, "{\"type\":\"ping\"}");
  visitors_.push_back(std::move(visitor));
  // Visitors are held by pointer, so this reference stays valid when later joins make the list
  // grow.
  return *visitors_.back();
}

void MemoryRoom::say(const Visitor& visitor, const std::string& text)
{
  boost::json::object event{{"type", "signal"},
                            {"target", visitor.input},
                            {"name", "enter"},
                            {"values", boost::json::object{{visitor.input, text}}}};
  // The local object named event hides the method, hence the explicit this.
  this->event(visitor, boost::json::serialize(event));
}
