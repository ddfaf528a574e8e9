#pragma once

#include <Wt/Auth/AbstractPasswordService.h>

#include <array>
#include <climits>

namespace Wt::Auth {

/// The kinds of password the length rules tell apart, by the classes of characters used:
/// lower-case letters, capital letters, digits, and everything else but white space (symbols,
/// letters outside ASCII). A pass phrase is a run of words instead.
enum class PasswordStrengthType {
  OneCharClass = 0,
  TwoCharClass = 1,
  PassPhrase = 2,
  ThreeCharClass = 3,
  FourCharClass = 4
};

/// Default rules for new passwords, after the style of passwdqc. A password is refused when
///
/// - it equals the login name, or contains it (login names of at least `minimumMatchLength`
///   characters), ignoring ASCII case; likewise the e-mail address and its local part;
/// - it is shorter than the minimum for the number of character classes it uses:
///   one class: never accepted; two: 11 characters; three: 8; four: 7;
/// - unless it is a pass phrase: at least `minimumPassPhraseWords` (3) words, separated by
///   white space, of at least 4 characters each, and at least 20 characters in all.
///
/// Lengths count Unicode characters, not bytes. Each refusal carries its own localized
/// message (`Wt.Auth.password-*` keys of the toolkit's bundle, in English and Thai); an
/// accepted password gets "Wt.Auth.password-valid". Strength: 0 when refused, else 1 to 5
/// (one per character class, one more for 12 characters or more).
///
/// Configured before use, then only read: `evaluateStrength` may be called from any thread.
class PasswordStrengthValidator : public AbstractPasswordService::AbstractStrengthValidator {
public:
  /// A minimum length that no password reaches: that kind is never accepted.
  static constexpr int Disabled = INT_MAX;

  /// Characters a word of a pass phrase needs.
  static constexpr int kMinimumWordLength = 4;

  PasswordStrengthValidator();

  /// Minimum length in characters of a password of `type`; `Disabled` refuses that type.
  void setMinimumLength(PasswordStrengthType type, int length);
  int minimumLength(PasswordStrengthType type) const;

  void setMinimumPassPhraseWords(int words) { minimumPassPhraseWords_ = words; }
  int minimumPassPhraseWords() const { return minimumPassPhraseWords_; }

  /// Login names and e-mail parts at least this long may not appear inside the password
  /// (shorter ones may only not be the whole password). Default 4.
  void setMinimumMatchLength(int length) { minimumMatchLength_ = length; }
  int minimumMatchLength() const { return minimumMatchLength_; }

  AbstractPasswordService::StrengthValidatorResult
  evaluateStrength(const WString& password, const WString& loginName,
                   const std::string& email) const override;

private:
  std::array<int, 5> minimumLength_;
  int minimumPassPhraseWords_ = 3;
  int minimumMatchLength_ = 4;
};

} // namespace Wt::Auth
