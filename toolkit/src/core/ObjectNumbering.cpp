#include "core/ObjectNumbering.h"

#include <Wt/Utils.h>

#include <atomic>
#include <cstring>

namespace Wt::detail {

namespace {

constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr unsigned base = sizeof(digits) - 1;
constexpr int tagDigits = 6; // 62^6 > 2^32

thread_local ObjectNumbering* currentNumbering = nullptr;

std::uint64_t randomTag()
{
  std::uint32_t tag = 0;
  // Zero stays free, so that a number never reads as "no object".
  while (tag == 0) {
    const std::string bytes = Utils::randomBytes(sizeof tag);
    std::memcpy(&tag, bytes.data(), sizeof tag);
  }
  return static_cast<std::uint64_t>(tag) << 32;
}

// Writes `value` in base 62, at least `width` digits, ending just before `end`; returns where
// the digits start. Written backwards into a buffer: ids are made whenever an element is
// written or named in a script, several times for every pushed chat line.
char* writeDigits(char* end, std::uint64_t value, int width)
{
  char* at = end;
  do {
    *--at = digits[value % base];
    value /= base;
  } while (value != 0 || end - at < width);
  return at;
}

} // namespace

ObjectNumbering::ObjectNumbering() : tag_(randomTag()) {}

std::string ObjectNumbering::idPrefix() const
{
  char buffer[1 + tagDigits];
  char* const end = buffer + sizeof buffer;
  char* const start = writeDigits(end, tag_ >> 32, tagDigits) - 1;
  *start = 'o';
  return std::string(start, end);
}

std::uint64_t ObjectNumbering::next()
{
  if (ObjectNumbering* numbering = currentNumbering)
    return numbering->tag_ | numbering->count_++;
  static const std::uint64_t processTag = randomTag();
  // Atomic because threads without a current numbering share it, unlike `count_`.
  static std::atomic<std::uint32_t> processCount{0};
  return processTag | processCount.fetch_add(1, std::memory_order_relaxed);
}

std::string ObjectNumbering::idOf(std::uint64_t number)
{
  // "o", six digits of the tag and up to six of the count: short enough for the string's own
  // buffer, so an id costs no allocation.
  char buffer[1 + tagDigits + 6];
  char* const end = buffer + sizeof buffer;
  char* start = writeDigits(end, number & 0xFFFFFFFFu, 1);
  start = writeDigits(start, number >> 32, tagDigits) - 1;
  *start = 'o';
  return std::string(start, end);
}

ScopedObjectNumbering::ScopedObjectNumbering(ObjectNumbering* numbering) noexcept
    : previous_(currentNumbering)
{
  currentNumbering = numbering;
}

ScopedObjectNumbering::~ScopedObjectNumbering()
{
  // Scopes on one thread must end in the reverse order of their creation.
  currentNumbering = previous_;
}

} // namespace Wt::detail
