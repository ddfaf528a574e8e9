/*
 * Encodes and decodes text and bytes for HTML, URLs, base64 and hexadecimal, and wraps OpenSSL for
 * digests and random data. The decoders do not throw on malformed input: `urlDecode` keeps a bad
 * escape, while `base64Decode` and `hexDecode` stop there and return what they have so far.
 * Failures of OpenSSL do throw `std::runtime_error`, so a caller never receives a partial digest
 * or weak random bytes.
 */
#include <Wt/Utils.h>

#include "core/Escaping.h"
#include "core/PercentDecoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>

namespace Wt::Utils {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr char upperHexDigits[] = "0123456789ABCDEF";
constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding character "=" gives -1 as well, which is how `base64Decode` stops at it.
int base64Value(char c)
{
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Returns the raw bytes, 20 for SHA-1 and 32 for SHA-256, not text; `hexEncode` makes them
// readable.
std::string digest(const EVP_MD* algorithm, const std::string& data)
{
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, algorithm, nullptr) != 1)
    throw std::runtime_error("OpenSSL could not compute a digest");
  return std::string(reinterpret_cast<const char*>(out), length);
}

} // namespace

std::string htmlEncode(const std::string& text, WFlags<HtmlEncodingFlag> flags)
{
  const bool newLines = flags.test(HtmlEncodingFlag::EncodeNewLines);
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  // The callback returns true when it has written a replacement itself, and false to leave the
  // character to `appendXmlText`.
  detail::appendXmlText(result, text, [newLines](char c, std::string& out) {
    switch (c) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    case '\'': out += "&#39;"; return true;
    case '\n':
      if (!newLines)
        return false;
      out += "<br/>";
      return true;
    default: return false;
    }
  });
  return result;
}

std::string xmlCharacters(const std::string& text) { return detail::xmlCharacters(text); }

WString htmlEncode(const WString& text, WFlags<HtmlEncodingFlag> flags)
{
  return WString(htmlEncode(text.toUTF8(), flags));
}

std::string urlEncode(const std::string& text, const std::string& allowed)
{
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // The unsigned value keeps the table indexes between 0 and 15; a negative `char` would give a
    // negative index. Byte 0xC3 becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                            c == '~' || allowed.find(c) != std::string::npos;
    if (unreserved) {
      result += c;
    } else {
      result += '%';
      result += upperHexDigits[byte >> 4];
      result += upperHexDigits[byte & 0xF];
    }
  }
  return result;
}

// Reads "+" as a blank. `urlEncode` writes a blank as "%20" and a plus as "%2B" unless `allowed`
// names them, so its default output survives the round trip.
std::string urlDecode(const std::string& text) { return detail::percentDecode(text, true); }

std::string base64Encode(const std::string& data, bool crlf)
{
  std::string result;
  result.reserve((data.size() + 2) / 3 * 4 + data.size() / 38);
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = data.size() - i < 3 ? data.size() - i : 3;
    // Three bytes form a group of 24 bits, written as four characters of six bits. "Ma" gives
    // 0x4D6100, whose first three parts are 19, 22 and 4; with one "=" for the missing byte the
    // result is "TWE=".
    std::uint32_t group = static_cast<unsigned char>(data[i]) << 16;
    if (n > 1)
      group |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (n > 2)
      group |= static_cast<unsigned char>(data[i + 2]);
    // The break is written before the next group rather than after a full line, so the result
    // never ends in a line break. A line of 76 characters holds 57 bytes.
    if (crlf && lineLength == 76) {
      result += "\r\n";
      lineLength = 0;
    }
    result += base64Alphabet[(group >> 18) & 0x3F];
    result += base64Alphabet[(group >> 12) & 0x3F];
    result += n > 1 ? base64Alphabet[(group >> 6) & 0x3F] : '=';
    result += n > 2 ? base64Alphabet[group & 0x3F] : '=';
    lineLength += 4;
  }
  return result;
}

std::string base64Decode(const std::string& text)
{
  std::string result;
  result.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      continue;
    const int value = base64Value(c);
    if (value < 0)
      break;
    // Old bits may run off the top of `group`; only the lowest `bits` still count. For "TWE=" the
    // 18 bits give two bytes, and the two bits left over are dropped.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      result += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return result;
}

std::string hexEncode(const std::string& data)
{
  std::string result;
  result.reserve(data.size() * 2);
  for (char c : data) {
    const auto byte = static_cast<unsigned char>(c);
    result += hexDigits[byte >> 4];
    result += hexDigits[byte & 0xF];
  }
  return result;
}

// Reads whole pairs: a single last digit is ignored, so "4A6" gives "J".
std::string hexDecode(const std::string& text)
{
  std::string result;
  result.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = detail::hexDigitValue(text[i]);
    const int low = detail::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0)
      break;
    result += static_cast<char>(high * 16 + low);
  }
  return result;
}

std::string sha1(const std::string& data) { return digest(EVP_sha1(), data); }

std::string sha256(const std::string& data) { return digest(EVP_sha256(), data); }

std::string randomBytes(std::size_t count)
{
  std::string result(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(result.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("the secure random generator (OpenSSL RAND_bytes) failed");
  return result;
}

std::string randomId(std::size_t length)
{
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // `sizeof` counts the terminating zero of the literal, hence the minus one.
  constexpr unsigned size = sizeof alphabet - 1;  // 62
  // Bytes at or above 248 (= 4 * 62) are dropped, so every character is equally likely.
  constexpr unsigned limit = 256 - 256 % size;
  std::string result;
  result.reserve(length);
  while (result.size() < length)
    for (char c : randomBytes(length - result.size() + 8)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < limit && result.size() < length)
        result += alphabet[byte % size];
    }
  return result;
}

} // namespace Wt::Utils
