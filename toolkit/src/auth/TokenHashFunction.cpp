/*
 * Digests the salt followed by the message into base64 text; equal inputs give equal text, as
 * equality lookups require.
 */
#include "auth/TokenHashFunction.h"

#include "auth/Crypto.h"

namespace Wt::Auth::detail {

std::string TokenHashFunction::name() const
{
  return "sha256";
}

std::string TokenHashFunction::compute(const std::string& message, const std::string& salt) const
{
  return base64Encode(sha256(salt + message));
}

} // namespace Wt::Auth::detail
