#include "app/JsonWriter.h"

#include <charconv>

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

void JsonWriter::appendString(std::string& out, std::string_view text)
{
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Runs of characters that need no escape go in one piece: most of an update's text is
  // markup and script without a control character.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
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
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

} // namespace Wt::detail
