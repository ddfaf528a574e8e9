#include <Wt/WString.h>

#include "core/Localization.h"
#include "core/Utf8.h"

#include <charconv>
#include <cstdio>
#include <ostream>

namespace Wt {

namespace {

std::string fromWide(std::wstring_view value)
{
  std::string result;
  result.reserve(value.size());
  for (wchar_t c : value)
    detail::utf8::append(result, static_cast<char32_t>(c));
  return result;
}

template <class Number> std::string decimal(Number value)
{
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

void appendHexEscape(std::string& out, const char* prefix, unsigned value, int digits)
{
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  out += prefix;
  out += buffer;
}

} // namespace

const WString WString::Empty;

WString::WString(const WString& other)
    : text_(other.text_),
      args_(other.args_ ? std::make_unique<std::vector<WString>>(*other.args_) : nullptr),
      literal_(other.literal_)
{
}

WString& WString::operator=(const WString& other)
{
  if (this != &other)
    *this = WString(other);
  return *this;
}

const std::vector<WString>& WString::args() const noexcept
{
  static const std::vector<WString> none;
  return args_ ? *args_ : none;
}

WString::WString(const char* utf8) : text_(utf8 ? utf8 : "") {}

WString::WString(const std::string& utf8) : text_(utf8) {}

WString::WString(std::string&& utf8) noexcept : text_(std::move(utf8)) {}

WString::WString(const wchar_t* value) : text_(value ? fromWide(value) : std::string()) {}

WString::WString(const std::wstring& value) : text_(fromWide(value)) {}

WString WString::fromUTF8(const std::string& utf8, bool checkValid)
{
  return WString(checkValid ? detail::utf8::sanitize(utf8) : utf8);
}

WString WString::fromUTF8(const char* utf8, bool checkValid)
{
  return fromUTF8(std::string(utf8 ? utf8 : ""), checkValid);
}

WString WString::fromUTF8(std::string&& utf8, bool checkValid)
{
  return WString(checkValid ? detail::utf8::sanitize(utf8) : std::move(utf8));
}

WString WString::tr(const std::string& key)
{
  WString result;
  result.text_ = key;
  result.literal_ = false;
  return result;
}

WString WString::tr(const char* key) { return tr(std::string(key ? key : "")); }

std::string WString::unsubstituted() const
{
  return literal_ ? text_ : detail::resolveMessage(text_);
}

std::string WString::toUTF8() const
{
  std::string text = unsubstituted();
  if (!args_ || args_->empty())
    return text;
  const std::vector<WString>& args = *args_;

  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string::npos)
      break;
    std::size_t close = open + 1;
    while (close < text.size() && text[close] >= '0' && text[close] <= '9')
      ++close;
    std::size_t index = 0;
    const bool placeholder =
        close > open + 1 && close < text.size() && text[close] == '}' &&
        std::from_chars(text.data() + open + 1, text.data() + close, index).ec == std::errc() &&
        index >= 1 && index <= args.size();
    result.append(text, pos, open - pos);
    if (placeholder) {
      result += args[index - 1].toUTF8();
      pos = close + 1;
    } else {
      result += '{';
      pos = open + 1;
    }
  }
  result.append(text, pos, std::string::npos);
  return result;
}

std::u32string WString::toUTF32() const { return detail::utf8::decode(toUTF8()); }

std::wstring WString::value() const
{
  const std::u32string text = toUTF32();
  return std::wstring(text.begin(), text.end());
}

std::string WString::narrow(const std::locale& locale) const
{
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
  const std::u32string text = toUTF32();
  std::string result;
  result.reserve(text.size());
  for (char32_t c : text)
    result += ctype.narrow(static_cast<wchar_t>(c), '?');
  return result;
}

std::string WString::narrow() const { return narrow(std::locale()); }

bool WString::empty() const { return literal_ && !args_ ? text_.empty() : toUTF8().empty(); }

const std::string& WString::key() const { return literal_ ? Empty.text_ : text_; }

bool WString::refresh() const
{
  if (!literal_)
    return true;
  for (const WString& argument : args())
    if (argument.refresh())
      return true;
  return false;
}

WString& WString::arg(const WString& value)
{
  if (!args_)
    args_ = std::make_unique<std::vector<WString>>();
  args_->push_back(value);
  return *this;
}

WString& WString::arg(const std::string& utf8) { return arg(WString(utf8)); }
WString& WString::arg(const char* utf8) { return arg(WString(utf8)); }
WString& WString::arg(int value) { return arg(WString(decimal(value))); }
WString& WString::arg(unsigned value) { return arg(WString(decimal(value))); }
WString& WString::arg(long value) { return arg(WString(decimal(value))); }
WString& WString::arg(unsigned long value) { return arg(WString(decimal(value))); }
WString& WString::arg(long long value) { return arg(WString(decimal(value))); }
WString& WString::arg(unsigned long long value) { return arg(WString(decimal(value))); }
WString& WString::arg(double value) { return arg(WString(decimal(value))); }

std::string WString::jsStringLiteral(char delimiter) const
{
  const std::string text = toUTF8();
  std::string result;
  result.reserve(text.size() + 2);
  result += delimiter;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = detail::utf8::next(text, pos);
    switch (c) {
    case '\\': result += "\\\\"; break;
    case '\'': result += "\\'"; break;
    case '"': result += "\\\""; break;
    case '\n': result += "\\n"; break;
    case '\r': result += "\\r"; break;
    case '\t': result += "\\t"; break;
    case '<': result += "\\x3C"; break;
    case '>': result += "\\x3E"; break;
    case 0x2028:
    case 0x2029: appendHexEscape(result, "\\u", static_cast<unsigned>(c), 4); break;
    default:
      if (c < 0x20 || c == 0x7F)
        appendHexEscape(result, "\\x", static_cast<unsigned>(c), 2);
      else
        detail::utf8::append(result, c);  // invalid bytes leave as U+FFFD
    }
  }
  result += delimiter;
  return result;
}

WString& WString::operator+=(const WString& other) { return *this += other.toUTF8(); }

WString& WString::operator+=(const std::string& utf8)
{
  if (!literal_ || args_) {
    text_ = toUTF8();
    literal_ = true;
    args_.reset();
  }
  text_ += utf8;
  return *this;
}

WString& WString::operator+=(const char* utf8) { return *this += std::string(utf8 ? utf8 : ""); }

WString operator+(const WString& a, const WString& b)
{
  WString result(a);
  return result += b;
}

WString operator+(const WString& a, const std::string& utf8)
{
  WString result(a);
  return result += utf8;
}

WString operator+(const WString& a, const char* utf8)
{
  WString result(a);
  return result += utf8;
}

WString operator+(const std::string& utf8, const WString& b) { return WString(utf8) += b; }

WString operator+(const char* utf8, const WString& b) { return WString(utf8) += b; }

std::ostream& operator<<(std::ostream& out, const WString& text) { return out << text.toUTF8(); }

WString utf8(const char* utf8) { return WString::fromUTF8(utf8); }

WString utf8(const std::string& utf8) { return WString::fromUTF8(utf8); }

} // namespace Wt
