#pragma once

// UTF-8 decoding and encoding shared by the core's text functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace Wt::detail::utf8 {

inline constexpr char32_t replacementCharacter = 0xFFFD;

/// Decodes the code point at `pos` and advances `pos` past it. An invalid or truncated sequence
/// (overlong forms, surrogates, values above U+10FFFF included) reads as U+FFFD and advances by
/// one byte.
char32_t next(std::string_view text, std::size_t& pos) noexcept;

/// Appends the UTF-8 form of `codePoint` (U+FFFD for values that are not code points).
void append(std::string& out, char32_t codePoint);

std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);

/// Whether `text` is well-formed UTF-8 throughout (as `next` reads it: no overlong forms,
/// surrogates, values above U+10FFFF or sequences cut short).
bool isValid(std::string_view text) noexcept;

/// `text` with every invalid sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

} // namespace Wt::detail::utf8
