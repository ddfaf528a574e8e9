/*
 * Turns a header with a single byte range into an offset and a length within a body of the given
 * size; other forms give nullopt, and a start at or past the end gives length 0.
 */
#include "http/ByteRange.h"

#include <charconv>

namespace Wt::detail {

namespace {

std::optional<std::size_t> number(std::string_view text)
{
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

std::optional<ByteRange> ByteRange::parse(std::string_view header, std::size_t size)
{
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit)
    return std::nullopt;
  const std::string_view spec = header.substr(kUnit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos)
    return std::nullopt;
  const std::string_view firstText = spec.substr(0, dash);
  const std::string_view lastText = spec.substr(dash + 1);

  if (firstText.empty()) {
    const auto suffix = number(lastText);
    if (!suffix)
      return std::nullopt;
    // "bytes=-500" of 2000 bytes gives offset 1500 and length 500; a suffix longer than the body
    // means all of it.
    const std::size_t length = std::min(*suffix, size);
    return ByteRange{size - length, length};
  }
  const auto first = number(firstText);
  const auto last = number(lastText);
  if (!first || (!lastText.empty() && (!last || *last < *first)))
    return std::nullopt;
  // Checked before size - 1 is computed, which would wrap around for an empty body.
  if (*first >= size)
    return ByteRange{0, 0};
  // The last position is inclusive: "bytes=100-199" gives offset 100 and length 100.
  const std::size_t end = lastText.empty() ? size - 1 : std::min(*last, size - 1);
  return ByteRange{*first, end - *first + 1};
}

} // namespace Wt::detail
