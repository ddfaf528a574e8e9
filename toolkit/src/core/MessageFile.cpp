/*
 * Turns the XML text of a message bundle into a map from id to inner XML, in two passes. `parse`
 * first has pugixml read the text, only to reject what is not well-formed, and then lets
 * `MarkupScanner` cut the contents out of the original text by position. The scanner reports no
 * errors itself and relies on balanced tags, so it must run after that check. `load` puts a cache
 * shared by the process in front of `parse`, and `localeSuffixes` lists the file name endings to
 * try for a locale.
 */
#include "core/MessageFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace Wt::detail {

namespace {

std::size_t lineOf(std::string_view text, std::ptrdiff_t offset)
{
  const auto end = text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, text.size());
  return 1 + std::count(text.begin(), end, '\n');
}

// One pass from left to right, so decoded output is never decoded again: "&amp;lt;" becomes "&lt;"
// and not "<". Anything outside the table, numeric references included, is copied as it stands.
std::string decodeAttribute(std::string_view value)
{
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string result;
  for (std::size_t pos = 0; pos < value.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : entities)
      if (value.substr(pos, entity.size()) == entity) {
        result += c;
        pos += entity.size();
        replaced = true;
        break;
      }
    if (!replaced)
      result += value[pos++];
  }
  return result;
}

// Walks the markup of a document that pugixml has found well-formed, so positions can be
// taken from the original text: message contents are kept byte for byte.
class MarkupScanner {
public:
  explicit MarkupScanner(std::string_view text) : text_(text) {}

  MessageFile::Messages messages()
  {
    MessageFile::Messages result;
    // Number of elements open at `pos_`: the root's start tag is met at depth 0, its children at
    // depth 1.
    int depth = 0;
    int messageDepth = -1;  // depth of the open message element, -1 outside one
    std::string id;
    std::size_t contentStart = 0;
    for (pos_ = 0; pos_ < text_.size();) {
      if (text_[pos_] != '<') {
        ++pos_;
        continue;
      }
      const std::size_t tagStart = pos_;
      // `skipSpecial` has already moved `pos_` on when it returns true. A "<" within a comment or
      // CDATA section thus never changes the depth.
      if (skipSpecial())
        continue;
      const bool closing = text_[tagStart + 1] == '/';
      const std::size_t tagEnd = endOfTag(tagStart);
      const bool empty = !closing && text_[tagEnd - 1] == '/';
      pos_ = tagEnd + 1;
      if (closing) {
        // The depth falls before the comparison, so it equals the depth at which the closing
        // element was opened. In `<r><message id="a">x<b>y</b></message></r>`, `</b>` brings it to
        // 2 and is passed over; `</message>` brings it to 1, the message's depth, and stores
        // "x<b>y</b>".
        --depth;
        if (depth == messageDepth) {
          // `emplace` leaves an entry that is already there alone, which is what makes the first
          // of two equal ids win.
          result.emplace(id, std::string(text_.substr(contentStart, tagStart - contentStart)));
          messageDepth = -1;
        }
        continue;
      }
      // Only direct children of the root count. A `message` element nested in another one is part
      // of the outer one's content.
      if (messageDepth < 0 && depth == 1 && tagName(tagStart + 1) == "message") {
        id = decodeAttribute(attribute(text_.substr(tagStart, tagEnd - tagStart), "id"));
        if (empty) {
          result.emplace(id, std::string());
        } else {
          messageDepth = depth;
          contentStart = pos_;
        }
      }
      if (!empty)
        ++depth;
    }
    return result;
  }

private:
  std::string_view text_;
  // Where the scan stands; the skip functions move it on behalf of `messages`.
  std::size_t pos_ = 0;

  bool startsWith(std::string_view prefix) const { return text_.substr(pos_, prefix.size()) == prefix; }

  // Without a terminator the position moves to the end of the text, which ends the scan.
  void skipPast(std::string_view terminator)
  {
    const std::size_t end = text_.find(terminator, pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + terminator.size();
  }

  // Comments, CDATA sections, processing instructions and declarations hold no elements.
  bool skipSpecial()
  {
    // The two longer prefixes must be tested before "<!", which they also start with. Otherwise a
    // comment such as `<!-- a > b -->` would end at its first ">".
    if (startsWith("<!--"))
      skipPast("-->");
    else if (startsWith("<![CDATA["))
      skipPast("]]>");
    else if (startsWith("<?"))
      skipPast("?>");
    else if (startsWith("<!"))
      skipPast(">");
    else
      return false;
    return true;
  }

  // Index of the ">" that ends the tag. Quotes are tracked because an attribute value may hold a
  // bare ">", as in `id="a>b"`.
  std::size_t endOfTag(std::size_t start) const
  {
    char quote = 0;
    for (std::size_t i = start + 1; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote) {
        if (c == quote)
          quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i;
      }
    }
    return text_.size() - 1;
  }

  std::string_view tagName(std::size_t start) const
  {
    std::size_t end = start;
    while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end])) &&
           text_[end] != '/' && text_[end] != '>')
      ++end;
    return text_.substr(start, end - start);
  }

  // Walks the name="value" pairs from the first blank after the tag name; `tag` comes without its
  // final ">". The result is a view into the scanned text, still encoded. A missing attribute and
  // an empty value both give an empty view.
  static std::string_view attribute(std::string_view tag, std::string_view wanted)
  {
    std::size_t pos = tag.find_first_of(" \t\r\n");
    while (pos != std::string_view::npos && pos < tag.size()) {
      pos = tag.find_first_not_of(" \t\r\n", pos);
      if (pos == std::string_view::npos)
        break;
      const std::size_t equals = tag.find('=', pos);
      if (equals == std::string_view::npos)
        break;
      std::string_view name = tag.substr(pos, equals - pos);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
      const std::size_t open = tag.find_first_of("\"'", equals);
      if (open == std::string_view::npos)
        break;
      // The value ends at the same kind of quote that opened it, so `"it's"` is read whole.
      const std::size_t close = tag.find(tag[open], open + 1);
      if (close == std::string_view::npos)
        break;
      if (name == wanted)
        return tag.substr(open + 1, close - open - 1);
      pos = close + 1;
    }
    return {};
  }
};

} // namespace

MessageFile::Messages MessageFile::parse(std::string_view xml, const std::string& source)
{
  pugi::xml_document document;
  // `load_buffer` works on a copy, so `xml` is still unchanged when the scanner reads it.
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw std::runtime_error("message bundle " + source + ", line " +
                             std::to_string(lineOf(xml, parsed.offset)) +
                             ": not well-formed XML (" + parsed.description() + ")");
  return MarkupScanner(xml).messages();
}

std::shared_ptr<const MessageFile::Messages> MessageFile::load(const std::string& path)
{
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Messages>> cache;

  // Held while the file is read and parsed too, so two threads asking for the same new path parse
  // it once; requests for other paths wait meanwhile.
  const std::lock_guard lock(mutex);
  if (auto found = cache.find(path); found != cache.end())
    return found->second;

  auto messages = std::make_shared<Messages>();
  if (std::ifstream file(path, std::ios::binary); file) {
    std::ostringstream content;
    content << file.rdbuf();
    *messages = parse(content.str(), path);
  }
  // Reached only when `parse` did not throw, so failures are not cached. A missing file is cached
  // as an empty map, and one created later under that path is not noticed.
  cache.emplace(path, messages);
  return messages;
}

// Each round cuts the name at its last separator, so "zh-Hant_TW" gives "_zh-Hant_TW", "_zh-Hant",
// "_zh" and "". An empty locale gives just the empty suffix.
std::vector<std::string> MessageFile::localeSuffixes(const std::string& localeName)
{
  std::vector<std::string> result;
  std::string name = localeName;
  while (!name.empty()) {
    result.push_back("_" + name);
    const std::size_t separator = name.find_last_of("-_");
    name = separator == std::string::npos ? std::string() : name.substr(0, separator);
  }
  result.emplace_back();
  return result;
}

} // namespace Wt::detail
