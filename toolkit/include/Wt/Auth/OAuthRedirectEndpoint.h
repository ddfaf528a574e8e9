#pragma once

#include <Wt/WResource.h>

#include <string>

namespace Wt::Auth {

class OAuthService;

/// The page an OAuth provider sends the visitor back to, at the path of the service's
/// `redirectEndpoint()`. It belongs to no session (session ids never travel in URLs): it finds
/// the session that started the attempt by the `state` parameter
/// (`OAuthService::sessionOfState`) and posts `state`, `code` and `error` into it
/// (`WServer::post`), where the `AuthWidget` that started the attempt checks them and logs the
/// visitor in. The answer is a small page that closes the provider's window.
///
/// Register it with `WServer::addResource(&endpoint, endpoint.path())` before the server
/// starts; it must outlive the server's run. Observes the service, which must outlive it.
/// Thread safe: it only reads its members.
class OAuthRedirectEndpoint : public WResource {
public:
  explicit OAuthRedirectEndpoint(const OAuthService& service);
  ~OAuthRedirectEndpoint() override;

  /// The path part of the service's redirect endpoint URL ("/oauth2callback").
  const std::string& path() const { return path_; }

  void handleRequest(const Http::Request& request, Http::Response& response) override;

private:
  const OAuthService& service_;
  std::string path_;
};

} // namespace Wt::Auth
