#pragma once

#include <Wt/WEnvironment.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Wt {
class WFormWidget;
class WObject;
class WWidget;
namespace detail {
class WebSession;

/// Holds the session of a test environment, so that it exists before the environment.
struct TestSessionHolder {
  explicit TestSessionHolder(EntryPointType type);
  ~TestSessionHolder();
  std::unique_ptr<WebSession> testSession_;
  std::unique_ptr<struct TestScope> testScope_;
};
} // namespace detail

namespace Test {

/// An environment for building an application in a test, without a browser or a socket, and a
/// driver that acts like the browser: it renders the first page, sends events as the runtime
/// would (clicks, form values, internal-path changes, timer expiries) and keeps every update.
///
/// Usage: configure the environment (`setInternalPath`, parameters, cookies, user agent, the
/// application root), construct the application with it, then drive it. The environment must
/// outlive the application. While it exists, `WApplication::instance()` on the constructing
/// thread is the application made with it.
class WTestEnvironment : private detail::TestSessionHolder, public WEnvironment {
public:
  explicit WTestEnvironment(EntryPointType type = EntryPointType::Application);
  ~WTestEnvironment() override;

  // Before the application is made ----------------------------------------------------------
  void setInternalPath(const std::string& path);
  void setParameterMap(const Http::ParameterMap& parameters) { parameters_ = parameters; }
  void setParameter(const std::string& name, const std::string& value) { parameters_[name] = {value}; }
  void setCookie(const std::string& name, const std::string& value) { cookies_[name] = value; }
  void setHeaderValue(const std::string& name, const std::string& value);
  void setUserAgent(const std::string& userAgent);
  void setClientAddress(const std::string& address) { clientAddress_ = address; }
  void setHostName(const std::string& host) { hostName_ = host; }
  void setUrlScheme(const std::string& scheme) { urlScheme_ = scheme; }
  void setLocale(const WLocale& locale) { locale_ = locale; }
  /// The application root for `WApplication::appRoot()` (a "/" is added when missing).
  void setAppRoot(const std::string& path);
  void setDocRoot(const std::string& path);

  // Driving ----------------------------------------------------------------------------------

  /// The first answer: the page (or a widget set's script). Later actions render it first
  /// when it has not been rendered yet.
  std::string renderPage();

  /// Renders the first answer like `renderPage()` and hands it over, keeping no copy, as a
  /// server sends the page and forgets it: memory measured afterwards is what the session
  /// keeps. From then on `renderPage()` returns the empty string and `scripts()` leaves out
  /// the first answer's scripts.
  std::string takePage();

  /// Clicks `widget` (its "click" event, as the runtime reports it).
  void click(WWidget* widget);
  /// Reports DOM event `name` ("click", "enter", "change", "keydown", ...) of `widget`.
  void fire(WWidget* widget, const std::string& name);
  /// Types `value` into a line edit or text area; it reaches the server with the next event.
  void setValue(WFormWidget* widget, const std::string& value);
  /// Checks or unchecks a check box; it reaches the server with the next event.
  void setChecked(WFormWidget* widget, bool checked);
  /// Follows an internal-path link (or, with `fromHistory`, goes back or forward to `path`).
  void followPath(const std::string& path, bool fromHistory = false);
  /// Emits a `JSignal` of `sender` from the browser with JSON `arguments` (e.g. `["ann"]`).
  void emitSignal(const WObject* sender, const std::string& name, const std::string& argumentsJson);

  /// Sends an event as JSON (the session id and acknowledgement are added) and returns the
  /// status of the answer; the body is `lastAnswer()`.
  int sendEvent(const std::string& eventJson);
  const std::string& lastAnswer() const { return lastAnswer_; }

  /// Queues `task` as `WServer::post` would; `runPostedTasks` runs the queued ones in order
  /// and returns how many ran.
  void post(std::function<void()> task);
  int runPostedTasks();

  /// Fires every running timer once, as their expiry events; returns how many fired.
  int runTimers();

  /// Every update the session sent so far (JSON), in order: event answers and pushes.
  const std::vector<std::string>& updates() const { return updates_; }
  /// The scripts of every update so far, in order.
  std::vector<std::string> scripts() const;
  /// The pushed updates (after posted tasks) so far.
  const std::vector<std::string>& pushes() const { return pushes_; }

  /// The current HTML of `widget` as a fresh rendering would write it (changes nothing that
  /// the browser would notice).
  std::string html(WWidget* widget);

private:
  std::string firstAnswer_;
  std::string lastAnswer_;
  std::vector<std::string> updates_;
  std::vector<std::string> pushes_;
  std::vector<std::string> pendingValues_;
  std::vector<std::function<void()>> posted_;
  bool started_ = false;

  void ensureStarted();
  int sendWithValues(std::string eventJson);
};

} // namespace Test
} // namespace Wt
