#pragma once

#include <Wt/Http/Request.h>
#include <Wt/WLocale.h>
#include <Wt/WServer.h>

#include <map>
#include <string>

namespace Wt {

namespace detail {
class WebSession;
}

/// The browser's side of the session, as it was when the session started: the first
/// request's parameters, headers, cookies, address, the internal path, and the agent.
///
/// Owned by the session; the application holds a reference for its whole life. Read-only
/// (cookies set later by the application are not reflected).
class WEnvironment {
public:
  /// Values of `agent()`: Internet Explorer versions lie in 1000..2999 (1001 is version 6),
  /// other browsers outside that range.
  enum class UserAgent {
    Unknown = 0,
    IEMobile = 1000,
    IE6 = 1001,
    IE7 = 1002,
    IE8 = 1003,
    IE9 = 1004,
    IE10 = 1005,
    IE11 = 1006,
    Edge = 1100,
    Opera = 3000,
    WebKit = 4000,
    Safari = 4100,
    Chrome = 5000,
    Gecko = 6000,
    Firefox = 6100,
    BotAgent = 10000
  };

  using CookieMap = std::map<std::string, std::string>;

  virtual ~WEnvironment();

  WEnvironment(const WEnvironment&) = delete;
  WEnvironment& operator=(const WEnvironment&) = delete;

  /// The first value of query parameter `name`, or null.
  const std::string* getParameter(const std::string& name) const;
  const Http::ParameterValues& getParameterValues(const std::string& name) const;
  const Http::ParameterMap& getParameterMap() const { return parameters_; }

  /// A request header ("" when absent; case-insensitive name).
  std::string headerValue(const std::string& name) const;

  /// The value of cookie `name`, or null.
  const std::string* getCookie(const std::string& name) const;
  const CookieMap& cookies() const { return cookies_; }
  bool supportsCookies() const { return true; }

  const std::string& userAgent() const { return userAgent_; }
  UserAgent agent() const { return agent_; }
  bool agentIsIE() const;
  /// The `Referer` header.
  std::string referer() const { return headerValue("Referer"); }
  /// The preferred locale from `Accept-Language` (the application decides whether to use it).
  const WLocale& locale() const { return locale_; }

  /// The client's address (from `X-Forwarded-For` only behind a trusted proxy).
  const std::string& clientAddress() const { return clientAddress_; }
  /// The host the browser asked for, with ":port" unless it is the scheme's default.
  const std::string& hostName() const { return hostName_; }
  /// "http" or "https".
  const std::string& urlScheme() const { return urlScheme_; }

  /// The internal path the session started at ("/" at least).
  const std::string& internalPath() const { return internalPath_; }
  /// The path of the entry point (e.g. "/" or "/chat.js").
  const std::string& deploymentPath() const { return deploymentPath_; }

  /// True when the browser runs scripts (assumed: interaction needs them).
  bool javaScript() const { return true; }
  bool ajax() const { return true; }

  EntryPointType entryPointType() const { return entryPointType_; }
  WServer* server() const { return server_; }

  /// Toolkit-internal: the session this environment belongs to.
  detail::WebSession& session() const { return session_; }

  /// The agent value of a `User-Agent` header.
  static UserAgent agentOf(const std::string& userAgent);

protected:
  explicit WEnvironment(detail::WebSession& session);

  /// Fills everything from a request (path below the entry point = internal path).
  void init(const Http::Request& request, const std::string& deploymentPath,
            EntryPointType type, WServer* server);

  Http::ParameterMap parameters_;
  std::vector<Http::Request::Header> headers_;
  CookieMap cookies_;
  std::string userAgent_;
  UserAgent agent_ = UserAgent::Unknown;
  WLocale locale_;
  std::string clientAddress_;
  std::string hostName_;
  std::string urlScheme_ = "http";
  std::string internalPath_ = "/";
  std::string deploymentPath_ = "/";
  EntryPointType entryPointType_ = EntryPointType::Application;
  WServer* server_ = nullptr;

private:
  friend class detail::WebSession;
  detail::WebSession& session_;
};

} // namespace Wt
