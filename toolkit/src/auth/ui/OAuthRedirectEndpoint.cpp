/*
 * Takes the browser's return from an OAuth login and hands the outcome to the session that began
 * it. The `state` parameter is the link: the service maps it to a session id, and the code or
 * error is posted to that session. The posted function then walks the session's widget tree and
 * passes the outcome to its AuthWidgets. The browser gets a small page that closes its window
 * without waiting for that work.
 */
#include "Wt/Auth/OAuthRedirectEndpoint.h"

#include "Wt/Auth/AuthWidget.h"
#include "Wt/Auth/OAuthService.h"
#include "Wt/Http/Request.h"
#include "Wt/Http/Response.h"
#include "Wt/WApplication.h"
#include "Wt/WContainerWidget.h"
#include "Wt/WServer.h"

#include <stdexcept>

namespace Wt::Auth {

namespace {

std::string pathOf(const std::string& url)
{
  const auto scheme = url.find("://");
  // Starts three characters past the scheme's colon, or the slashes of "://" would be taken for
  // the start of the path.
  const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash == std::string::npos)
    return "/";
  const auto end = url.find_first_of("?#", slash);
  return url.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

std::string parameter(const Http::Request& request, const char* name)
{
  const std::string* value = request.getParameter(name);
  return value ? *value : std::string();
}

// The login widgets of the current session that may have started the attempt.
void finishInTree(WWidget* widget, const OAuthService& service, const std::string& state,
                  const std::string& code, const std::string& error)
{
  if (!widget)
    return;
  if (auto* auth = dynamic_cast<AuthWidget*>(widget))
    auth->finishOAuth(service, state, code, error);
  for (WWidget* child : widget->children())
    finishInTree(child, service, state, code, error);
}

} // namespace

OAuthRedirectEndpoint::OAuthRedirectEndpoint(const OAuthService& service)
    : service_(service), path_(pathOf(service.redirectEndpoint()))
{
}

OAuthRedirectEndpoint::~OAuthRedirectEndpoint()
{
  // Waits for requests still being handled; it has to run here, while `service_` and `path_` still
  // exist.
  beingDeleted();
}

void OAuthRedirectEndpoint::handleRequest(const Http::Request& request, Http::Response& response)
{
  const std::string state = parameter(request, "state");
  const std::string sessionId = state.empty() ? std::string() : service_.sessionOfState(state);
  WServer* server = WServer::instance();
  response.setMimeType("text/html; charset=utf-8");
  // An empty state is not looked up at all; it ends here like an unknown one, with nothing posted.
  if (sessionId.empty() || !server) {
    response.setStatus(400);
    response.out() << "<!DOCTYPE html><html><head><title>Login</title></head><body><p>This "
                      "login attempt is unknown or has expired. Close this window and log in "
                      "again.</p></body></html>";
    return;
  }
  // The posted function may run after this request has ended, so it holds copies of the strings
  // and a pointer to the service, which must outlive it.
  const OAuthService* service = &service_;
  server->post(sessionId, [service, state, code = parameter(request, "code"),
                           error = parameter(request, "error")] {
    WApplication* app = WApplication::instance();
    if (!app)
      return;
    finishInTree(app->root(), *service, state, code, error);
    // No event from that session's browser led here, so the changes have to be pushed to it.
    app->triggerUpdate();
  });
  response.out() << "<!DOCTYPE html><html><head><title>Login</title></head><body>"
                    "<script>window.close();</script><p>You can close this window.</p>"
                    "</body></html>";
}

} // namespace Wt::Auth
