/*
 * Implements a string that is either literal UTF-8 or a message key, each with optional arguments.
 * Copies share one counted Block, and a null block_ stands for the empty literal. Keys are
 * resolved and placeholders filled each time toUTF8 runs, not when the string is built. Appending
 * flattens a string to literal text, while arg keeps its key and arguments. Comparison and the
 * test for emptiness read the stored bytes directly when there is nothing to resolve.
 */
#include <Wt/WString.h>

#include "core/Localization.h"
#include "core/Utf8.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <new>
#include <ostream>
#include <utility>

namespace Wt {

namespace {

// Takes each wchar_t as a whole code point, which fits platforms where it is 32 bits wide.
std::string fromWide(std::wstring_view value)
{
  std::string result;
  result.reserve(value.size());
  for (wchar_t c : value)
    detail::utf8::append(result, static_cast<char32_t>(c));
  return result;
}

// to_chars ignores the locale and writes a double in the shortest form that reads back the same,
// such as 0.1. The longest result, for a double, takes 24 characters, so the buffer suffices. No
// terminator is written, hence the end pointer.
template <class Number> std::string decimal(Number value)
{
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

void appendHexEscape(std::string& out, const char* prefix, unsigned value, int digits)
{
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  out += prefix;
  out += buffer;
}

} // namespace

// One allocation per distinct text: this header, then the stored bytes. Never changed once a
// second string shares it.
struct WString::Block {
  // Starts at one, the reference of the string that receives the new block.
  std::atomic<std::size_t> references{1};
  std::uint64_t size : 63;
  std::uint64_t localized : 1;
  // Null without arguments, so that the many texts without any stay small.
  std::unique_ptr<std::vector<WString>> args;

  // The text begins right behind the header in the same allocation and has no terminating zero, so
  // it must be read together with size.
  char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
};

const WString WString::Empty;

// Takes two parts so that append can join them with a single allocation and no temporary string.
WString::Block* WString::allocate(bool literal, std::string_view first, std::string_view second)
{
  Block* block = new (::operator new(sizeof(Block) + first.size() + second.size())) Block;
  block->size = first.size() + second.size();
  block->localized = !literal;
  // Empty views may hold a null pointer, which memcpy must not be given.
  if (!first.empty())
    std::memcpy(block->bytes(), first.data(), first.size());
  if (!second.empty())
    std::memcpy(block->bytes() + first.size(), second.data(), second.size());
  return block;
}

// Keeps the rule that an empty literal owns no block. Keys do not come through here.
WString::Block* WString::literalBlock(std::string_view first, std::string_view second)
{
  return first.empty() && second.empty() ? nullptr : allocate(true, first, second);
}

void WString::release(Block* block) noexcept
{
  // The last owner must see the other owners' writes before it destroys the block, which the
  // acquire and release order ensures.
  if (block->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  // Mirrors allocate, which got raw memory larger than a Block and constructed the header in it; a
  // plain delete would not match.
  block->~Block();
  ::operator delete(block);
}

WString::WString(const WString& other) noexcept : block_(other.block_)
{
  // Relaxed order is enough, because the source string holds a reference throughout.
  if (block_)
    block_->references.fetch_add(1, std::memory_order_relaxed);
}

WString& WString::operator=(const WString& other) noexcept
{
  // The new reference is taken before the old block is given up, so assigning a string to itself
  // works.
  WString copy(other);
  std::swap(block_, copy.block_);
  return *this;
}

WString& WString::operator=(WString&& other) noexcept
{
  WString taken(std::move(other));
  std::swap(block_, taken.block_);
  return *this;
}

std::string_view WString::stored() const noexcept
{
  return block_ ? std::string_view(block_->bytes(), block_->size) : std::string_view();
}

bool WString::literal() const noexcept { return !block_ || !block_->localized; }

// When true, the stored bytes are the final text and need neither lookup nor substitution.
bool WString::plain() const noexcept { return !block_ || (!block_->localized && !block_->args); }

const std::vector<WString>& WString::args() const noexcept
{
  static const std::vector<WString> none;
  return block_ && block_->args ? *block_->args : none;
}

WString::WString(const char* utf8) : block_(literalBlock(utf8 ? utf8 : "")) {}

WString::WString(const std::string& utf8) : block_(literalBlock(utf8)) {}

// The bytes must lie inside a Block, so even a temporary string is copied, not moved from.
WString::WString(std::string&& utf8) : block_(literalBlock(utf8)) {}

WString::WString(const wchar_t* value) : block_(value ? literalBlock(fromWide(value)) : nullptr) {}

WString::WString(const std::wstring& value) : block_(literalBlock(fromWide(value))) {}

WString WString::fromUTF8(const std::string& utf8, bool checkValid)
{
  return checkValid ? WString(detail::utf8::sanitize(utf8)) : WString(utf8);
}

WString WString::fromUTF8(const char* utf8, bool checkValid)
{
  return checkValid ? fromUTF8(std::string(utf8 ? utf8 : ""), true) : WString(utf8);
}

WString WString::fromUTF8(std::string&& utf8, bool checkValid)
{
  // The named parameter is an lvalue, so this picks the const reference overload and does not call
  // itself.
  return fromUTF8(utf8, checkValid);
}

WString WString::tr(const std::string& key)
{
  WString result;
  // Calls allocate directly, because an empty key needs a block too: without one the string would
  // count as literal.
  result.block_ = allocate(false, key);
  return result;
}

WString WString::tr(const char* key)
{
  WString result;
  result.block_ = allocate(false, key ? key : "");
  return result;
}

std::string WString::unsubstituted() const
{
  return literal() ? std::string(stored()) : detail::resolveMessage(std::string(stored()));
}

// Replaces {1}, {2} and so on by the arguments: "{2} of {1}" with "10" and "3" gives "3 of 10".
// Inserted text is not scanned again, so braces in an argument stay as they are. Without arguments
// the text is returned unscanned.
std::string WString::toUTF8() const
{
  std::string text = unsubstituted();
  const std::vector<WString>& args = this->args();
  if (args.empty())
    return text;

  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string::npos)
      break;
    std::size_t close = open + 1;
    while (close < text.size() && text[close] >= '0' && text[close] <= '9')
      ++close;
    std::size_t index = 0;
    // Whatever fails a test stays in the text as written: with two arguments that holds for "{}",
    // "{x}", "{0}", "{3}" and a number too large for size_t.
    const bool placeholder =
        close > open + 1 && close < text.size() && text[close] == '}' &&
        std::from_chars(text.data() + open + 1, text.data() + close, index).ec == std::errc() &&
        index >= 1 && index <= args.size();
    result.append(text, pos, open - pos);
    if (placeholder) {
      result += args[index - 1].toUTF8();
      pos = close + 1;
    } else {
      result += '{';
      // Steps over the brace alone, so in "{{1}" the second brace still opens a placeholder.
      pos = open + 1;
    }
  }
  result.append(text, pos, std::string::npos);
  return result;
}

std::u32string WString::toUTF32() const { return detail::utf8::decode(toUTF8()); }

std::wstring WString::value() const
{
  const std::u32string text = toUTF32();
  return std::wstring(text.begin(), text.end());
}

std::string WString::narrow(const std::locale& locale) const
{
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
  const std::u32string text = toUTF32();
  std::string result;
  result.reserve(text.size());
  for (char32_t c : text)
    result += ctype.narrow(static_cast<wchar_t>(c), '?');
  return result;
}

std::string WString::narrow() const { return narrow(std::locale()); }

// A key or a text with arguments may resolve to nothing, so stored bytes alone cannot decide it.
bool WString::empty() const { return plain() ? stored().empty() : toUTF8().empty(); }

std::string WString::key() const { return literal() ? std::string() : std::string(stored()); }

// Changes nothing itself: it tells whether the text depends on a message, directly or through an
// argument at any depth.
bool WString::refresh() const
{
  if (!literal())
    return true;
  for (const WString& argument : args())
    if (argument.refresh())
      return true;
  return false;
}

WString& WString::arg(const WString& value)
{
  // Taken before this string changes: `value` may be this very string.
  WString argument(value);
  // A block no other string refers to takes the argument in place, so that a chain of `arg`
  // calls copies nothing.
  if (!block_ || block_->references.load(std::memory_order_acquire) != 1) {
    WString own;
    // Uses allocate and not literalBlock, since even an empty text needs a block to hold its
    // arguments. Other strings sharing the old block keep their arguments unchanged.
    own.block_ = allocate(literal(), stored());
    if (!args().empty())
      own.block_->args = std::make_unique<std::vector<WString>>(args());
    *this = std::move(own);
  }
  if (!block_->args)
    block_->args = std::make_unique<std::vector<WString>>();
  block_->args->push_back(std::move(argument));
  return *this;
}

WString& WString::arg(const std::string& utf8) { return arg(WString(utf8)); }
WString& WString::arg(const char* utf8) { return arg(WString(utf8)); }
WString& WString::arg(int value) { return arg(WString(decimal(value))); }
WString& WString::arg(unsigned value) { return arg(WString(decimal(value))); }
WString& WString::arg(long value) { return arg(WString(decimal(value))); }
WString& WString::arg(unsigned long value) { return arg(WString(decimal(value))); }
WString& WString::arg(long long value) { return arg(WString(decimal(value))); }
WString& WString::arg(unsigned long long value) { return arg(WString(decimal(value))); }
WString& WString::arg(double value) { return arg(WString(decimal(value))); }

// Escapes both kinds of quote whatever the delimiter is.
std::string WString::jsStringLiteral(char delimiter) const
{
  const std::string text = toUTF8();
  std::string result;
  result.reserve(text.size() + 2);
  result += delimiter;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = detail::utf8::next(text, pos);
    switch (c) {
    case '\\': result += "\\\\"; break;
    case '\'': result += "\\'"; break;
    case '"': result += "\\\""; break;
    case '\n': result += "\\n"; break;
    case '\r': result += "\\r"; break;
    case '\t': result += "\\t"; break;
    // Keeps "</script>" and "<!--" in the text from being seen by the HTML parser when the literal
    // stands in an inline script.
    case '<': result += "\\x3C"; break;
    case '>': result += "\\x3E"; break;
    // The line and paragraph separators, which older JavaScript engines take as line ends inside a
    // string literal.
    case 0x2028:
    case 0x2029: appendHexEscape(result, "\\u", static_cast<unsigned>(c), 4); break;
    default:
      // Control characters without a short form above, such as 7, which becomes \x07.
      if (c < 0x20 || c == 0x7F)
        appendHexEscape(result, "\\x", static_cast<unsigned>(c), 2);
      else
        detail::utf8::append(result, c);  // invalid bytes leave as U+FFFD
    }
  }
  result += delimiter;
  return result;
}

WString& WString::append(std::string_view utf8)
{
  // Built in full before this string lets go of its block, because utf8 may point into that block,
  // as in s += s. The result is literal: a key is resolved now and its arguments are merged into
  // the text.
  WString joined;
  if (plain())
    joined.block_ = literalBlock(stored(), utf8);
  else
    joined.block_ = literalBlock(toUTF8(), utf8);
  return *this = std::move(joined);
}

WString& WString::operator+=(const WString& other)
{
  return other.plain() ? append(other.stored()) : append(other.toUTF8());
}

WString& WString::operator+=(const std::string& utf8) { return append(utf8); }

WString& WString::operator+=(const char* utf8) { return append(utf8 ? utf8 : ""); }

bool operator==(const WString& a, const WString& b)
{
  // Compares what would be shown, so a key equals a literal that reads the same as its message.
  return a.plain() && b.plain() ? a.stored() == b.stored() : a.toUTF8() == b.toUTF8();
}

bool operator<(const WString& a, const WString& b)
{
  // Orders by unsigned bytes, which for valid UTF-8 is the order of the code points.
  return a.plain() && b.plain() ? a.stored() < b.stored() : a.toUTF8() < b.toUTF8();
}

WString operator+(const WString& a, const WString& b)
{
  // Shares a's block only until += builds a new one, so a keeps its text.
  WString result(a);
  result += b;
  return result;
}

WString operator+(const WString& a, const std::string& utf8)
{
  WString result(a);
  result += utf8;
  return result;
}

WString operator+(const WString& a, const char* utf8)
{
  WString result(a);
  result += utf8;
  return result;
}

WString operator+(const std::string& utf8, const WString& b)
{
  WString result(utf8);
  result += b;
  return result;
}

WString operator+(const char* utf8, const WString& b)
{
  WString result(utf8);
  result += b;
  return result;
}

std::ostream& operator<<(std::ostream& out, const WString& text) { return out << text.toUTF8(); }

WString utf8(const char* utf8) { return WString::fromUTF8(utf8); }

WString utf8(const std::string& utf8) { return WString::fromUTF8(utf8); }

} // namespace Wt
