#pragma once

// One browser session: its environment and application, the state of the page in the browser,
// and the numbered stream of updates. Independent of sockets and threads: the session host
// (SessionHost) runs it on a strand, the test environment runs it directly.

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WEnvironment.h>
#include <Wt/WServer.h>

#include "core/FailedEventRecovery.h"
#include "core/Localization.h"
#include "core/ObjectNumbering.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Wt {
class JSignalBase;
class WApplication;
class WTimer;
class WWidget;
} // namespace Wt

namespace Wt::detail {

class Configuration;
class JsonWriter;

/// The slot behind `WApplication::instance()` on the calling thread.
WApplication*& currentApplication();

/// Resolves `WString::tr` through a session's application (its bundle and locale).
class SessionLocalization : public LocalizationContext {
public:
  explicit SessionLocalization(const WebSession& session) : session_(session) {}
  std::optional<std::string> resolve(const std::string& key) const override;
  const WLocale& locale() const override;

private:
  const WebSession& session_;
};

/// Where a session's page lives and what the browser must be told to reach it.
struct SessionSettings {
  EntryPointType type = EntryPointType::Application;
  /// The entry point's path ("/" or "/chat.js").
  std::string entryPath = "/";
  /// The deployment root, ending in "/" (where relative URLs resolve).
  std::string deployPath = "/";
  std::string favicon;
  /// The application root (ends in "/") and the document root.
  std::string appRoot = "./";
  std::string docRoot = ".";
  /// How often the page's runtime says it is still open when it has nothing else to send.
  int keepAliveSeconds = 150;
  /// The largest event body the server accepts (the page refuses to send larger ones).
  std::size_t maxEventSize = 128 * 1024;
};

/// The answer to one request of a session, with what the host must do afterwards.
struct SessionAnswer {
  Http::Response response;
  /// The session ended (quit, or its application could not be built).
  bool ended = false;
};

class WebSession {
public:
  WebSession(std::string id, SessionSettings settings, WServer* server,
             const Http::Request& firstRequest);
  /// A session whose environment is made by the caller (the test environment).
  WebSession(std::string id, SessionSettings settings);
  /// Destroys the application (with `WApplication::instance()` set).
  ~WebSession();

  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  const std::string& id() const { return id_; }
  /// What every id of this session's objects starts with (random per session).
  std::string idPrefix() const { return numbering_.idPrefix(); }
  const SessionSettings& settings() const { return settings_; }
  WEnvironment& environment() { return *environment_; }
  WApplication* application() const { return application_; }
  WServer* server() const { return server_; }

  /// Builds the application and answers the first request: the page of an application entry
  /// point, the script of a widget set. An exception from `create` gives a 500 answer.
  SessionAnswer start(const ApplicationCreator& create, const Http::Request& request);

  /// Handles one event the browser posted (the parsed body). Bad events get a 400 answer that
  /// says why; the session stays usable.
  SessionAnswer handleEvent(const boost::json::object& event, const Http::Request& request);

  /// An update's text, shared by the replay queue and the socket that sends it (immutable).
  using UpdateText = std::shared_ptr<const std::string>;

  /// Runs `task` inside the session (a posted task). Returns the update to push when the task
  /// called `triggerUpdate()`, server push is on and `socketConnected`, else null. Without
  /// a socket the changes wait, so that many tasks (a chat room's announcements) make one
  /// update when it connects instead of one each, which could overflow the replay queue.
  UpdateText runTask(const std::function<void()>& task, bool socketConnected = true);

  /// The updates the browser has not acknowledged after `ack`, plus a new one with the pending
  /// changes if there are any: what a (re)connecting WebSocket receives first.
  std::vector<UpdateText> resumeUpdates(long long ack);

  /// Makes this session's application current on this thread while alive.
  class Scope {
  public:
    explicit Scope(WebSession& session);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    WApplication* previous_;
    ScopedLocalization localization_;
    FailedEventRecoveries::Scope recoveries_;
    ScopedObjectNumbering numbering_;
  };

  // Called by the application and its objects --------------------------------------------------
  void setApplication(WApplication* application);
  void doJavaScript(const std::string& javascript, bool afterLoaded);
  void addCookie(std::string setCookieValue) { cookies_.push_back(std::move(setCookieValue)); }
  void requestNewId() { newIdRequested_ = true; }
  void triggerUpdate() { pushRequested_ = true; }
  void timerStarted(WTimer* timer);
  void timerGone(WTimer* timer);
  void addJSignal(JSignalBase* signal);
  void removeJSignal(JSignalBase* signal);
  void addTopLevel(WWidget* widget);
  void removeTopLevel(WWidget* widget);
  const std::vector<WWidget*>& topLevelWidgets() const { return topLevel_; }
  /// The path the browser's address bar shows (changes on path events and history updates).
  const std::string& browserPath() const { return browserPath_; }

  /// How a new id is made when the application asks for one (the host also re-keys its
  /// table); by default a random id.
  void setIdRotation(std::function<std::string()> rotate) { rotateId_ = std::move(rotate); }

  /// The update the first answer carries (number 0: applied at once, outside the stream):
  /// `renderScripts` from rendering the page, then the application's scripts and state.
  /// With `headInPage` the page already links the style sheets and scripts.
  std::string firstUpdate(std::vector<std::string> renderScripts, bool headInPage);

  /// The largest number of unacknowledged updates kept for replay.
  static constexpr std::size_t kMaxUnackedUpdates = 64;
  /// How many updates a browser acknowledges in one message at most (the runtime's batch).
  static constexpr std::size_t kAcknowledgedTogether = 16;

  /// The ids of the running timers.
  std::vector<std::string> runningTimers() const;
  /// Settings the test environment adjusts before its application exists.
  SessionSettings& mutableSettings() { return settings_; }

  /// The update number the browser last acknowledged.
  long long acknowledged() const { return acknowledged_; }
  /// The browser has applied every update up to `ack`: they are not kept for replay any more.
  void acknowledge(long long ack);

private:
  std::string id_;
  SessionSettings settings_;
  WServer* server_;
  SessionLocalization localization_{*this};
  // Outlives the application, whose database sessions register in it.
  std::shared_ptr<FailedEventRecoveries> recoveries_ = std::make_shared<FailedEventRecoveries>();
  ObjectNumbering numbering_;
  std::unique_ptr<WEnvironment> environment_;
  std::unique_ptr<WApplication> ownedApplication_;
  WApplication* application_ = nullptr;

  long long nextUpdate_ = 1;
  long long acknowledged_ = 0;
  // Oldest first. A vector, released once every update is acknowledged, so that an idle
  // session holds nothing here (a deque keeps a block of its own even when empty).
  std::vector<std::pair<long long, UpdateText>> unacked_;

  std::vector<std::string> scriptsBefore_;
  std::vector<std::string> scriptsAfter_;
  std::vector<std::string> cookies_;
  std::map<std::string, WTimer*> timers_;
  std::map<std::string, JSignalBase*> jsignals_;
  std::vector<WWidget*> topLevel_;
  std::string browserPath_;
  std::string sentTitle_;
  std::string sentLanguage_;
  std::size_t sentStyleSheets_ = 0;
  std::size_t sentScripts_ = 0;
  bool sentUpdatesEnabled_ = false;
  std::string sentMonitor_;
  bool pushRequested_ = false;
  bool newIdRequested_ = false;
  std::string notice_; // shown by the browser with the next update (a failed event)
  std::function<std::string()> rotateId_;

  friend class PageWriter;
  friend class UpdateCollector;

  /// Writes the pending changes as the members of the update object `update` has open (the
  /// history entry marked as replacing the current one when `replaceHistory`); returns false,
  /// having written nothing, when there are none.
  bool collectChanges(JsonWriter& update, std::vector<std::string> renderScripts,
                      bool replaceHistory);
  /// Numbers and remembers the pending changes; null when there are none.
  UpdateText buildUpdate();
  void dispatch(const boost::json::object& event);
  void applyValues(const boost::json::object& values);
  WWidget* findRenderedWidget(const std::string& id) const;
  std::string answerUpdates(long long ack);
  void rememberUpdate(long long number, const UpdateText& text);
  void setCookieHeaders(Http::Response& response, const Http::Request& request);
};

} // namespace Wt::detail
