#pragma once

// The few OpenSSL primitives the authentication module is built on, as plain string functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace Wt::Auth::detail {

/// `count` bytes from OpenSSL's cryptographically secure generator. Throws std::runtime_error
/// when the generator cannot deliver (it is not seeded), never returns weaker bytes.
std::string randomBytes(std::size_t count);

/// `bytes` random bytes as URL-safe base64 without padding: fit for cookies and URLs.
std::string randomToken(std::size_t bytes);

/// Raw digests.
std::string sha1(std::string_view data);
std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);

/// Standard base64 with padding.
std::string base64Encode(std::string_view data);

/// True when `a` and `b` are equal, in a time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace Wt::Auth::detail
