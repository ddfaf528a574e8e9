#pragma once

#include <Wt/Auth/HashFunction.h>
#include <Wt/Auth/PasswordService.h>

#include <memory>
#include <vector>

namespace Wt::Auth {

/// The usual verifier: a list of hash functions. The first hashes new passwords; any of them
/// verifies the hashes it made (picked by `PasswordHash::function()`), so a site can move to a
/// stronger function and still accept the passwords stored with older ones, which
/// `needsUpdate` then reports for rehashing.
///
/// Set up before use, then only read: const members may be called from any thread.
class PasswordVerifier : public PasswordService::AbstractVerifier {
public:
  /// Characters of random salt given to every new hash.
  static constexpr std::size_t kSaltLength = 12;

  PasswordVerifier();
  ~PasswordVerifier() override;

  /// Takes ownership; the first function added hashes every new password.
  void addHashFunction(std::unique_ptr<HashFunction> function);

  /// The functions in the order they were added (observing pointers).
  std::vector<const HashFunction*> hashFunctions() const;

  /// True when `hash` was made by another function than the first.
  bool needsUpdate(const PasswordHash& hash) const override;

  /// Hashes with the first function and a new random salt. Throws std::logic_error when no
  /// function has been added.
  PasswordHash hashPassword(const WString& password) const override;

  /// False for an empty hash or one made by a function this verifier does not have.
  bool verify(const WString& password, const PasswordHash& hash) const override;

private:
  std::vector<std::unique_ptr<HashFunction>> functions_;
};

} // namespace Wt::Auth
