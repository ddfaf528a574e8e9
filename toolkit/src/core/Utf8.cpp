/*
 * Converts between UTF-8 and code points. `next` is the one decoder: `decode`, `isValid` and
 * `sanitize` all loop over it, so they agree on what is invalid. It marks an error by U+FFFD and a
 * step of one byte, which `readInvalid` tells apart from a real U+FFFD in the text.
 */
#include "core/Utf8.h"

namespace Wt::detail::utf8 {

namespace {

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

} // namespace

// `pos` must be less than `text.size()`, as the lead byte is read unchecked. For E2 82 AC the lead
// leaves 2, and adding six bits at a time gives 0x82 and then 0x20AC, the euro sign.
char32_t next(std::string_view text, std::size_t& pos) noexcept
{
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length;
  char32_t value;
  // The smallest value that needs this length; anything below it is an overlong form. C0 80 would
  // give 0, below 0x80, and is rejected.
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return replacementCharacter;
  }
  if (pos + length > text.size()) {
    ++pos;
    return replacementCharacter;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(byte)) {
      // Only the lead byte is consumed, so the byte that broke the sequence is read afresh: C3 41
      // gives U+FFFD and then "A".
      ++pos;
      return replacementCharacter;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return replacementCharacter;
  }
  pos += length;
  return value;
}

void append(std::string& out, char32_t c)
{
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    c = replacementCharacter;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte carries the length mark and the top bits, each later byte six more: U+00E9
    // becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string decode(std::string_view text)
{
  std::u32string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    result += next(text, pos);
  return result;
}

std::string encode(std::u32string_view text)
{
  std::string result;
  result.reserve(text.size());
  for (char32_t c : text)
    append(result, c);
  return result;
}

namespace {

// Whether `next` read an invalid sequence at `start`: U+FFFD from a single byte that is not
// ASCII (a well-formed U+FFFD takes three).
bool readInvalid(std::string_view text, std::size_t start, std::size_t pos, char32_t c) noexcept
{
  return c == replacementCharacter && pos - start == 1 &&
         static_cast<unsigned char>(text[start]) >= 0x80;
}

} // namespace

bool isValid(std::string_view text) noexcept
{
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next(text, pos);
    if (readInvalid(text, start, pos, c))
      return false;
  }
  return true;
}

std::string sanitize(std::string_view text)
{
  std::string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next(text, pos);
    // Each invalid byte grows to the three bytes of U+FFFD, so the result can be longer than the
    // input. Valid sequences are copied byte for byte.
    if (readInvalid(text, start, pos, c))
      append(result, c);
    else
      result.append(text.substr(start, pos - start));
  }
  return result;
}

} // namespace Wt::detail::utf8
