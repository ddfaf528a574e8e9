/*
 * Wraps OpenSSL's random, digest, HMAC and base64 calls so that callers pass and receive strings
 * of raw bytes. A failure in the random, digest or HMAC calls becomes a std::runtime_error. Tokens
 * are made by chaining randomBytes and base64Encode, then rewriting the text for use in URLs.
 */
#include "auth/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace Wt::Auth::detail {

namespace {

std::string digest(const EVP_MD* md, std::string_view data)
{
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1)
    throw std::runtime_error("OpenSSL could not compute a digest");
  return std::string(reinterpret_cast<const char*>(out), length);
}

} // namespace

std::string randomBytes(std::size_t count)
{
  std::string result(count, '\0');
  // Zero bytes is answered with an empty string without asking the generator.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(result.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("The system's random generator is not available");
  return result;
}

std::string randomToken(std::size_t bytes)
{
  std::string token = base64Encode(randomBytes(bytes));
  // Padding follows from the length alone, so dropping it loses nothing: 16 bytes encode to 24
  // characters ending in "==", which leaves a 22-character token.
  while (!token.empty() && token.back() == '=')
    token.pop_back();
  for (char& c : token) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return token;
}

std::string sha1(std::string_view data)
{
  return digest(EVP_sha1(), data);
}

std::string sha256(std::string_view data)
{
  return digest(EVP_sha256(), data);
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length))
    throw std::runtime_error("OpenSSL could not compute an HMAC");
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string base64Encode(std::string_view data)
{
  // Four characters per started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a terminating NUL, which lands on the string's own terminator.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(data.data()),
                                      static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
  // Sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace Wt::Auth::detail
