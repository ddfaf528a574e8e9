#pragma once

#include <Wt/WString.h>

#include <string>

namespace Wt::Auth {

/// Who a visitor is according to one identity provider: the provider's name, the account's
/// identifier there, and the name and e-mail address the provider tells. A plain copyable
/// value; a default-constructed one is invalid (no provider vouched for anybody).
class Identity {
public:
  /// The provider name of the identity an account logs in with by name and password.
  static const std::string LoginName;

  /// An invalid identity.
  static const Identity Invalid;

  Identity() = default;

  Identity(const std::string& provider, const std::string& id, const WString& name,
           const std::string& email, bool emailVerified);

  /// True when a provider and an id are set.
  bool isValid() const { return !provider_.empty() && !id_.empty(); }

  /// The provider: `LoginName` or an `OAuthService::name()` such as "google".
  const std::string& provider() const { return provider_; }

  /// The account's stable identifier at the provider (for Google the "sub" claim).
  const std::string& id() const { return id_; }

  const WString& name() const { return name_; }
  const std::string& email() const { return email_; }
  bool emailVerified() const { return emailVerified_; }

private:
  std::string provider_;
  std::string id_;
  WString name_;
  std::string email_;
  bool emailVerified_ = false;
};

} // namespace Wt::Auth
