#pragma once

#include <Wt/WFlags.h>
#include <Wt/WString.h>

#include <cstddef>
#include <string>

/// Text and byte helpers. All functions are thread-safe; those that decode report malformed
/// input as documented per function.
namespace Wt::Utils {

enum class HtmlEncodingFlag {
  /// Also turns every "\n" into "<br/>".
  EncodeNewLines = 0x1
};
W_DECLARE_OPERATORS_FOR_FLAGS(HtmlEncodingFlag)

/// Escapes `&`, `<`, `>`, `"` and `'` as `&amp;` `&lt;` `&gt;` `&quot;` `&#39;`, so the text
/// can stand in element content and in attribute values of HTML and XML alike; like
/// `xmlCharacters`, it drops the characters XML 1.0 forbids and replaces invalid UTF-8.
std::string htmlEncode(const std::string& text, WFlags<HtmlEncodingFlag> flags = None);
WString htmlEncode(const WString& text, WFlags<HtmlEncodingFlag> flags = None);

/// `text` without the characters XML 1.0 forbids (control characters other than tab, line
/// feed and carriage return, U+FFFE, U+FFFF), an invalid UTF-8 sequence replaced by U+FFFD:
/// for text written into an XML document unescaped, such as a CDATA section.
std::string xmlCharacters(const std::string& text);

/// Percent-encodes every byte except ASCII letters, digits, `-_.~` and the characters of
/// `allowed`.
std::string urlEncode(const std::string& text, const std::string& allowed = std::string());
/// Decodes `%XX` escapes and `+` (as a space). A `%` not followed by two hex digits is kept.
std::string urlDecode(const std::string& text);

/// Base64 (RFC 4648, with padding). With `crlf`, lines are broken after 76 characters by
/// "\r\n" (MIME style); without, the result is one line.
std::string base64Encode(const std::string& data, bool crlf = true);
/// Decodes base64, ignoring white space; stops at the first character that is not base64.
std::string base64Decode(const std::string& text);

/// Lower-case hexadecimal of every byte, and back (`hexDecode` ignores a trailing odd digit
/// and stops at the first non-hex character).
std::string hexEncode(const std::string& data);
std::string hexDecode(const std::string& text);

/// Digests, as raw bytes (20 and 32 bytes).
std::string sha1(const std::string& data);
std::string sha256(const std::string& data);

/// `count` bytes from the cryptographically secure generator of OpenSSL. Throws
/// `std::runtime_error` when the generator fails.
std::string randomBytes(std::size_t count);
/// A random identifier of `length` characters from [A-Za-z0-9] (about 5.95 bits each), from
/// the secure generator; e.g. 22 characters give more than 128 bits. Throws like `randomBytes`.
std::string randomId(std::size_t length = 22);

} // namespace Wt::Utils
