#include "app/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace Wt::detail {

void JsonWriter::separate()
{
  if (!first_)
    out_ += ',';
  first_ = false;
}

void JsonWriter::open(char bracket)
{
  separate();
  out_ += bracket;
  first_ = true;
}

void JsonWriter::close(char bracket)
{
  out_ += bracket;
  first_ = false;
}

void JsonWriter::key(std::string_view name)
{
  separate();
  appendString(out_, name);
  out_ += ':';
  first_ = true;
}

void JsonWriter::value(std::string_view text)
{
  separate();
  appendString(out_, text);
}

void JsonWriter::value(long long number)
{
  separate();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out_.append(digits, end);
}

void JsonWriter::value(bool flag)
{
  separate();
  out_ += flag ? "true" : "false";
}

void JsonWriter::undo(Mark mark)
{
  out_.resize(mark.size);
  first_ = mark.first;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool escaped(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether one of the eight bytes of `word` is below `limit` (at most 0x80).
bool hasByteBelow(std::uint64_t word, unsigned limit)
{
  return ((word - kOnes * limit) & ~word & kHighBits) != 0;
}

// Whether one of the eight bytes of `word` must be escaped: a control character, '"' or '\\'.
bool hasEscaped(std::uint64_t word)
{
  return hasByteBelow(word, 0x20) || hasByteBelow(word ^ (kOnes * '"'), 1) ||
         hasByteBelow(word ^ (kOnes * '\\'), 1);
}

void appendEscape(std::string& out, unsigned char c)
{
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
  case '"': out += "\\\""; break;
  case '\\': out += "\\\\"; break;
  case '\b': out += "\\b"; break;
  case '\t': out += "\\t"; break;
  case '\n': out += "\\n"; break;
  case '\f': out += "\\f"; break;
  case '\r': out += "\\r"; break;
  default:
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0xF];
  }
}

} // namespace

void JsonWriter::appendString(std::string& out, std::string_view text)
{
  out += '"';
  // Eight bytes at a time until one needs an escape, and runs without one appended whole:
  // most of an update's text is markup and script with nothing to escape but a few quotes.
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < size) {
    if (size - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      if (!hasEscaped(word)) {
        at += 8;
        continue;
      }
    }
    const std::size_t stop = std::min(size, at + 8);
    while (at < stop && !escaped(static_cast<unsigned char>(data[at])))
      ++at;
    if (at == stop)
      continue;
    out.append(data + run, at - run);
    appendEscape(out, static_cast<unsigned char>(data[at]));
    run = ++at;
  }
  out.append(data + run, size - run);
  out += '"';
}

} // namespace Wt::detail
