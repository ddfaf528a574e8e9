#pragma once

#include "Wt/Auth/HashFunction.h"

namespace Wt::Auth::detail {

/// base64(SHA-256(salt + message)): for long random secrets, whose hashes are looked up by
/// equality in the database. Name: "sha256".
class TokenHashFunction : public HashFunction {
public:
  std::string name() const override;
  std::string compute(const std::string& message, const std::string& salt) const override;
};

} // namespace Wt::Auth::detail
