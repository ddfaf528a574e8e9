#include "core/XhtmlFilter.h"

#include "core/Escaping.h"
#include "core/HtmlEntities.h"
#include "core/Utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Wt::detail {

namespace {

constexpr unsigned parseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;

constexpr std::array allowedElements = {
    "a",       "abbr",    "acronym",  "address",    "article", "aside",   "audio",  "b",
    "bdi",     "bdo",     "big",      "blockquote", "br",      "caption", "center", "cite",
    "code",    "col",     "colgroup", "dd",         "del",     "details", "dfn",    "div",
    "dl",      "dt",      "em",       "figcaption", "figure",  "font",    "footer", "h1",
    "h2",      "h3",      "h4",       "h5",         "h6",      "header",  "hr",     "i",
    "img",     "ins",     "kbd",      "label",      "li",      "main",    "mark",   "nav",
    "ol",      "p",       "pre",      "q",          "rp",      "rt",      "ruby",   "s",
    "samp",    "section", "small",    "source",     "span",    "strike",  "strong", "sub",
    "summary", "sup",     "table",    "tbody",      "td",      "tfoot",   "th",     "thead",
    "time",    "tr",      "track",    "tt",         "u",       "ul",      "var",    "video",
    "wbr"};

// Elements whose content must not reach the page either (scripts, styles, embedded documents,
// forms, foreign content, document metadata).
constexpr std::array droppedElements = {
    "applet",   "base",     "button",   "embed",  "fieldset", "form",   "frame",   "frameset",
    "head",     "iframe",   "input",    "link",   "math",     "meta",   "noembed", "noframes",
    "noscript", "object",   "optgroup", "option", "param",    "script", "select",  "style",
    "svg",      "template", "textarea", "title",  "xml"};

constexpr std::array voidElements = {"area", "br",   "col",   "embed",  "hr",    "img", "input",
                                     "link", "meta", "param", "source", "track", "wbr"};

// No `id`, `name`, `form*` or `data-*`: markup from outside must not carry a widget's id or the
// runtime's own attributes.
constexpr std::array allowedAttributes = {
    "abbr",    "align",  "alt",   "bgcolor",  "border",   "cellpadding", "cellspacing", "cite",
    "class",   "clear",  "color", "colspan",  "controls", "datetime",    "dir",         "face",
    "headers", "height", "href",  "hreflang", "hspace",   "lang",        "loop",        "muted",
    "noshade", "nowrap", "open",  "poster",   "preload",  "rel",         "reversed",    "role",
    "rowspan", "scope",  "size",  "span",     "src",      "start",       "style",       "summary",
    "target",  "title",  "type",  "valign",   "value",    "vspace",      "width",       "xml:lang"};

// Style properties that colour and shape text but cannot position, size or layer an element.
constexpr std::array allowedStyleProperties = {"background-color", "color",      "font-style",
                                               "font-weight",      "text-align", "text-decoration"};

// Deeper markup counts as not well-formed: every walk over it stays within a known depth.
constexpr std::size_t maxDepth = XhtmlFilter::maxDepth;

constexpr std::array urlAttributes = {"cite", "href", "poster", "src"};

constexpr std::array safeSchemes = {"ftp", "http", "https", "mailto", "tel"};

// Fragments of CSS that run script or fetch something (checked on the decoded, lower-cased
// text without white space).
constexpr std::array unsafeCss = {
    "expression(",  "url(",    "image(",      "image-set(", "behavior",
    "-moz-binding", "@import", "javascript:", "vbscript:",  "data:"};

template <std::size_t N>
bool contains(const std::array<const char*, N>& list, std::string_view value)
{
  return std::any_of(list.begin(), list.end(), [value](const char* item) { return value == item; });
}

std::string lowerAscii(std::string_view text)
{
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return result;
}

bool startsWith(std::string_view text, std::size_t pos, std::string_view prefix)
{
  return text.substr(pos, prefix.size()) == prefix;
}

// Named references of HTML that XML does not know become numeric ones; nothing when a name is
// no HTML entity. Comments and CDATA sections are copied as they are.
std::optional<std::string> withNumericReferences(std::string_view text)
{
  std::string result;
  result.reserve(text.size());
  static constexpr std::pair<std::string_view, std::string_view> verbatim[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}};
  for (std::size_t pos = 0; pos < text.size();) {
    // Only "<" (a section may start) and "&" (a reference) need a look; the rest is copied.
    const auto special = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(),
                                      [](char c) { return c == '<' || c == '&'; });
    const auto next = static_cast<std::size_t>(special - text.begin());
    result.append(text, pos, next - pos);
    pos = next;
    if (pos == text.size())
      break;
    if (text[pos] == '<') {
      const auto section =
          std::find_if(std::begin(verbatim), std::end(verbatim),
                       [&](const auto& markers) { return startsWith(text, pos, markers.first); });
      if (section == std::end(verbatim)) {
        result += text[pos++];
        continue;
      }
      const std::size_t end = text.find(section->second, pos + section->first.size());
      const std::size_t stop =
          end == std::string_view::npos ? text.size() : end + section->second.size();
      result.append(text, pos, stop - pos);
      pos = stop;
      continue;
    }
    std::size_t end = pos + 1;
    while (end < text.size() && end - pos <= 32 &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
            (text[end] >= '0' && text[end] <= '9')))
      ++end;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    const bool reference = end < text.size() && text[end] == ';' && !name.empty();
    if (!reference || name == "amp" || name == "lt" || name == "gt" || name == "quot" ||
        name == "apos") {
      result += text[pos++];
      continue;
    }
    const std::optional<char32_t> codePoint = htmlEntity(name);
    if (!codePoint)
      return std::nullopt;
    result += "&#" + std::to_string(static_cast<unsigned long>(*codePoint)) + ";";
    pos = end + 1;
  }
  return result;
}

bool withinDepth(const pugi::xml_node& top);

// Text without markup, references, carriage returns (which the parser turns into line feeds)
// or NULs (which end its texts) parses as one text node holding exactly these characters, so
// it needs no parser: most texts of a page are such.
bool isPlainText(std::string_view fragment)
{
  return fragment.find_first_of(std::string_view("<&\r\0", 4)) == std::string_view::npos;
}

bool parse(const std::string& fragment, pugi::xml_document& document)
{
  const std::optional<std::string> xml = withNumericReferences(fragment);
  return xml && document.load_buffer(xml->data(), xml->size(), parseOptions, pugi::encoding_utf8) &&
         withinDepth(document);
}

// What a browser sees as the URL: control characters and white space are skipped by its URL
// parser (or by us, to be safe), letters compared without case.
bool isSafeUrl(std::string_view url)
{
  std::string cleaned;
  for (char c : url)
    if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F)
      cleaned += c;
  cleaned = lowerAscii(cleaned);
  const std::size_t end = cleaned.find_first_of(":/?#");
  if (end == std::string::npos || cleaned[end] != ':')
    return true; // relative
  return contains(safeSchemes, std::string_view(cleaned).substr(0, end));
}

// CSS with comments removed and escapes (\6A, \:) undone, lower-cased, without white space.
std::string normalizedCss(std::string_view css)
{
  std::string decoded;
  for (std::size_t pos = 0; pos < css.size();) {
    if (startsWith(css, pos, "/*")) {
      const std::size_t end = css.find("*/", pos + 2);
      pos = end == std::string_view::npos ? css.size() : end + 2;
      continue;
    }
    if (css[pos] != '\\') {
      decoded += css[pos++];
      continue;
    }
    ++pos;
    std::size_t digits = 0;
    char32_t value = 0;
    while (pos < css.size() && digits < 6 && std::isxdigit(static_cast<unsigned char>(css[pos]))) {
      const char c = css[pos++];
      value = value * 16 + static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                     ? c - '0'
                                                     : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    if (digits > 0) {
      utf8::append(decoded, value);
      if (pos < css.size() && std::isspace(static_cast<unsigned char>(css[pos])))
        ++pos;
    } else if (pos < css.size()) {
      decoded += css[pos++];
    }
  }
  std::string result;
  for (char c : decoded)
    if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F)
      result += c;
  return lowerAscii(result);
}

bool isSafeCss(std::string_view css)
{
  const std::string normalized = normalizedCss(css);
  return std::none_of(unsafeCss.begin(), unsafeCss.end(), [&](const char* fragment) {
    return normalized.find(fragment) != std::string::npos;
  });
}

std::string_view trimmed(std::string_view text)
{
  const std::size_t first = text.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

// Values of the allowed properties are words, numbers, colours and colour functions: without
// escapes, comments, quotes or semicolons nothing can hide in them.
bool isPlainCssValue(std::string_view value)
{
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '\t' || c == '#' ||
           c == '%' || c == '.' || c == ',' || c == '(' || c == ')' || c == '-' || c == '+' ||
           c == '!';
  });
}

// The declarations of `css` whose property is allowed and whose value is plain, as
// "property: value" joined by "; "; empty when none is left.
std::string allowedDeclarations(std::string_view css)
{
  std::string result;
  if (!isSafeCss(css))
    return result;
  while (!css.empty()) {
    const std::size_t end = std::min(css.find(';'), css.size());
    const std::string_view declaration = css.substr(0, end);
    css.remove_prefix(std::min(end + 1, css.size()));
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos)
      continue;
    const std::string property = lowerAscii(trimmed(declaration.substr(0, colon)));
    const std::string_view value = trimmed(declaration.substr(colon + 1));
    if (!contains(allowedStyleProperties, property) || !isPlainCssValue(value))
      continue;
    if (!result.empty())
      result += "; ";
    result.append(property).append(": ").append(value);
  }
  return result;
}

// The attribute as written, or nothing when it goes.
std::optional<std::string> keptAttribute(const std::string& name, std::string_view value)
{
  if (startsWith(name, 0, "aria-"))
    return name.size() > 5 ? std::optional<std::string>(value) : std::nullopt;
  if (!contains(allowedAttributes, name))
    return std::nullopt;
  if (contains(urlAttributes, name) && !isSafeUrl(value))
    return std::nullopt;
  if (name == "style") {
    std::string declarations = allowedDeclarations(value);
    return declarations.empty() ? std::nullopt
                                : std::optional<std::string>(std::move(declarations));
  }
  return std::string(value);
}

std::string escapeContent(std::string_view text)
{
  std::string result;
  result.reserve(text.size());
  appendXmlText(result, text, escapeMarkupCharacter);
  return result;
}

enum class Keep { Element, Content, Nothing };

Keep keepOf(const std::string& name)
{
  if (contains(droppedElements, name))
    return Keep::Nothing;
  return contains(allowedElements, name) ? Keep::Element : Keep::Content;
}

void writeStartTag(const pugi::xml_node& element, const std::string& name, std::string& out)
{
  out += '<';
  out += name;
  std::set<std::string> written;
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    const std::string attributeName = lowerAscii(attribute.name());
    const std::optional<std::string> value = keptAttribute(attributeName, attribute.value());
    if (!value || !written.insert(attributeName).second)
      continue;
    out += ' ' + attributeName + "=\"" + escapeText(*value) + '"';
  }
  out += contains(voidElements, name) ? " />" : ">";
}

void writeEndTag(const std::string& name, std::string& out)
{
  if (!contains(voidElements, name))
    out += "</" + name + '>';
}

// Whether no element lies deeper than `maxDepth`. Walks by the tree's own links, so the check
// needs no stack of its own however deep the document is.
bool withinDepth(const pugi::xml_node& top)
{
  std::size_t depth = 0;
  pugi::xml_node node = top.first_child();
  while (node) {
    if (node.type() == pugi::node_element && node.first_child()) {
      if (++depth > maxDepth)
        return false;
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling() && node.parent() != top) {
      node = node.parent();
      --depth;
    }
    node = node.next_sibling();
  }
  return true;
}

// Writes the filtered children of `top`, iteratively (the depth is checked before, but the
// writer does not rely on it).
void writeChildren(const pugi::xml_node& top, std::string& out)
{
  std::vector<std::string> open; // names of the open elements; "" for one left out
  pugi::xml_node node = top.first_child();
  while (node) {
    bool descend = false;
    switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
      out += escapeContent(node.value());
      break;
    case pugi::node_element: {
      const std::string name = lowerAscii(node.name());
      const Keep keep = keepOf(name);
      if (keep == Keep::Nothing)
        break;
      if (keep == Keep::Element)
        writeStartTag(node, name, out);
      if (node.first_child()) {
        open.push_back(keep == Keep::Element ? name : std::string());
        descend = true;
      } else if (keep == Keep::Element) {
        writeEndTag(name, out);
      }
      break;
    }
    default:
      break; // comments, declarations, processing instructions
    }
    if (descend) {
      node = node.first_child();
      continue;
    }
    while (!node.next_sibling() && !open.empty()) {
      node = node.parent();
      if (!open.back().empty())
        writeEndTag(open.back(), out);
      open.pop_back();
    }
    node = node.next_sibling();
  }
}

} // namespace

bool XhtmlFilter::parses(const std::string& fragment)
{
  if (isPlainText(fragment))
    return true;
  pugi::xml_document document;
  return parse(fragment, document);
}

namespace {

std::optional<std::string> filtered(const std::string& fragment)
{
  pugi::xml_document document;
  if (!parse(fragment, document))
    return std::nullopt;
  std::string result;
  result.reserve(fragment.size());
  writeChildren(document, result);
  return result;
}

// The filter's recent results: the same texts (a post's body, its comments) are filtered for
// every visitor's page, and the result depends on the text alone, so it can never be stale.
// Split by hash so that threads seldom share a lock; a shard that would outgrow its share is
// emptied, which bounds the memory however many texts come.
class FilteredTexts {
public:
  static constexpr std::size_t kLargestKept = 64 * 1024;

  std::optional<std::string> filter(const std::string& fragment)
  {
    Shard& shard = shards_[std::hash<std::string>()(fragment) % kShards];
    {
      const std::lock_guard lock(shard.mutex);
      if (const auto found = shard.results.find(fragment); found != shard.results.end())
        return found->second;
    }
    std::optional<std::string> result = filtered(fragment);
    const std::size_t bytes = 2 * fragment.size() + 64;
    const std::lock_guard lock(shard.mutex);
    if (shard.bytes + bytes > kShardBytes) {
      shard.results.clear();
      shard.bytes = 0;
    }
    if (shard.results.emplace(fragment, result).second)
      shard.bytes += bytes;
    return result;
  }

private:
  static constexpr std::size_t kShards = 16;
  static constexpr std::size_t kShardBytes = 512 * 1024;

  struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::optional<std::string>> results;
    std::size_t bytes = 0;
  };
  Shard shards_[kShards];
};

} // namespace

std::optional<std::string> XhtmlFilter::filter(const std::string& fragment)
{
  if (isPlainText(fragment))
    return escapeContent(fragment);
  if (fragment.size() > FilteredTexts::kLargestKept)
    return filtered(fragment);
  // Never destroyed: pages may still render while the process ends.
  static FilteredTexts* const recent = new FilteredTexts;
  return recent->filter(fragment);
}

} // namespace Wt::detail
