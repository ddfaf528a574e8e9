#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <locale>
#include <memory>
#include <string>
#include <string_view>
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
/// An immutable value: copies share one block (the text or key in the same allocation as an
/// atomic reference count, and the arguments), so copying is a reference-count increment and
/// the empty literal allocates nothing. Every change (`arg`, `+=`, assignment) gives this
/// object a block of its own when the current one is shared; other copies never see it.
///
/// Thread safety: any number of threads may at once read and copy the same object as long as
/// none changes it, and distinct objects may be used, changed and destroyed on any threads at
/// once, copies that share a block included. An object being changed (assigned to, moved
/// from, `arg`, `+=`) must not be used by another thread at the same time.
///
/// Reading a localized string throws what its bundle lookup throws (`std::runtime_error` for a
/// malformed bundle file); nothing else throws except on memory exhaustion. Text that is not
/// valid UTF-8 is kept as bytes and read as U+FFFD where it has to be decoded.
class WString {
public:
  /// The empty literal.
  constexpr WString() noexcept = default;
  WString(const WString& other) noexcept;
  /// Leaves `other` the empty literal.
  WString(WString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  WString& operator=(const WString& other) noexcept;
  /// Leaves `other` the empty literal.
  WString& operator=(WString&& other) noexcept;
  ~WString()
  {
    if (block_)
      release(block_);
  }
  /// A literal from UTF-8 text. A null pointer gives the empty string.
  WString(const char* utf8);
  WString(const std::string& utf8);
  WString(std::string&& utf8);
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
  bool literal() const noexcept;
  bool isLiteral() const noexcept { return literal(); }
  /// The key of a localized string; empty for a literal. A copy: the block keeps no
  /// `std::string` to refer to.
  std::string key() const;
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
  friend bool operator==(const WString& a, const WString& b);
  friend bool operator<(const WString& a, const WString& b);
  friend bool operator!=(const WString& a, const WString& b) { return !(a == b); }
  friend bool operator>(const WString& a, const WString& b) { return b < a; }
  friend bool operator<=(const WString& a, const WString& b) { return !(b < a); }
  friend bool operator>=(const WString& a, const WString& b) { return !(a < b); }

  /// The empty literal.
  static const WString Empty;

private:
  struct Block;  // defined in WString.cpp
  // Null for the empty literal.
  Block* block_ = nullptr;

  // A block holding `first` followed by `second` (a literal's text or a key), without
  // arguments.
  static Block* allocate(bool literal, std::string_view first, std::string_view second = {});
  // A literal's block for `first` followed by `second`; null when both are empty.
  static Block* literalBlock(std::string_view first, std::string_view second = {});
  static void release(Block* block) noexcept;
  // A literal's text or a localized string's key.
  std::string_view stored() const noexcept;
  // Whether the text is the stored bytes as they stand: a literal without arguments.
  bool plain() const noexcept;
  std::string unsubstituted() const;
  WString& append(std::string_view utf8);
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
