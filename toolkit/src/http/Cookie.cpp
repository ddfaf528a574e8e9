/*
 * Turns a cookie's stored fields into the text of a Set-Cookie header. The constructor stores name
 * and value unchecked; headerValue checks them together with path and domain before it builds
 * anything, and throws std::invalid_argument if one does not fit. Optional attributes are appended
 * only when set.
 */
#include <Wt/Http/Cookie.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace Wt::Http {

namespace {

// RFC 6265 token and cookie-octet sets: nothing that could end the value or start an attribute.
bool isTokenChar(unsigned char c)
{
  static const std::string_view separators = "()<>@,;:\\\"/[]?={} \t";
  return c > 0x20 && c < 0x7f && separators.find(static_cast<char>(c)) == std::string_view::npos;
}

bool isValueChar(unsigned char c)
{
  // The gaps between the ranges leave out the double quote, comma, semicolon and backslash; space
  // and bytes from 0x7f up fail too.
  return c == 0x21 || (c >= 0x23 && c <= 0x2b) || (c >= 0x2d && c <= 0x3a) ||
         (c >= 0x3c && c <= 0x5b) || (c >= 0x5d && c <= 0x7e);
}

bool isAttributeText(const std::string& text)
{
  // Reading as unsigned char lets UTF-8 bytes pass; as negative chars they would count as below
  // 0x20.
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7f || c == ';')
      return false;
  return true;
}

} // namespace

Cookie::Cookie(std::string name, std::string value)
    : name_(std::move(name)), value_(std::move(value))
{
}

void Cookie::setMaxAge(std::chrono::seconds maxAge)
{
  maxAge_ = maxAge.count();
  // A flag of its own, because zero is a meaningful age: it expires the cookie at once.
  hasMaxAge_ = true;
}

std::string Cookie::headerValue(bool overTls) const
{
  if (name_.empty() ||
      !std::all_of(name_.begin(), name_.end(), [](unsigned char c) { return isTokenChar(c); }))
    throw std::invalid_argument("cookie name \"" + name_ +
                                "\" holds characters a cookie name cannot carry");
  if (!std::all_of(value_.begin(), value_.end(), [](unsigned char c) { return isValueChar(c); }))
    throw std::invalid_argument("the value of cookie " + name_ +
                                " holds characters a cookie cannot carry");
  if (!isAttributeText(path_) || !isAttributeText(domain_))
    throw std::invalid_argument("the path or domain of cookie " + name_ +
                                " holds ';' or control characters");

  std::string header = name_ + "=" + value_;
  if (hasMaxAge_)
    header += "; Max-Age=" + std::to_string(maxAge_ < 0 ? 0 : maxAge_);
  if (!path_.empty())
    header += "; Path=" + path_;
  if (!domain_.empty())
    header += "; Domain=" + domain_;
  if (httpOnly_)
    header += "; HttpOnly";
  // Browsers reject SameSite=None without Secure, so None forces it even on a plain connection.
  if (secure_ || overTls || sameSite_ == SameSite::None)
    header += "; Secure";
  switch (sameSite_) {
  case SameSite::None:
    header += "; SameSite=None";
    break;
  case SameSite::Lax:
    header += "; SameSite=Lax";
    break;
  case SameSite::Strict:
    header += "; SameSite=Strict";
    break;
  }
  return header;
}

} // namespace Wt::Http
