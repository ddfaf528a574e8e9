/*
 * Judges a candidate password first against the account's login name and email, then against a
 * minimum length that depends on how many character classes it mixes. A password with enough long
 * words and enough length counts as a pass phrase and skips the class rules. The work is done on
 * UTF-32 text, so lengths are code points, not bytes. A refusal carries a translated message and
 * strength 0; an accepted password scores from 1 to 5.
 */
#include "Wt/Auth/PasswordStrengthValidator.h"

#include <algorithm>
#include <string>

namespace Wt::Auth {

namespace {

using Result = AbstractPasswordService::StrengthValidatorResult;

constexpr int kLongPassword = 12;

// Folds A to Z only; letters beyond ASCII keep their case and compare exactly.
std::u32string lowerAscii(std::u32string text)
{
  for (char32_t& c : text) {
    if (c >= U'A' && c <= U'Z')
      c = c - U'A' + U'a';
  }
  return text;
}

bool isSpace(char32_t c)
{
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' ||
         c == U'\u00a0' || c == U'\u3000';
}

// White space is no class of its own: it is what separates the words of a pass phrase.
int characterClasses(const std::u32string& password)
{
  bool lower = false, upper = false, digit = false, other = false;
  for (const char32_t c : password) {
    if (c >= U'a' && c <= U'z')
      lower = true;
    else if (c >= U'A' && c <= U'Z')
      upper = true;
    else if (c >= U'0' && c <= U'9')
      digit = true;
    else if (!isSpace(c))
      other = true;
  }
  return int(lower) + int(upper) + int(digit) + int(other);
}

int longWords(const std::u32string& password)
{
  int words = 0;
  int run = 0;
  // The appended space ends the last word: without it, a run that reaches the end of the password
  // would not be counted.
  for (const char32_t c : password + U' ') {
    if (!isSpace(c)) {
      ++run;
      continue;
    }
    if (run >= PasswordStrengthValidator::kMinimumWordLength)
      ++words;
    run = 0;
  }
  return words;
}

// Whether `part` is the whole password, or (when long enough to mean something) inside it.
bool reveals(const std::u32string& password, const std::u32string& part, int minimumMatch)
{
  // A missing name or email reveals nothing. Without this exit an empty password would equal it
  // and get the wrong refusal.
  if (part.empty())
    return false;
  if (password == part)
    return true;
  return static_cast<int>(part.size()) >= minimumMatch &&
         password.find(part) != std::u32string::npos;
}

Result refused(const char* key)
{
  return Result(false, WString::tr(key), 0);
}

} // namespace

// The list is positional: the accessors index it by the numeric value of PasswordStrengthType.
PasswordStrengthValidator::PasswordStrengthValidator() : minimumLength_{Disabled, 11, 20, 8, 7} {}

void PasswordStrengthValidator::setMinimumLength(PasswordStrengthType type, int length)
{
  minimumLength_[static_cast<std::size_t>(type)] = length;
}

int PasswordStrengthValidator::minimumLength(PasswordStrengthType type) const
{
  return minimumLength_[static_cast<std::size_t>(type)];
}

AbstractPasswordService::StrengthValidatorResult
PasswordStrengthValidator::evaluateStrength(const WString& password, const WString& loginName,
                                            const std::string& email) const
{
  const std::u32string text = password.toUTF32();
  const std::u32string folded = lowerAscii(text);
  if (reveals(folded, lowerAscii(loginName.toUTF32()), minimumMatchLength_))
    return refused("Wt.Auth.password-contains-name");

  const std::u32string address = lowerAscii(WString::fromUTF8(email).toUTF32());
  // Without an '@', find gives npos and substr keeps the whole address.
  const std::u32string local = address.substr(0, address.find(U'@'));
  if (reveals(folded, address, minimumMatchLength_) || reveals(folded, local, minimumMatchLength_))
    return refused("Wt.Auth.password-contains-email");

  const int length = static_cast<int>(text.size());
  const int classes = characterClasses(text);
  const bool passPhrase = longWords(text) >= minimumPassPhraseWords_ &&
                          length >= minimumLength(PasswordStrengthType::PassPhrase);
  if (!passPhrase) {
    // Indexed by the class count, 0 to 4. Zero means an empty or all-space password, which shares
    // the minimum of one class.
    static constexpr PasswordStrengthType kTypeByClasses[] = {
        PasswordStrengthType::OneCharClass, PasswordStrengthType::OneCharClass,
        PasswordStrengthType::TwoCharClass, PasswordStrengthType::ThreeCharClass,
        PasswordStrengthType::FourCharClass};
    const int minimum = minimumLength(kTypeByClasses[classes]);
    if (minimum == Disabled)
      return refused("Wt.Auth.password-more-classes");
    if (length < minimum)
      return Result(false, WString::tr("Wt.Auth.password-too-short").arg(classes).arg(minimum), 0);
  }
  // Two classes over 13 code points give 2 + 1 = 3, and four classes over 12 give 5. The lower
  // bound lifts a password made of white space alone from 0 to 1.
  const int strength = std::clamp(classes + (length >= kLongPassword ? 1 : 0), 1, 5);
  return Result(true, WString::tr("Wt.Auth.password-valid"), strength);
}

} // namespace Wt::Auth
