/*
 * Hashes new passwords with the first function added and checks stored ones with the function
 * whose name the hash carries. The order of addHashFunction calls therefore matters: the preferred
 * function goes first, and older ones stay registered behind it so that their hashes still verify.
 * needsUpdate reports hashes that were not made by the first function.
 */
#include "Wt/Auth/PasswordVerifier.h"

#include "auth/Crypto.h"

#include <stdexcept>

namespace Wt::Auth {

namespace {

// Salt characters: the salt is stored as text, so it is drawn from a plain alphabet.
constexpr std::string_view kSaltAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string randomSalt()
{
  // 62 letters: bytes below 248 (4 * 62) map uniformly, the rest are drawn again.
  constexpr unsigned kLimit = 4 * kSaltAlphabet.size();
  std::string salt;
  // Rejected bytes can leave a batch short, so batches are drawn until the salt is full.
  while (salt.size() < PasswordVerifier::kSaltLength) {
    for (const char byte : detail::randomBytes(PasswordVerifier::kSaltLength)) {
      // Where char is signed, bytes from 128 up would be negative and, against the unsigned limit,
      // compare as huge and be rejected.
      const auto value = static_cast<unsigned char>(byte);
      if (value < kLimit && salt.size() < PasswordVerifier::kSaltLength)
        salt += kSaltAlphabet[value % kSaltAlphabet.size()];
    }
  }
  return salt;
}

} // namespace

PasswordVerifier::PasswordVerifier() = default;

PasswordVerifier::~PasswordVerifier() = default;

void PasswordVerifier::addHashFunction(std::unique_ptr<HashFunction> function)
{
  if (!function)
    throw std::invalid_argument("PasswordVerifier::addHashFunction: null function");
  functions_.push_back(std::move(function));
}

// The pointers stay owned by the verifier and must not be used after it is gone.
std::vector<const HashFunction*> PasswordVerifier::hashFunctions() const
{
  std::vector<const HashFunction*> result;
  for (const auto& function : functions_)
    result.push_back(function.get());
  return result;
}

bool PasswordVerifier::needsUpdate(const PasswordHash& hash) const
{
  return !functions_.empty() && hash.function() != functions_.front()->name();
}

PasswordHash PasswordVerifier::hashPassword(const WString& password) const
{
  if (functions_.empty())
    throw std::logic_error("PasswordVerifier: no hash function added");
  const HashFunction& function = *functions_.front();
  std::string salt = randomSalt();
  std::string value = function.compute(password.toUTF8(), salt);
  return PasswordHash(function.name(), std::move(salt), std::move(value));
}

bool PasswordVerifier::verify(const WString& password, const PasswordHash& hash) const
{
  if (hash.empty())
    return false;
  for (const auto& function : functions_) {
    if (function->name() == hash.function())
      return function->verify(password.toUTF8(), hash.salt(), hash.value());
  }
  // No registered function bears the hash's name, so the password cannot be checked and counts as
  // wrong.
  return false;
}

} // namespace Wt::Auth
