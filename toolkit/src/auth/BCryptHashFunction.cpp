/*
 * Hashes and verifies passwords with bcrypt through libxcrypt. Messages that bcrypt could not take
 * in whole are first reduced to a keyed digest, and their hashes carry a mark in front so that
 * verify knows to repeat that step. Salt and cost travel inside the hash string, which is why the
 * separate salt arguments are ignored.
 */
#include "Wt/Auth/HashFunction.h"

#include "auth/Crypto.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>
#include <string_view>

namespace Wt::Auth {

namespace {

constexpr std::string_view kPrefix = "$2b$";
constexpr std::string_view kPreHashMark = "$sha256";
// Domain separation for the pre-hash, so its digest is not a plain SHA-256 of the password.
constexpr std::string_view kPreHashKey = "Wt::Auth bcrypt long password";
constexpr std::size_t kSaltEntropy = 16;

// bcrypt ignores input past its length limit, and a C string ends at the first zero byte, so in
// both cases different passwords could otherwise share a hash.
bool needsPreHash(const std::string& message)
{
  return message.size() > BCryptHashFunction::kMaxPlainLength ||
         message.find('\0') != std::string::npos;
}

std::string preHash(const std::string& message)
{
  // Base64 keeps zero bytes out of the phrase, and the 32-byte digest becomes at most 44
  // characters, within bcrypt's 72-byte limit.
  return detail::base64Encode(detail::hmacSha256(kPreHashKey, message));
}

// crypt_rn with its large work area on the heap; "*" starts every failure string.
std::string cryptWith(const std::string& phrase, const std::string& setting)
{
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  if (!out || out[0] == '*')
    return {};
  // The result points into the work area, so it is copied into the returned string before that
  // memory is freed.
  return out;
}

} // namespace

BCryptHashFunction::BCryptHashFunction(int cost) : cost_(cost)
{
  // The cost is a power of two: 12 means 4096 rounds, and each step up doubles the time.
  if (cost < 4 || cost > 31)
    throw std::invalid_argument("bcrypt cost must be between 4 and 31, not " +
                                std::to_string(cost));
}

std::string BCryptHashFunction::name() const
{
  return "bcrypt";
}

std::string BCryptHashFunction::compute(const std::string& message, const std::string&) const
{
  const std::string entropy = detail::randomBytes(kSaltEntropy);
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn(std::string(kPrefix).c_str(), static_cast<unsigned long>(cost_),
                        entropy.data(), static_cast<int>(entropy.size()), setting, sizeof setting))
    throw std::runtime_error("libxcrypt does not support bcrypt ($2b$)");

  const bool preHashed = needsPreHash(message);
  const std::string hash = cryptWith(preHashed ? preHash(message) : message, setting);
  if (hash.empty())
    throw std::runtime_error("libxcrypt could not compute a bcrypt hash");
  // A marked hash looks like "$sha256$2b$12$...", and verify cuts those first seven characters off
  // again.
  return preHashed ? std::string(kPreHashMark) + hash : hash;
}

bool BCryptHashFunction::verify(const std::string& message, const std::string&,
                                const std::string& hash) const
{
  const bool marked = hash.starts_with(kPreHashMark);
  // compute would have marked the hash of such a message, so an unmarked one cannot belong to it;
  // going on would compare only the part bcrypt reads.
  if (!marked && needsPreHash(message))
    return false;
  const std::string crypted = marked ? hash.substr(kPreHashMark.size()) : hash;
  if (!crypted.starts_with("$2"))
    return false;
  // The stored hash serves as the setting, supplying its own salt and cost, so hashes made with
  // another cost still verify.
  const std::string computed = cryptWith(marked ? preHash(message) : message, crypted);
  return !computed.empty() && detail::constantTimeEquals(computed, crypted);
}

} // namespace Wt::Auth
