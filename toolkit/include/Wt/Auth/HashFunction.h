#pragma once

#include <cstddef>
#include <string>

namespace Wt::Auth {

/// A one-way function that turns a secret (a password, a token) and a salt into the text that
/// is stored instead of the secret.
///
/// Implementations are immutable after construction: one instance is shared by all sessions
/// and its const members may be called from any thread at once.
class HashFunction {
public:
  virtual ~HashFunction() = default;

  /// The name stored beside every hash this function made (`PasswordHash::function()`), so
  /// that a verifier can pick the right function later. Never changes for a given class.
  virtual std::string name() const = 0;

  /// Hashes `message` with `salt`. Throws std::runtime_error when the underlying library
  /// fails (which does not happen for valid input).
  virtual std::string compute(const std::string& message, const std::string& salt) const = 0;

  /// True when `hash` is what `compute(message, salt)` gives. The default computes and
  /// compares in constant time; functions whose result is not reproducible (a random salt
  /// inside the value) override it.
  virtual bool verify(const std::string& message, const std::string& salt,
                      const std::string& hash) const;
};

/// Salted SHA-1: base64 of SHA-1(salt + message). Kept so that accounts whose passwords were
/// stored with it still log in; too fast to be a good choice for new passwords (the first
/// function of a `PasswordVerifier` should be `BCryptHashFunction`, which then rehashes such
/// passwords on their next successful login). Name: "sha1".
class SHA1HashFunction : public HashFunction {
public:
  std::string name() const override;
  std::string compute(const std::string& message, const std::string& salt) const override;
};

/// bcrypt with the "$2b$" variant (libxcrypt), at a cost (log2 of the rounds) fixed at
/// construction. Name: "bcrypt". The value it stores is the complete crypt string, which
/// carries its own random 128-bit salt and the cost; the `salt` argument is not needed.
///
/// bcrypt itself reads only the first 72 bytes of its input and stops at a NUL byte. So that
/// two passwords sharing their first 72 bytes stay different passwords, a message longer than
/// 72 bytes (or one holding a NUL byte) is first reduced to base64(HMAC-SHA256) of itself, and
/// the stored value is marked by the prefix "$sha256" before the crypt string
/// ("$sha256$2b$07$..."). Messages of 72 bytes or fewer are hashed as they are, so hashes of
/// short passwords are plain bcrypt and verify in any bcrypt implementation. An unmarked hash
/// never verifies a message that would need pre-hashing: that hash would have been made by
/// an implementation that cut the message.
class BCryptHashFunction : public HashFunction {
public:
  /// The longest message bcrypt takes as it is.
  static constexpr std::size_t kMaxPlainLength = 72;

  /// `cost` between 4 and 31 (each step doubles the work). Throws std::invalid_argument
  /// otherwise.
  explicit BCryptHashFunction(int cost = 7);

  int cost() const { return cost_; }

  std::string name() const override;
  std::string compute(const std::string& message, const std::string& salt) const override;
  bool verify(const std::string& message, const std::string& salt,
              const std::string& hash) const override;

private:
  int cost_;
};

} // namespace Wt::Auth
