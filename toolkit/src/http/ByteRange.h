#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace Wt::detail {

/// One part of a body, as asked for by a `Range` header (audio and video players ask for them).
struct ByteRange {
  std::size_t offset = 0;
  /// 0 when the range cannot be satisfied (it starts past the end): answer 416.
  std::size_t length = 0;

  /// Reads `bytes=first-last`, `bytes=first-` or `bytes=-suffix` for a body of `size` bytes.
  /// Nothing when the header is to be ignored (malformed, another unit, several ranges), so
  /// that the whole body is sent.
  static std::optional<ByteRange> parse(std::string_view header, std::size_t size);
};

} // namespace Wt::detail
