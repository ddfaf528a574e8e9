#pragma once

// The first answer of a session: the complete page of an application, or the script of a
// widget set.

#include <boost/json/object.hpp>

#include <string>

namespace Wt {
class WApplication;
}

namespace Wt::detail {

class WebSession;

/// Where the browser fetches the runtime and sends events (below the deployment root).
struct RuntimePaths {
  static constexpr const char* kPrefix = "wt-runtime/";
  static constexpr const char* kEvent = "wt-runtime/event";
  static constexpr const char* kWebSocket = "wt-runtime/ws";
  /// "wt-runtime/<version>/runtime.js": the version changes with the script, so browsers may
  /// cache it for good.
  static std::string script();
  /// The runtime's source, compiled into the binary.
  static const std::string& source();
};

class PageWriter {
public:
  explicit PageWriter(WebSession& session) : session_(session) {}

  /// The HTML page with the rendered tree, head, scripts and the boot call. The boot call's
  /// script element carries a fresh random nonce (see `nonce()`).
  std::string page();

  /// The nonce of the last `page()`, for its Content-Security-Policy; the runtime gives it to
  /// the update scripts it runs. Empty before `page()`.
  const std::string& nonce() const { return nonce_; }

  /// The JavaScript of a widget set: loads the runtime if missing, then boots the session,
  /// which inserts the bound widgets into the host page.
  std::string widgetSetScript();

private:
  WebSession& session_;
  std::string nonce_;

  boost::json::object bootConfiguration(const std::string& base);
};

/// The `lang` of the page's `<html>` element for an application's locale ("en" for the
/// default locale).
std::string documentLanguage(const WApplication& app);

/// `value` as JSON that is safe inside a script element.
std::string scriptSafeJson(const boost::json::value& value);

} // namespace Wt::detail
