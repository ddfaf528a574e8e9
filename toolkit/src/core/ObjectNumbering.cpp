/*
 * Builds 64-bit object numbers, with a random tag in the upper half and a count in the lower, and
 * spells them as ids. `next` uses the numbering that a `ScopedObjectNumbering` has put in a
 * thread-local pointer, or else a process-wide tag and count.
 */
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

// Digits are produced lowest first and then copied in reverse. `width` pads with zeros: 5 gives
// "000005" at width 6, and 62 gives "10" at width 1. A 64-bit value needs at most 11 digits, so
// the buffer suffices.
void appendDigits(std::string& out, std::uint64_t value, int width)
{
  char buffer[16];
  int length = 0;
  do {
    buffer[length++] = digits[value % base];
    value /= base;
  } while (value != 0 || length < width);
  while (length > 0)
    out += buffer[--length];
}

} // namespace

ObjectNumbering::ObjectNumbering() : tag_(randomTag()) {}

std::string ObjectNumbering::idPrefix() const
{
  std::string prefix = "o";
  appendDigits(prefix, tag_ >> 32, tagDigits);
  return prefix;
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
  std::string id = "o";
  id.reserve(1 + tagDigits + 6);
  appendDigits(id, number >> 32, tagDigits);
  appendDigits(id, number & 0xFFFFFFFFu, 1);
  return id;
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
