#include "app/WebSession.h"

#include <Wt/Utils.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WFormWidget.h>
#include <Wt/WJavaScript.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WTimer.h>

#include "app/ContentSecurityPolicy.h"
#include "app/JsonWriter.h"
#include "app/PageWriter.h"
#include "app/UpdateCollector.h"
#include "widgets/EventData.h"

#include <boost/json.hpp>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

namespace Wt::detail {

namespace {

// The text a pushed update starts with room for: a chat line's, with its scripts.
constexpr std::size_t kUpdateReserve = 512;

// Filled from the first request during construction, so it is complete before the application
// factory receives it.
class SessionEnvironment : public WEnvironment {
public:
  SessionEnvironment(WebSession& session, const Http::Request& request, const SessionSettings& settings,
                     WServer* server)
      : WEnvironment(session)
  {
    init(request, settings.entryPath, settings.type, server);
  }
};

constexpr std::size_t kMaxPathLength = 2048;

// Throws std::invalid_argument, which handleEvent() answers with status 400, unlike other
// exceptions, which count as a failed handler.
const boost::json::value& member(const boost::json::object& event, const char* name)
{
  auto* v = event.if_contains(name);
  if (!v)
    throw std::invalid_argument(std::string("the event has no \"") + name + "\"");
  return *v;
}

std::string stringMember(const boost::json::object& event, const char* name)
{
  const auto& v = member(event, name);
  if (!v.is_string())
    throw std::invalid_argument(std::string("\"") + name + "\" must be a string");
  return std::string(v.as_string());
}

void indexWidgets(WWidget& widget, std::unordered_map<std::string, WWidget*>& index)
{
  // emplace() keeps the first entry, so with a duplicate id the widget met first wins.
  index.emplace(widget.id(), &widget);
  for (WWidget* child : widget.children())
    indexWidgets(*child, index);
}

std::string errorBody(const std::string& message)
{
  boost::json::object o;
  o["error"] = message;
  return boost::json::serialize(o);
}

} // namespace

std::optional<std::string> SessionLocalization::resolve(const std::string& key) const
{
  WApplication* app = session_.application();
  if (!app)
    return std::nullopt;
  return app->messageResourceBundle().resolveKey(app->locale(), key);
}

const WLocale& SessionLocalization::locale() const
{
  // Static, because a reference is returned even when there is no application.
  static const WLocale defaultLocale;
  WApplication* app = session_.application();
  return app ? app->locale() : defaultLocale;
}

// Remembers the previous application and restores it at the end, so scopes can nest if they end in
// reverse order.
WebSession::Scope::Scope(WebSession& session)
    : previous_(currentApplication()), localization_(&session.localization_),
      recoveries_(session.recoveries_), numbering_(&session.numbering_)
{
  currentApplication() = session.application_;
}

WebSession::Scope::~Scope() { currentApplication() = previous_; }

WebSession::WebSession(std::string id, SessionSettings settings, WServer* server,
                       const Http::Request& firstRequest)
    : id_(std::move(id)), settings_(std::move(settings)), server_(server),
      environment_(std::make_unique<SessionEnvironment>(*this, firstRequest, settings_, server)),
      browserPath_(environment_->internalPath())
{
}

WebSession::WebSession(std::string id, SessionSettings settings)
    : id_(std::move(id)), settings_(std::move(settings)), server_(nullptr)
{
}

void WebSession::setApplication(WApplication* application)
{
  application_ = application;
  // Without an environment of its own the session takes the starting path from the application,
  // whose internal path is set before its constructor registers here.
  if (application && environment_ == nullptr)
    browserPath_ = application->internalPath();
}

std::vector<std::string> WebSession::runningTimers() const
{
  std::vector<std::string> result;
  for (const auto& [id, timer] : timers_)
    result.push_back(id);
  return result;
}

WebSession::~WebSession()
{
  // An application that the session does not own, as in the test environment, is left to its
  // owner.
  if (!ownedApplication_)
    return;
  // Destructors of the application's objects may still ask for the current application.
  Scope scope(*this);
  try {
    ownedApplication_.reset();
  } catch (const std::exception& e) {
    // Only the first four characters of the id are logged, as the full id gives access to the
    // session.
    std::cerr << "session " << id_.substr(0, 4) << "...: destroying the application failed: " << e.what() << '\n';
  }
}

SessionAnswer WebSession::start(const ApplicationCreator& create, const Http::Request& request)
{
  Scope scope(*this);
  SessionAnswer answer;
  try {
    ownedApplication_ = create(*environment_);
    if (!ownedApplication_)
      throw std::runtime_error("the application factory returned nothing");
    application_ = ownedApplication_.get();
    // The scope was opened before the application existed, so the current pointer is set here.
    currentApplication() = application_;
    PageWriter writer(*this);
    if (settings_.type == EntryPointType::Application) {
      answer.response.setBody(writer.page());
      answer.response.setStatus(application_->pageStatus());
      // The nonce comes from the writer that made the page; the browser runs the page's inline
      // scripts only if both agree.
      answer.response.addHeader("Content-Security-Policy", contentSecurityPolicy(writer.nonce()));
    } else {
      answer.response.setMimeType("application/javascript; charset=utf-8");
      answer.response.setBody(writer.widgetSetScript());
    }
    answer.response.addHeader("Cache-Control", "no-store");
    setCookieHeaders(answer.response, request);
  } catch (const std::exception& e) {
    std::cerr << "the application could not start: " << e.what() << '\n';
    // A fresh response drops the headers and body that were set before the failure.
    answer.response = Http::Response();
    answer.response.setStatus(500);
    answer.response.setMimeType("text/plain; charset=utf-8");
    answer.response.setBody("The application could not start.\n");
    answer.ended = true;
  }
  return answer;
}

SessionAnswer WebSession::handleEvent(const boost::json::object& event, const Http::Request& request)
{
  Scope scope(*this);
  SessionAnswer answer;
  answer.response.setMimeType("application/json");
  answer.response.addHeader("Cache-Control", "no-store");
  long long ack = acknowledged_;
  try {
    if (auto* a = event.if_contains("ack")) {
      if (!a->is_int64())
        throw std::invalid_argument("\"ack\" must be a whole number");
      ack = a->as_int64();
    }
    // The order matters: the acknowledgement trims the queue, the form values are stored, and only
    // then does the handler run, so that it reads what the user typed.
    acknowledge(ack);
    if (auto* values = event.if_contains("values")) {
      if (!values->is_object())
        throw std::invalid_argument("\"values\" must be an object");
      applyValues(values->as_object());
    }
    dispatch(event);
  } catch (const std::invalid_argument& e) {
    // No update is built for a refused event. Changes made before the refusal, such as values
    // already stored, stay pending for the next update.
    answer.response.setStatus(400);
    answer.response.setBody(errorBody(std::string("event refused: ") + e.what()));
    return answer;
  } catch (const std::exception& e) {
    // The handler's database transactions rolled back as the exception unwound them; what
    // they left (changes made outside a transaction, a transaction held open) goes now. What it
    // changed in the widget tree before it failed is real and goes to the browser as usual,
    // with a notice, so that the page stays in step with the session and the next event works.
    std::cerr << "an event handler failed: " << e.what() << '\n';
    recoveries_->recoverAll();
    notice_ = WString::tr("Wt.WApplication.event-failed").toUTF8();
  }
  try {
    answer.response.setBody(answerUpdates(ack));
  } catch (const std::exception& e) {
    // The widget tree cannot be rendered any more: a new page is the only way back.
    std::cerr << "the update after an event could not be built: " << e.what() << '\n';
    answer.response.setBody("{\"reload\":true}");
  }
  setCookieHeaders(answer.response, request);
  answer.ended = application_ && application_->hasQuit();
  return answer;
}

// Runs the task in any case and returns null when there is nothing to push. If updates are
// disabled or no socket is connected, pushRequested_ stays set, so a later call can still push the
// changes.
WebSession::UpdateText WebSession::runTask(const std::function<void()>& task, bool socketConnected)
{
  Scope scope(*this);
  try {
    task();
  } catch (const std::exception& e) {
    std::cerr << "a posted task failed: " << e.what() << '\n';
    recoveries_->recoverAll();
  }
  if (!pushRequested_ || !application_ || !application_->updatesEnabled() || !socketConnected)
    return nullptr;
  pushRequested_ = false;
  return buildUpdate();
}

std::vector<WebSession::UpdateText> WebSession::resumeUpdates(long long ack)
{
  Scope scope(*this);
  std::vector<UpdateText> result;
  // Numbers have no gaps, so the oldest kept update must directly follow the acknowledged one.
  // With ack 4 and 7 as the oldest, 5 and 6 are lost and the page must reload; with ack 6 the
  // replay can go on.
  if (!unacked_.empty() && unacked_.front().first > ack + 1) {
    result.push_back(std::make_shared<const std::string>("{\"reload\":true}"));
    return result;
  }
  acknowledge(ack);
  for (const auto& [number, text] : unacked_)
    result.push_back(text);
  // Built after the loop because buildUpdate() also adds to unacked_; done earlier, the new update
  // would be returned twice.
  if (UpdateText update = buildUpdate())
    result.push_back(std::move(update));
  return result;
}

void WebSession::acknowledge(long long ack)
{
  // Every pushed update passes on the socket's latest acknowledgement, mostly one seen before.
  // No browser applied an update it was not sent.
  ack = std::min(ack, nextUpdate_ - 1);
  if (ack <= acknowledged_)
    return;
  acknowledged_ = ack;
  const auto applied = std::find_if(unacked_.begin(), unacked_.end(),
                                    [this](const auto& update) { return update.first > acknowledged_; });
  if (applied == unacked_.end())
    unacked_ = {};
  else
    unacked_.erase(unacked_.begin(), applied);
}

void WebSession::rememberUpdate(long long number, const UpdateText& text)
{
  if (unacked_.size() == kMaxUnackedUpdates)
    unacked_.erase(unacked_.begin());
  else if (unacked_.empty())
    unacked_.reserve(kAcknowledgedTogether);
  unacked_.emplace_back(number, text);
}

std::string WebSession::answerUpdates(long long ack)
{
  // The result is not needed, since a new update is also in unacked_. With ack 3 and an unseen
  // push 4, an event that produces 5 is answered with 4 and 5 together.
  buildUpdate();
  std::string body = "{\"updates\":[";
  bool first = true;
  for (const auto& [number, text] : unacked_) {
    if (number <= ack)
      continue;
    if (!first)
      body += ',';
    // The text is already JSON and goes in as it is. With nothing to send the body is
    // {"updates":[]}.
    body += *text;
    first = false;
  }
  return body + "]}";
}

void WebSession::dispatch(const boost::json::object& event)
{
  const std::string type = stringMember(event, "type");
  if (type == "ping")
    return;
  if (type == "path") {
    std::string path = stringMember(event, "path");
    // Accepts up to 2048 bytes starting with a slash and refuses control characters, because the
    // path is later sent back as part of a URL.
    if (path.empty() || path[0] != '/' || path.size() > kMaxPathLength ||
        std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
      throw std::invalid_argument("\"path\" must be an internal path starting with /");
    // Set before the path changes: the browser has moved already, so collectChanges() finds no
    // difference and sends no history entry. Without the flag the entry is sent.
    if (auto* history = event.if_contains("history"); history && history->is_bool() && history->as_bool())
      browserPath_ = path;
    application_->setInternalPath(path, true);
    return;
  }
  if (type != "signal" && type != "jsignal")
    throw std::invalid_argument("unknown event type \"" + type + "\"");
  const std::string target = stringMember(event, "target");
  const std::string name = stringMember(event, "name");
  if (type == "jsignal") {
    // The key is built as in addJSignal(): the sender's id, a dot and the signal's name.
    auto i = jsignals_.find(target + "." + name);
    if (i == jsignals_.end())
      throw std::invalid_argument("no signal \"" + name + "\" of " + target);
    i->second->emitFromBrowser(EventData(event));
    return;
  }
  // This name is looked up among the running timers only, so it never reaches a widget.
  if (name == "timeout") {
    auto t = timers_.find(target);
    if (t == timers_.end())
      throw std::invalid_argument("no running timer " + target);
    t->second->fire();
    return;
  }
  WWidget* widget = findRenderedWidget(target);
  if (!widget)
    throw std::invalid_argument("no widget " + target + " in the page");
  EventSignalBase* signal = widget->eventSignal(name);
  if (!signal)
    throw std::invalid_argument("widget " + target + " has no event \"" + name + "\"");
  signal->emitFromBrowser(EventData(event));
}

void WebSession::applyValues(const boost::json::object& values)
{
  // One index for all values saves a walk through the tree for each of them. It covers the root,
  // the bound widgets and the top-level widgets.
  std::unordered_map<std::string, WWidget*> index;
  if (application_->root())
    indexWidgets(*application_->root(), index);
  for (auto& bound : application_->boundWidgets_)
    indexWidgets(*bound.widget, index);
  for (WWidget* top : topLevel_)
    indexWidgets(*top, index);
  for (const auto& [id, value] : values) {
    auto i = index.find(std::string(id));
    if (i == index.end())
      continue;  // removed by an earlier event: nothing to store
    auto* form = dynamic_cast<WFormWidget*>(i->second);
    // Values are stored one by one, so those before a refused one keep their effect.
    if (!form)
      throw std::invalid_argument(std::string(id) + " is not a form widget");
    if (value.is_string()) {
      const std::string text(value.as_string());
      form->setValueFromBrowser(&text, nullptr);
    } else if (value.is_bool()) {
      const bool checked = value.as_bool();
      form->setValueFromBrowser(nullptr, &checked);
    } else {
      throw std::invalid_argument("the value of " + std::string(id) + " must be a string or a flag");
    }
  }
}

namespace {

WWidget* findShown(WWidget& widget, const std::string& id)
{
  if (widget.id() == id)
    return &widget;
  for (WWidget* child : widget.children())
    if (WWidget* found = findShown(*child, id))
      return found;
  return nullptr;
}

} // namespace

WWidget* WebSession::findRenderedWidget(const std::string& id) const
{
  WWidget* found = nullptr;
  if (application_->root())
    found = findShown(*application_->root(), id);
  for (auto& bound : application_->boundWidgets_)
    if (!found)
      found = findShown(*bound.widget, id);
  for (WWidget* top : topLevel_)
    if (!found)
      found = findShown(*top, id);
  // A widget that exists but is not fully rendered counts as absent, so the browser cannot trigger
  // events on something it does not show.
  if (found && found->renderState_ != WWidget::RenderState::Full)
    return nullptr;
  return found;
}

bool WebSession::collectChanges(JsonWriter& update, std::vector<std::string> renderScripts,
                                bool replaceHistory)
{
  WApplication* app = application_;
  if (!app)
    return false;
  // Whether anything was written tells whether there was a change.
  const JsonWriter::Mark start = update.mark();
  RenderContext context(app);
  // The operations are written as they are found: their array is opened first, and taken back
  // when none came.
  update.key("ops");
  update.openArray();
  if (UpdateCollector(*this, context, update).collect())
    update.closeArray();
  else
    update.undo(start);

  std::vector<std::string> rendered = context.takeScripts();
  if (!scriptsBefore_.empty() || !renderScripts.empty() || !rendered.empty() ||
      !scriptsAfter_.empty()) {
    update.key("js");
    update.openArray();
    for (const auto* scripts : {&scriptsBefore_, &renderScripts, &rendered, &scriptsAfter_})
      for (const std::string& script : *scripts)
        update.value(script);
    update.closeArray();
  }
  scriptsBefore_.clear();
  scriptsAfter_.clear();

  if (sentStyleSheets_ < app->styleSheets_.size()) {
    update.key("sheets");
    update.openArray();
    for (; sentStyleSheets_ < app->styleSheets_.size(); ++sentStyleSheets_) {
      const auto& sheet = app->styleSheets_[sentStyleSheets_];
      update.openObject();
      update.member("url", app->resolveRelativeUrl(sheet.url));
      update.member("media", sheet.media);
      update.closeObject();
    }
    update.closeArray();
  }
  if (sentScripts_ < app->scripts_.size()) {
    update.key("scripts");
    update.openArray();
    for (; sentScripts_ < app->scripts_.size(); ++sentScripts_) {
      const auto& script = app->scripts_[sentScripts_];
      update.openObject();
      update.member("url", app->resolveRelativeUrl(script.url));
      update.member("symbol", script.symbol);
      update.closeObject();
    }
    update.closeArray();
  }

  if (settings_.type == EntryPointType::Application) {
    std::string title = app->title().toUTF8();
    if (title != sentTitle_) {
      update.member("title", title);
      sentTitle_ = std::move(title);
    }
    std::string language = documentLanguage(*app);
    if (language != sentLanguage_) {
      update.member("lang", language);
      sentLanguage_ = std::move(language);
    }
    if (app->internalPath() != browserPath_) {
      update.key("history");
      update.openObject();
      update.member("path", app->internalPath());
      update.member("url", app->bookmarkUrl());
      if (replaceHistory)
        update.member("replace", true);
      update.closeObject();
      browserPath_ = app->internalPath();
    }
  }
  if (app->updatesEnabled() != sentUpdatesEnabled_) {
    sentUpdatesEnabled_ = app->updatesEnabled();
    update.member("push", sentUpdatesEnabled_);
  }
  if (app->connectionMonitor_ != sentMonitor_) {
    sentMonitor_ = app->connectionMonitor_;
    update.member("monitor", sentMonitor_);
  }
  if (newIdRequested_) {
    newIdRequested_ = false;
    id_ = rotateId_ ? rotateId_() : Utils::randomId(32);
    update.member("session", id_);
  }
  if (!notice_.empty()) {
    update.member("notice", notice_);
    notice_.clear();
  }
  if (app->hasQuit()) {
    update.member("quit", true);
  }
  return update.mark().size != start.size;
}

WebSession::UpdateText WebSession::buildUpdate()
{
  // Room for a chat line's update, which most pushes are, so that its text grows at most once.
  std::string text;
  text.reserve(kUpdateReserve);
  JsonWriter update(text);
  update.openObject();
  if (!collectChanges(update, {}, false))
    return nullptr;
  const long long number = nextUpdate_++;
  update.member("n", number);
  update.closeObject();
  // Kept until the browser confirms it, so without the room it did not use.
  text.shrink_to_fit();
  auto shared = std::make_shared<const std::string>(std::move(text));
  rememberUpdate(number, shared);
  return shared;
}

std::string WebSession::firstUpdate(std::vector<std::string> renderScripts, bool headInPage)
{
  if (headInPage) {
    sentStyleSheets_ = application_->styleSheets_.size();
    sentScripts_ = application_->scripts_.size();
    sentTitle_ = application_->title().toUTF8();
    sentLanguage_ = documentLanguage(*application_);
  }
  // The page reflects the application's path already; the address bar follows without a new
  // history entry.
  std::string text;
  JsonWriter update(text);
  update.openObject();
  collectChanges(update, std::move(renderScripts), true);
  update.member("n", 0LL);
  update.closeObject();
  return text;
}

void WebSession::doJavaScript(const std::string& javascript, bool afterLoaded)
{
  (afterLoaded ? scriptsAfter_ : scriptsBefore_).push_back(javascript);
}

// Starting a timer again overwrites its entry and sends the new interval. The map holds plain
// pointers, so timerGone() must be called before a timer is destroyed.
void WebSession::timerStarted(WTimer* timer)
{
  timers_[timer->id()] = timer;
  doJavaScript("Wt.timer('" + timer->id() + "'," + std::to_string(timer->interval().count()) + ");", true);
}

void WebSession::timerGone(WTimer* timer)
{
  // The browser is told only if the timer was registered, so stopping it twice sends one script.
  if (timers_.erase(timer->id()))
    doJavaScript("Wt.stopTimer('" + timer->id() + "');", true);
}

void WebSession::addJSignal(JSignalBase* signal)
{
  jsignals_[signal->sender()->id() + "." + signal->name()] = signal;
}

void WebSession::removeJSignal(JSignalBase* signal)
{
  auto i = jsignals_.find(signal->sender()->id() + "." + signal->name());
  // A newer signal may have taken over the same key; comparing the pointers keeps the old one from
  // removing it.
  if (i != jsignals_.end() && i->second == signal)
    jsignals_.erase(i);
}

// The session does not own these widgets, so removeTopLevel() must be called before one is
// destroyed.
void WebSession::addTopLevel(WWidget* widget)
{
  widget->topLevel_ = true;
  topLevel_.push_back(widget);
}

void WebSession::removeTopLevel(WWidget* widget)
{
  std::erase(topLevel_, widget);
}

void WebSession::setCookieHeaders(Http::Response& response, const Http::Request&)
{
  // Each cookie is sent once. Pushed updates have no HTTP headers, so a cookie set in a posted
  // task waits for the next answered event.
  for (const auto& cookie : cookies_)
    response.addHeader("Set-Cookie", cookie);
  cookies_.clear();
}

} // namespace Wt::detail
