/*
 * Keeps what one application sets up for its session: widgets, style sheets, scripts, title,
 * locale, internal path and cookies. Most setters only store a value; WebSession later compares it
 * with what the browser already has and sends the difference. The constructor makes the object the
 * thread's current application and registers it with the session, and the destructor undoes both
 * after the widgets are gone. Path functions compare whole segments, and URL functions add scheme
 * and host for widget sets.
 */
#include <Wt/WApplication.h>

#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WLink.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WServer.h>
#include <Wt/WTheme.h>

#include "app/SessionHost.h"
#include "app/WebSession.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace Wt {

namespace detail {

// Returns a reference so that the constructor, the destructor and WebSession::Scope can assign it.
// Each thread has its own pointer, null until one of them sets it.
WApplication*& currentApplication()
{
  thread_local WApplication* current = nullptr;
  return current;
}

// The host factory is installed from this translation unit because every program that has
// applications links it.
[[maybe_unused]] const bool sessionHostInstalled = [] {
  setApplicationHostFactory(&createSessionHost);
  return true;
}();

} // namespace detail

namespace {

// "/a/b" -> segments after splitting at "/", ignoring empty ones.
bool startsWithSegments(const std::string& path, const std::string& prefix)
{
  // Both sides get a closing slash, so a match ends at a segment boundary: "/blog" matches "/blog"
  // and "/blog/42", but not "/blogger", since "/blogger/" does not begin with "/blog/".
  std::string p = prefix;
  if (p.empty() || p.back() != '/')
    p += '/';
  std::string full = path;
  if (full.empty() || full.back() != '/')
    full += '/';
  return full.compare(0, p.size(), p) == 0;
}

} // namespace

WApplication::WApplication(const WEnvironment& environment)
    : environment_(environment), session_(environment.session()),
      previousInstance_(detail::currentApplication()),
      bundle_(std::make_unique<WMessageResourceBundle>()), locale_(environment.locale()),
      internalPath_(environment.internalPath())
{
  // Registered before the root is made, so that code run by the root's construction can already
  // reach this application.
  detail::currentApplication() = this;
  session_.setApplication(this);
  // A widget set has no root of its own: root_ stays null, which is why the loops over widgets
  // test it first.
  if (environment.entryPointType() == EntryPointType::Application) {
    root_ = std::make_unique<WContainerWidget>();
    root_->setId("wt-root-" + WObject::id());
  }
}

WApplication::~WApplication()
{
  // Widgets may still ask for the application while they go.
  detail::currentApplication() = this;
  // The widgets go while the session still points to this application; only then is the session
  // told that it is gone.
  boundWidgets_.clear();
  root_.reset();
  session_.setApplication(nullptr);
  detail::currentApplication() = previousInstance_ == this ? nullptr : previousInstance_;
}

WApplication* WApplication::instance() { return detail::currentApplication(); }

// Takes ownership and returns a plain pointer, which stays valid until the destructor clears
// boundWidgets_. A null widget is ignored.
WWidget* WApplication::bindWidget(std::unique_ptr<WWidget> widget, const std::string& domId)
{
  if (!widget)
    return nullptr;
  widget->setId(domId);
  WWidget* result = widget.get();
  boundWidgets_.push_back({std::move(widget), domId});
  return result;
}

namespace {

// Depth first with the parent before its children, so when a name occurs twice the first match in
// that order wins.
WWidget* findByName(WWidget* widget, const std::string& name)
{
  if (widget->objectName() == name)
    return widget;
  for (WWidget* child : widget->children())
    if (WWidget* found = findByName(child, name))
      return found;
  return nullptr;
}

} // namespace

WWidget* WApplication::findWidget(const std::string& name)
{
  if (root_)
    if (WWidget* found = findByName(root_.get(), name))
      return found;
  for (auto& bound : boundWidgets_)
    if (WWidget* found = findByName(bound.widget.get(), name))
      return found;
  for (WWidget* top : session_.topLevelWidgets())
    if (WWidget* found = findByName(top, name))
      return found;
  return nullptr;
}

void WApplication::setTitle(const WString& title) { title_ = title; }

// The pair of URL and media identifies a sheet. WebSession remembers how many entries it has sent
// and continues from that index, so entries must be appended, not inserted or reordered.
void WApplication::useStyleSheet(const WLink& link, const std::string& media)
{
  const std::string url = link.url();
  for (const auto& sheet : styleSheets_)
    if (sheet.url == url && sheet.media == media)
      return;
  styleSheets_.push_back({url, media});
}

// Returns true only for a new URL. A repeated URL with another symbol keeps the first symbol.
bool WApplication::require(const std::string& url, const std::string& symbol)
{
  for (const auto& script : scripts_)
    if (script.url == url)
      return false;
  scripts_.push_back({url, symbol});
  return true;
}

bool WApplication::requireJQuery(const std::string& url) { return require(url, "jQuery"); }

void WApplication::addMetaLink(const std::string& href, const std::string& rel,
                               const std::string& media, const std::string& hreflang,
                               const std::string& type, const std::string& sizes, bool disabled)
{
  metaLinks_.push_back({href, rel, media, hreflang, type, sizes, disabled});
}

void WApplication::addMetaHeader(const std::string& name, const WString& content)
{
  for (auto& header : metaHeaders_)
    if (header.name == name) {
      header.content = content;
      return;
    }
  metaHeaders_.push_back({name, content});
}

// The status is read when WebSession::start() answers with the page; answers to events do not use
// it.
void WApplication::setPageStatus(int status)
{
  if (status < 200 || status > 599)
    throw std::invalid_argument("setPageStatus: " + std::to_string(status) +
                                " is not a status a page can be answered with (200 to 599)");
  pageStatus_ = status;
}

void WApplication::setTheme(const std::shared_ptr<WTheme>& theme) { theme_ = theme; }

void WApplication::setCssTheme(const std::string& name)
{
  cssTheme_ = name;
  if (name.empty())
    theme_.reset();
}

// The locale is stored before the refresh, because texts resolved during it look up the
// application's current locale.
void WApplication::setLocale(const WLocale& locale)
{
  locale_ = locale;
  if (root_)
    root_->refresh();
  for (auto& bound : boundWidgets_)
    bound.widget->refresh();
  for (WWidget* top : session_.topLevelWidgets())
    top->refresh();
}

WMessageResourceBundle& WApplication::messageResourceBundle() { return *bundle_; }

void WApplication::doJavaScript(const std::string& javascript, bool afterLoaded)
{
  session_.doJavaScript(javascript, afterLoaded);
}

void WApplication::enableUpdates(bool enabled) { updatesEnabled_ = enabled; }

void WApplication::triggerUpdate() { session_.triggerUpdate(); }

void WApplication::setConnectionMonitor(const std::string& jsObject) { connectionMonitor_ = jsObject; }

void WApplication::setJavaScriptClass(const std::string& name)
{
  // The cast matters: std::isalnum is undefined for negative char values. The loop accepts digits
  // anywhere and lets an empty name through, so the check after it refuses "" and "1app".
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'))
      throw std::invalid_argument("setJavaScriptClass: \"" + name +
                                  "\" is not a JavaScript identifier");
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    throw std::invalid_argument("setJavaScriptClass: \"" + name + "\" is not a JavaScript identifier");
  javaScriptClass_ = name;
}

// Tries the current application's settings, then the running server, then the working directory,
// to which the closing slash is added.
std::string WApplication::appRoot()
{
  if (WApplication* app = instance())
    return app->session_.settings().appRoot;
  if (WServer* server = WServer::instance())
    return server->appRoot();
  return std::filesystem::current_path().string() + "/";
}

std::string WApplication::docRoot() const { return session_.settings().docRoot; }

std::string WApplication::sessionId() const { return session_.id(); }

void WApplication::changeSessionId() { session_.requestNewId(); }

void WApplication::quit() { quit_ = true; }

void WApplication::setCookie(const std::string& name, const std::string& value, int maxAge,
                             const std::string& domain, const std::string& path, bool secure)
{
  Http::Cookie cookie(name, value);
  // Zero means that no Max-Age is set, so it does not delete the cookie; removeCookie() passes -1,
  // which makes the browser expire it.
  if (maxAge != 0)
    cookie.setMaxAge(std::chrono::seconds(maxAge));
  if (!domain.empty())
    cookie.setDomain(domain);
  if (!path.empty())
    cookie.setPath(path);
  cookie.setSecure(secure);
  setCookie(cookie);
}

void WApplication::setCookie(const Http::Cookie& cookie)
{
  // The header text is made now and waits in the session until the next HTTP answer carries it.
  session_.addCookie(cookie.headerValue(environment_.urlScheme() == "https"));
}

void WApplication::removeCookie(const std::string& name, const std::string& domain,
                                const std::string& path)
{
  setCookie(name, "", -1, domain, path);
}

// "docs" becomes "/docs" and "" becomes "/". An unchanged path emits nothing, and the new path is
// stored before the signal, so handlers already see it.
void WApplication::setInternalPath(const std::string& path, bool emitChange)
{
  std::string p = path.empty() || path[0] != '/' ? "/" + path : path;
  if (p == internalPath_)
    return;
  internalPath_ = p;
  if (emitChange)
    internalPathChanged_.emit(internalPath_);
}

std::string WApplication::internalPathNextPart(const std::string& path) const
{
  if (!internalPathMatches(path))
    return "";
  std::string prefix = path;
  if (prefix.empty() || prefix.back() != '/')
    prefix += '/';
  // "/shop" matches the prefix "/shop/" although it is shorter, and substr() would throw beyond
  // the end. For "/shop/cart/3" and "/shop" the rest is "cart/3" and the result "cart".
  if (internalPath_.size() <= prefix.size())
    return "";
  const std::string rest = internalPath_.substr(prefix.size());
  return rest.substr(0, rest.find('/'));
}

bool WApplication::internalPathMatches(const std::string& path) const
{
  return startsWithSegments(internalPath_, path);
}

std::string WApplication::bookmarkUrl(const std::string& internalPath) const
{
  std::string path = internalPath;
  while (!path.empty() && path[0] == '/')
    path.erase(0, 1);
  const auto& settings = session_.settings();
  // A widget set runs inside a page of another origin, where a path alone would resolve against
  // that page's host.
  std::string base = settings.type == EntryPointType::WidgetSet
                         ? environment_.urlScheme() + "://" + environment_.hostName() + settings.deployPath
                         : settings.deployPath;
  return base + path;
}

std::string WApplication::resolveRelativeUrl(const std::string& url) const
{
  const bool widgetSet = session_.settings().type == EntryPointType::WidgetSet;
  // "/a.css" gets scheme and host here, while "//host/a.css" already names a host and is left
  // alone.
  if (widgetSet && url.starts_with("/") && !url.starts_with("//"))
    return environment_.urlScheme() + "://" + environment_.hostName() + url;
  // The test for empty comes first because url[0] is read next. What passes is relative: with the
  // deployment path "/app/", "css/a.css" becomes "/app/css/a.css".
  if (url.empty() || url[0] == '/' || url.find("://") != std::string::npos ||
      url.starts_with("data:") || url.starts_with("mailto:") || url[0] == '#')
    return url;
  return bookmarkUrl("/" + url);
}

} // namespace Wt
