#pragma once

#include <Wt/WDateTime.h>

#include <string>
#include <utility>

namespace Wt::Auth {

/// A stored authentication token: the hash of the secret that the browser holds (never the
/// secret itself) and the moment it stops being accepted. A plain copyable value.
class Token {
public:
  Token() = default;

  Token(std::string hash, const WDateTime& expirationTime)
      : hash_(std::move(hash)), expirationTime_(expirationTime)
  {
  }

  /// True when a hash is held.
  bool empty() const { return hash_.empty(); }

  const std::string& hash() const { return hash_; }
  const WDateTime& expirationTime() const { return expirationTime_; }

private:
  std::string hash_;
  WDateTime expirationTime_;
};

} // namespace Wt::Auth
