/*
 * Computes base64(SHA-1(salt + message)) under the name "sha1", by which PasswordVerifier picks
 * the function for a stored hash.
 */
#include "Wt/Auth/HashFunction.h"

#include "auth/Crypto.h"

namespace Wt::Auth {

std::string SHA1HashFunction::name() const
{
  return "sha1";
}

std::string SHA1HashFunction::compute(const std::string& message, const std::string& salt) const
{
  return detail::base64Encode(detail::sha1(salt + message));
}

} // namespace Wt::Auth
