#pragma once

#include <string>
#include <utility>

namespace Wt::Auth {

/// A stored password: the name of the hash function that made it, the salt it was made with,
/// and the hash value. Never holds the password itself. A plain copyable value.
class PasswordHash {
public:
  /// An empty hash: the account has no password (no password verifies).
  PasswordHash() = default;

  PasswordHash(std::string function, std::string salt, std::string value)
      : function_(std::move(function)), salt_(std::move(salt)), value_(std::move(value))
  {
  }

  /// True when no hash is stored.
  bool empty() const { return value_.empty(); }

  /// The `HashFunction::name()` of the function that made the value ("bcrypt", "sha1").
  const std::string& function() const { return function_; }
  const std::string& salt() const { return salt_; }
  const std::string& value() const { return value_; }

private:
  std::string function_;
  std::string salt_;
  std::string value_;
};

} // namespace Wt::Auth
