#pragma once

#include "Wt/Auth/OAuthProcess.h"

namespace Wt::Auth {
class GoogleService;
}

namespace Wt::Auth::detail {

/// A login with Google: the identity comes from the OpenID Connect user-info endpoint.
class GoogleProcess : public OAuthProcess {
public:
  GoogleProcess(const GoogleService& service, const std::string& scope);

protected:
  Identity getIdentity(const OAuthAccessToken& token) override;

private:
  const GoogleService& google_;
};

} // namespace Wt::Auth::detail
