/*
 * Drives an application through a real WebSession without a server or browser. The application
 * must be constructed with this environment first; the first page is then written once, on demand.
 * User actions become JSON events passed to WebSession::handleEvent(), with form values queued
 * until the next event, and the updates that come back are recorded for scripts() and for
 * acknowledging them later. Posted tasks and timers run only when a test asks for it.
 */
#include <Wt/Test/WTestEnvironment.h>

#include <Wt/WApplication.h>
#include <Wt/WFormWidget.h>
#include <Wt/WWidget.h>

#include "app/PageWriter.h"
#include "app/WebSession.h"
#include "widgets/RenderContext.h"

#include <boost/json.hpp>

#include <stdexcept>
#include <utility>

namespace Wt {

namespace detail {

// Keeps the session current for as long as the holder lives, so that test code can create widgets
// outside an event.
struct TestScope {
  explicit TestScope(WebSession& session) : scope(session) {}
  WebSession::Scope scope;
};

TestSessionHolder::TestSessionHolder(EntryPointType type)
{
  SessionSettings settings;
  settings.type = type;
  settings.entryPath = type == EntryPointType::Application ? "/" : "/widgets.js";
  testSession_ = std::make_unique<WebSession>("test-session-0123456789abcdef", settings);
  testScope_ = std::make_unique<TestScope>(*testSession_);
}

TestSessionHolder::~TestSessionHolder()
{
  // The scope holds pointers into the session, so it must end before the session is destroyed.
  testScope_.reset();
  testSession_.reset();
}

} // namespace detail

namespace Test {

namespace {

std::string withSlash(std::string path)
{
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

} // namespace

// The holder is the first base, so testSession_ already exists when WEnvironment takes a reference
// to it.
WTestEnvironment::WTestEnvironment(EntryPointType type)
    : detail::TestSessionHolder(type), WEnvironment(*testSession_)
{
  entryPointType_ = type;
  deploymentPath_ = testSession_->settings().entryPath;
  hostName_ = "localhost";
  clientAddress_ = "127.0.0.1";
  testSession_->mutableSettings().appRoot = withSlash(WApplication::appRoot());
}

WTestEnvironment::~WTestEnvironment() = default;

void WTestEnvironment::setInternalPath(const std::string& path)
{
  internalPath_ = path.empty() || path[0] != '/' ? "/" + path : path;
}

// Appends without replacing: a second value for the same name is joined to the first by
// headerValue().
void WTestEnvironment::setHeaderValue(const std::string& name, const std::string& value)
{
  headers_.push_back({name, value});
}

void WTestEnvironment::setUserAgent(const std::string& userAgent)
{
  userAgent_ = userAgent;
  agent_ = agentOf(userAgent);
  setHeaderValue("User-Agent", userAgent);
}

void WTestEnvironment::setAppRoot(const std::string& path)
{
  testSession_->mutableSettings().appRoot = withSlash(path);
}

void WTestEnvironment::setDocRoot(const std::string& path) { testSession_->mutableSettings().docRoot = path; }

std::string WTestEnvironment::renderPage()
{
  ensureStarted();
  return firstAnswer_;
}

// Hands the page over once. started_ stays set, so later calls of this method or renderPage()
// return an empty string, and scripts() no longer finds the page's own scripts.
std::string WTestEnvironment::takePage()
{
  ensureStarted();
  // Moved out, so that no buffer stays behind (assigning an empty string would keep it).
  return std::exchange(firstAnswer_, std::string());
}

void WTestEnvironment::ensureStarted()
{
  if (started_)
    return;
  // The constructor of WApplication registers itself with the session, which is what this test
  // looks for.
  if (!testSession_->application())
    throw std::logic_error("renderPage: construct the application with this environment first");
  started_ = true;
  detail::PageWriter writer(*testSession_);
  firstAnswer_ = entryPointType_ == EntryPointType::Application ? writer.page() : writer.widgetSetScript();
}

void WTestEnvironment::click(WWidget* widget) { fire(widget, "click"); }

void WTestEnvironment::fire(WWidget* widget, const std::string& name)
{
  boost::json::object event;
  event["type"] = "signal";
  event["target"] = widget->id();
  event["name"] = name;
  sendWithValues(boost::json::serialize(event));
}

// Only queued: the value reaches the widget with the next event that goes through
// sendWithValues(), before that event's handler runs.
void WTestEnvironment::setValue(WFormWidget* widget, const std::string& value)
{
  boost::json::object o;
  o[widget->id()] = value;
  pendingValues_.push_back(boost::json::serialize(o));
}

void WTestEnvironment::setChecked(WFormWidget* widget, bool checked)
{
  boost::json::object o;
  o[widget->id()] = checked;
  pendingValues_.push_back(boost::json::serialize(o));
}

void WTestEnvironment::followPath(const std::string& path, bool fromHistory)
{
  boost::json::object event;
  event["type"] = "path";
  event["path"] = path;
  // Tells the session that the address bar already shows this path, so the answer brings no
  // history entry for it.
  if (fromHistory)
    event["history"] = true;
  sendWithValues(boost::json::serialize(event));
}

void WTestEnvironment::emitSignal(const WObject* sender, const std::string& name,
                                  const std::string& argumentsJson)
{
  boost::json::object event;
  event["type"] = "jsignal";
  event["target"] = sender->id();
  event["name"] = name;
  event["args"] = boost::json::parse(argumentsJson);
  sendWithValues(boost::json::serialize(event));
}

int WTestEnvironment::sendWithValues(std::string eventJson)
{
  boost::json::object event = boost::json::parse(eventJson).as_object();
  if (!pendingValues_.empty()) {
    boost::json::object values;
    // Later entries overwrite earlier ones: setting "a" and then "b" on one widget sends only "b".
    for (const auto& v : pendingValues_) {
      const boost::json::value parsed = boost::json::parse(v);
      for (const auto& [id, value] : parsed.as_object())
        values[id] = value;
    }
    pendingValues_.clear();
    event["values"] = std::move(values);
  }
  return sendEvent(boost::json::serialize(event));
}

int WTestEnvironment::sendEvent(const std::string& eventJson)
{
  ensureStarted();
  boost::json::value parsed = boost::json::parse(eventJson);
  boost::json::object event = parsed.as_object();
  event["session"] = testSession_->id();
  // Acknowledges the newest recorded update, or 0 when there is none. An event with its own "ack"
  // keeps it, which lets a test act as a browser that missed an answer.
  if (!event.contains("ack"))
    event["ack"] = updates_.empty() ? 0 : boost::json::parse(updates_.back()).as_object().at("n").as_int64();
  detail::SessionAnswer answer = testSession_->handleEvent(event, Http::Request());
  lastAnswer_ = answer.response.body();
  if (answer.response.status() == 200) {
    // The session repeats updates that were not acknowledged, so only newer numbers are recorded:
    // with 3 seen, an answer holding 3 and 4 adds just 4.
    const long long seen = updates_.empty() ? 0 : boost::json::parse(updates_.back()).as_object().at("n").as_int64();
    const boost::json::value answerValue = boost::json::parse(lastAnswer_);
    for (const auto& update : answerValue.as_object().at("updates").as_array())
      if (update.as_object().at("n").as_int64() > seen)
        updates_.push_back(boost::json::serialize(update));
  }
  return answer.response.status();
}

void WTestEnvironment::post(std::function<void()> task) { posted_.push_back(std::move(task)); }

int WTestEnvironment::runPostedTasks()
{
  ensureStarted();
  std::vector<std::function<void()>> tasks;
  // Swapped out before running, so a task posted by one of these tasks waits for the next call and
  // does not disturb the loop.
  tasks.swap(posted_);
  for (auto& task : tasks) {
    if (auto push = testSession_->runTask(task)) {
      pushes_.push_back(*push);
      // Pushed updates are recorded here too, so that the next event acknowledges them.
      updates_.push_back(*push);
    }
  }
  return static_cast<int>(tasks.size());
}

int WTestEnvironment::runTimers()
{
  ensureStarted();
  // A copy of the ids, because handlers may start or stop timers. One stopped by an earlier
  // handler is refused with status 400 but still counts in the result.
  const auto timers = testSession_->runningTimers();
  for (const auto& id : timers) {
    boost::json::object event;
    event["type"] = "signal";
    event["target"] = id;
    event["name"] = "timeout";
    sendWithValues(boost::json::serialize(event));
  }
  return static_cast<int>(timers.size());
}

std::vector<std::string> WTestEnvironment::scripts() const
{
  std::vector<std::string> result;
  auto collect = [&](const boost::json::object& update) {
    if (auto* js = update.if_contains("js"))
      for (const auto& s : js->as_array())
        result.emplace_back(s.as_string());
  };
  if (!firstAnswer_.empty()) {
    const std::string marker = "var boot=";
    // Searches from the end, as the page's content could hold the same text earlier. The JSON
    // between the marker and ";boot.nonce=" contains the first update.
    if (auto at = firstAnswer_.rfind(marker); at != std::string::npos) {
      const auto end = firstAnswer_.find(";boot.nonce=", at);
      auto boot = boost::json::parse(firstAnswer_.substr(at + marker.size(), end - at - marker.size()));
      collect(boot.as_object().at("update").as_object());
    }
  }
  for (const auto& update : updates_)
    collect(boost::json::parse(update).as_object());
  return result;
}

std::string WTestEnvironment::html(WWidget* widget)
{
  // A throw-away rendering: the widget tree's state for the browser stays as it was.
  detail::RenderContext context(testSession_->application());
  return detail::RenderContext::preview(*widget, context);
}

} // namespace Test
} // namespace Wt
