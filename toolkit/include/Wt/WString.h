#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace Wt {

/// A text shown to users: either a literal (UTF-8) or a localized string (`tr(key)`), each with
/// optional arguments that replace the placeholders `{1}`, `{2}`, ... of the text.
///
/// A localized string keeps its key and is resolved every time its text is asked for
/// (`toUTF8()` and everything built on it), through the localization context of the calling
/// thread: while a session's code runs, that is the session's application bundle in its
/// locale, then the toolkit's own bundle; with no context, the toolkit's own bundle in the
/// default locale (English). A key found nowhere reads `??key??`. A widget that shows a
/// localized string therefore shows it in the new language after a locale change.
///
/// A value type, cheap to move. Not synchronised: a `WString` object is used by one thread at
/// a time (distinct objects may be used from any threads). Reading a localized string throws
/// what its bundle lookup throws (`std::runtime_error` for a malformed bundle file); nothing
/// else throws except on memory exhaustion. Text that is not valid UTF-8 is kept as bytes and
/// read as U+FFFD where it has to be decoded.
class WString {
public:
  /// The empty literal.
  WString() = default;
  WString(const WString& other);
  WString(WString&& other) noexcept = default;
  WString& operator=(const WString& other);
  WString& operator=(WString&& other) noexcept = default;
  ~WString() = default;
  /// A literal from UTF-8 text. A null pointer gives the empty string.
  WString(const char* utf8);
  WString(const std::string& utf8);
  WString(std::string&& utf8) noexcept;
  /// A literal from wide text (UTF-32 code points).
  WString(const wchar_t* value);
  WString(const std::wstring& value);

  /// A literal from UTF-8 text. With `checkValid`, every invalid byte sequence is replaced by
  /// U+FFFD, so the result is valid UTF-8 whatever came in.
  static WString fromUTF8(const std::string& utf8, bool checkValid = false);
  static WString fromUTF8(const char* utf8, bool checkValid = false);
  static WString fromUTF8(std::string&& utf8, bool checkValid = false);

  /// A localized string for `key` (see the class description). The key is not looked up here.
  static WString tr(const std::string& key);
  static WString tr(const char* key);

  /// The text in UTF-8: a literal's text, or the localized text for the current context, with
  /// the arguments substituted.
  std::string toUTF8() const;
  /// The text as UTF-32 code points.
  std::u32string toUTF32() const;
  /// The text as wide characters (UTF-32 code points on this platform).
  std::wstring value() const;
  /// The text with one byte per character, narrowed by the `ctype` facet of `locale`;
  /// characters the locale cannot represent become '?'. With the classic or default locale
  /// every character outside ASCII becomes '?'.
  std::string narrow(const std::locale& locale) const;
  /// `narrow(std::locale())`.
  std::string narrow() const;

  /// Whether the text is empty (a localized string is resolved to tell).
  bool empty() const;

  /// Whether this is a literal (not a `tr()` string).
  bool literal() const noexcept { return literal_; }
  bool isLiteral() const noexcept { return literal_; }
  /// The key of a localized string; empty for a literal.
  const std::string& key() const;
  /// The arguments given with `arg`, in order.
  const std::vector<WString>& args() const noexcept;
  /// Whether the text can change when the locale does (a localized string, or a literal with a
  /// localized argument): widgets re-render such texts on `refresh()`.
  bool refresh() const;

  /// Adds the next argument: the first replaces `{1}`, the second `{2}`, and so on. Arguments
  /// are substituted in one pass when the text is read, so an argument that itself contains
  /// `{2}` stays as it is. A localized argument is resolved with the string. Placeholders
  /// without an argument stay as they are.
  WString& arg(const WString& value);
  WString& arg(const std::string& utf8);
  WString& arg(const char* utf8);
  WString& arg(int value);
  WString& arg(unsigned value);
  WString& arg(long value);
  WString& arg(unsigned long value);
  WString& arg(long long value);
  WString& arg(unsigned long long value);
  /// Written in the shortest form that reads back as the same double ("1.5", "2", "1e+20").
  WString& arg(double value);

  /// The text as a JavaScript string literal, delimiters included (`delimiter` is ' or ").
  /// Backslashes, both quote characters, control characters, `<` and `>` (so that `</script>`
  /// and `<!--` cannot end or alter a script element), U+2028 and U+2029 are escaped; bytes
  /// that are not valid UTF-8 become U+FFFD.
  std::string jsStringLiteral(char delimiter = '\'') const;

  /// Appends text; the result is a literal holding the current text of both.
  WString& operator+=(const WString& other);
  WString& operator+=(const std::string& utf8);
  WString& operator+=(const char* utf8);

  /// Comparisons of the current texts by their UTF-8 bytes (so `<` orders by code point).
  friend bool operator==(const WString& a, const WString& b) { return a.toUTF8() == b.toUTF8(); }
  friend bool operator<(const WString& a, const WString& b) { return a.toUTF8() < b.toUTF8(); }
  friend bool operator!=(const WString& a, const WString& b) { return !(a == b); }
  friend bool operator>(const WString& a, const WString& b) { return b < a; }
  friend bool operator<=(const WString& a, const WString& b) { return !(b < a); }
  friend bool operator>=(const WString& a, const WString& b) { return !(a < b); }

  /// The empty literal.
  static const WString Empty;

private:
  std::string text_;  // a literal's UTF-8 text, or a localized string's key
  // Null without arguments, so that the many texts without any stay small.
  std::unique_ptr<std::vector<WString>> args_;
  bool literal_ = true;

  std::string unsubstituted() const;
};

WString operator+(const WString& a, const WString& b);
WString operator+(const WString& a, const std::string& utf8);
WString operator+(const WString& a, const char* utf8);
WString operator+(const std::string& utf8, const WString& b);
WString operator+(const char* utf8, const WString& b);

/// Writes `toUTF8()`.
std::ostream& operator<<(std::ostream& out, const WString& text);

/// `WString::fromUTF8(utf8)`.
WString utf8(const char* utf8);
WString utf8(const std::string& utf8);

} // namespace Wt

/// Hashes the current text (consistent with `operator==`).
template <> struct std::hash<Wt::WString> {
  std::size_t operator()(const Wt::WString& text) const
  {
    return std::hash<std::string>()(text.toUTF8());
  }
};
