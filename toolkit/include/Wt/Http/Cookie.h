#pragma once

#include <chrono>
#include <string>
#include <utility>

namespace Wt::Http {

/// A cookie to set, rendered as a `Set-Cookie` value with safe defaults: `HttpOnly`,
/// `SameSite=Lax`, `Path=/`, and `Secure` whenever the answer goes over TLS (or the cookie
/// asks for it). A plain value.
class Cookie {
public:
  enum class SameSite { None, Lax, Strict };

  Cookie(std::string name, std::string value);

  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }

  /// Session cookie (no `Max-Age`) unless set. A negative age deletes the cookie.
  void setMaxAge(std::chrono::seconds maxAge);
  void setPath(std::string path) { path_ = std::move(path); }
  void setDomain(std::string domain) { domain_ = std::move(domain); }
  void setSecure(bool secure) { secure_ = secure; }
  void setHttpOnly(bool httpOnly) { httpOnly_ = httpOnly; }
  /// `SameSite=None` implies `Secure`, as browsers require.
  void setSameSite(SameSite sameSite) { sameSite_ = sameSite; }

  /// The `Set-Cookie` header value. Throws `std::invalid_argument` when the name or value holds
  /// characters a cookie cannot carry (so outside input cannot inject attributes).
  std::string headerValue(bool overTls) const;

private:
  std::string name_;
  std::string value_;
  std::string path_ = "/";
  std::string domain_;
  long long maxAge_ = 0;
  bool hasMaxAge_ = false;
  bool secure_ = false;
  bool httpOnly_ = true;
  SameSite sameSite_ = SameSite::Lax;
};

} // namespace Wt::Http
