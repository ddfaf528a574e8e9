#pragma once

#include <string>

namespace Wt::Auth {

class AbstractUserDatabase;

/// How a client of an identity provider proves its secret at the token endpoint.
enum class ClientSecretMethod {
  HttpAuthorizationBasic = 0, ///< HTTP Basic authorization header
  PlainUrlParameter = 1,      ///< query parameter
  RequestBodyParameter = 2    ///< form field of the request body
};

/// A handle on one client registered with this site acting as an identity provider: its id
/// in the user database and that database (observed; it must outlive the handle). The site
/// does not act as a provider; the type exists for the provider operations of
/// `AbstractUserDatabase`. A plain copyable value; a default-constructed one is invalid.
class OAuthClient {
public:
  OAuthClient() = default;
  OAuthClient(const std::string& id, const AbstractUserDatabase& database)
      : id_(id), database_(&database)
  {
  }

  const std::string& id() const { return id_; }
  bool isValid() const { return database_ != nullptr; }
  const AbstractUserDatabase* database() const { return database_; }

private:
  std::string id_;
  const AbstractUserDatabase* database_ = nullptr;
};

} // namespace Wt::Auth
