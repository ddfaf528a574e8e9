/*
 * Checks a message against a stored hash by recomputing it with the same salt and comparing in
 * constant time.
 */
#include "Wt/Auth/HashFunction.h"

#include "auth/Crypto.h"

namespace Wt::Auth {

bool HashFunction::verify(const std::string& message, const std::string& salt,
                          const std::string& hash) const
{
  return detail::constantTimeEquals(compute(message, salt), hash);
}

} // namespace Wt::Auth
