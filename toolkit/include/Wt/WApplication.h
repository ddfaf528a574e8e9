#pragma once

#include <Wt/Http/Cookie.h>
#include <Wt/WLink.h>
#include <Wt/WLocale.h>
#include <Wt/WObject.h>
#include <Wt/WSignal.h>
#include <Wt/WString.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Wt {

class WContainerWidget;
class WEnvironment;
class WMessageResourceBundle;
class WTheme;
class WTimer;
class WWidget;
class JSignalBase;

namespace detail {
class PageWriter;
class UpdateCollector;
class WebSession;
} // namespace detail

/// The application of one browser session: its widget tree (`root()`, widgets bound into a host
/// page with `bindWidget`), the page head (title, style sheets, scripts, links), the locale and
/// message bundle, the internal path, cookies and server push.
///
/// Ownership: the toolkit owns the application (created by the entry point's factory,
/// destroyed when the session ends or the server stops); the application owns its widgets and
/// the objects given to `addChild`.
///
/// Threads: an application is used by one thread at a time, the one that runs its session's
/// work (`instance()` is set there). Other threads reach it only through `WServer::post`.
class WApplication : public WObject {
public:
  /// Builds an empty application for the session of `environment`: an empty root container,
  /// no title, the locale of the environment. `instance()` returns this object from here on
  /// while the session runs.
  explicit WApplication(const WEnvironment& environment);

  /// Destroys the widget tree (widget destructors still see `instance()` == this).
  ~WApplication() override;

  WApplication(const WApplication&) = delete;
  WApplication& operator=(const WApplication&) = delete;

  /// The application whose session the calling thread is running, or null.
  static WApplication* instance();

  const WEnvironment& environment() const { return environment_; }

  /// The top container of an application entry point; null in a widget set (which has
  /// only bound widgets).
  WContainerWidget* root() const { return root_.get(); }

  /// Places `widget` in the host page's element with id `domId` (widget sets). The widget
  /// takes that id. Returns the widget.
  WWidget* bindWidget(std::unique_ptr<WWidget> widget, const std::string& domId);

  /// The first widget (depth first, root then bound widgets) whose object name is `name`,
  /// or null.
  WWidget* findWidget(const std::string& name);

  // Page head ---------------------------------------------------------------------------------

  void setTitle(const WString& title);
  const WString& title() const { return title_; }

  /// Adds a style sheet link (`media` "all" unless given; a media value like "lt IE 7" becomes
  /// a conditional comment). A relative URL resolves against the deployment root. A sheet
  /// already used is not added again.
  void useStyleSheet(const WLink& link, const std::string& media = "all");

  /// Loads the script at `url` before scripts that run later (in `require` order). When
  /// `symbol` is not empty and names a global that already exists in the page, the script is
  /// not loaded again. Returns false when the URL was already required.
  bool require(const std::string& url, const std::string& symbol = "");

  /// `require(url, "jQuery")`.
  bool requireJQuery(const std::string& url);

  /// Adds a `<meta name="..." content="...">` element to the head of the page (a description
  /// for search engines, say), or gives the one of that name a new content. Like the links of
  /// `addMetaLink`, meta elements are written into the first page only (crawlers and link
  /// previews read them there); later changes do not reach a page that is already open.
  void addMetaHeader(const std::string& name, const WString& content);

  /// Adds a `<link>` element to the head of the page (e.g. alternate languages, feeds).
  void addMetaLink(const std::string& href, const std::string& rel, const std::string& media = "",
                   const std::string& hreflang = "", const std::string& type = "",
                   const std::string& sizes = "", bool disabled = false);

  /// The theme that styles widgets (shared: one theme may serve many sessions; it must then
  /// not be changed).
  void setTheme(const std::shared_ptr<WTheme>& theme);
  std::shared_ptr<WTheme> theme() const { return theme_; }

  /// Selects a built-in CSS theme by name; "" means none (and removes a theme set before).
  void setCssTheme(const std::string& name);
  const std::string& cssTheme() const { return cssTheme_; }

  /// The HTTP status of the answer that carries the first page: 200 unless set, e.g. 404 when
  /// the page shows that nothing lives at the requested path. Only that answer has a status
  /// of the page's own, so set it while the application is built; later it changes nothing
  /// (event answers are updates of the page). Throws `std::invalid_argument` outside 200..599.
  void setPageStatus(int status);
  int pageStatus() const { return pageStatus_; }

  // Locale and texts ------------------------------------------------------------------------

  /// Changes the locale and re-renders every translated text (calls `refresh()` on every
  /// widget).
  void setLocale(const WLocale& locale);
  const WLocale& locale() const { return locale_; }

  /// The bundle `WString::tr` looks keys up in while this application's session runs.
  WMessageResourceBundle& messageResourceBundle();

  // Scripts and server push -----------------------------------------------------------------

  /// Runs `javascript` in the browser with the next update (in call order). With
  /// `afterLoaded` false it runs before the scripts of the page's own widgets on the first page.
  void doJavaScript(const std::string& javascript, bool afterLoaded = true);

  /// Switches server push on or off: while on, the browser keeps a WebSocket to the session
  /// and changes made by posted tasks and timers reach it after `triggerUpdate()`.
  void enableUpdates(bool enabled = true);
  bool updatesEnabled() const { return updatesEnabled_; }

  /// Asks for the pending changes to be pushed when the current posted task or timer ends.
  /// Harmless inside an event (its answer carries the changes anyway) or without push.
  void triggerUpdate();

  /// A JavaScript statement run in the browser that sets `window.monitor`: an object whose
  /// `onChange(type, value)` is called when the link state changes, and whose
  /// `status.connectionStatus` is 1 while connected and 0 while not.
  void setConnectionMonitor(const std::string& jsObject);

  /// Names the application's browser object `window[name]` (widget sets), which offers
  /// `emit(object, signalName, args...)` for the application's `JSignal`s.
  void setJavaScriptClass(const std::string& name);
  const std::string& javaScriptClass() const { return javaScriptClass_; }

  // Session ---------------------------------------------------------------------------------

  /// The application root (`--approot`, or the working directory), ending in "/".
  static std::string appRoot();
  /// The document root (without a trailing "/").
  std::string docRoot() const;

  /// The session's secret id (never put it in a URL).
  std::string sessionId() const;
  /// Replaces the session id by a new random one (e.g. after a login), keeping the session.
  void changeSessionId();

  /// Ends the session after the current request (the page then shows that it ended).
  void quit();
  bool hasQuit() const { return quit_; }

  /// Sets a cookie with the answer to the current request: `HttpOnly`, `SameSite=Lax`,
  /// `Secure` over TLS. `maxAge` in seconds; negative deletes; 0 makes a session cookie.
  void setCookie(const std::string& name, const std::string& value, int maxAge,
                 const std::string& domain = "", const std::string& path = "", bool secure = false);
  void setCookie(const Http::Cookie& cookie);
  void removeCookie(const std::string& name, const std::string& domain = "",
                    const std::string& path = "");

  // Internal paths ----------------------------------------------------------------------------

  /// The internal path, starting with "/" (e.g. "/th/blog/2018/03").
  std::string internalPath() const { return internalPath_; }

  /// Changes the internal path (the browser's address follows with the next update);
  /// with `emitChange` also emits `internalPathChanged()` when the path really changed.
  void setInternalPath(const std::string& path, bool emitChange = false);

  /// The segment of the internal path right after `path` (a prefix ending in "/"), or ""
  /// when the internal path does not continue below it.
  std::string internalPathNextPart(const std::string& path) const;

  /// True when the internal path equals `path` or lies below it (segment-wise).
  bool internalPathMatches(const std::string& path) const;

  /// Emitted with the new internal path when it changes from the browser (a link, back,
  /// forward) or by `setInternalPath(path, true)`.
  Signal<std::string>& internalPathChanged() { return internalPathChanged_; }

  /// The URL of the current internal path, relative to the server (deployment root included).
  std::string bookmarkUrl() const { return bookmarkUrl(internalPath_); }
  std::string bookmarkUrl(const std::string& internalPath) const;

  /// A URL given to the toolkit as the browser must ask for it: absolute URLs and URLs that
  /// start with "/" stay as they are, others resolve against the deployment root (against the
  /// server's absolute URL in a widget set).
  std::string resolveRelativeUrl(const std::string& url) const;

  /// Toolkit-internal: the session this application lives in.
  detail::WebSession& session() const { return session_; }

private:
  friend class detail::WebSession;
  friend class detail::PageWriter;
  friend class detail::UpdateCollector;

  struct StyleSheet {
    std::string url;
    std::string media;
  };
  struct Script {
    std::string url;
    std::string symbol;
  };
  struct MetaLink {
    std::string href, rel, media, hreflang, type, sizes;
    bool disabled;
  };
  struct MetaHeader {
    std::string name;
    WString content;
  };
  struct BoundWidget {
    std::unique_ptr<WWidget> widget;
    std::string domId;
  };

  const WEnvironment& environment_;
  detail::WebSession& session_;
  WApplication* previousInstance_;
  std::unique_ptr<WMessageResourceBundle> bundle_;
  WLocale locale_;
  WString title_;
  std::vector<StyleSheet> styleSheets_;
  std::vector<Script> scripts_;
  std::vector<MetaLink> metaLinks_;
  std::vector<MetaHeader> metaHeaders_;
  int pageStatus_ = 200;
  std::shared_ptr<WTheme> theme_;
  std::string cssTheme_;
  std::string javaScriptClass_ = "Wt";
  std::string internalPath_;
  std::string connectionMonitor_;
  Signal<std::string> internalPathChanged_;
  bool updatesEnabled_ = false;
  bool quit_ = false;
  std::unique_ptr<WContainerWidget> root_;
  std::vector<BoundWidget> boundWidgets_;
};

} // namespace Wt
