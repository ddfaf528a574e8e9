#include "core/XhtmlFilter.h"

#include "core/Escaping.h"
#include "core/HtmlEntities.h"
#include "core/Utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>

namespace Wt::detail {

namespace {

constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;

constexpr std::array allowedElements = {
    "a",      "abbr",    "acronym", "address", "article", "aside",   "audio",      "b",
    "bdi",    "bdo",     "big",     "blockquote", "br",   "caption", "center",     "cite",
    "code",   "col",     "colgroup", "dd",     "del",     "details", "dfn",        "div",
    "dl",     "dt",      "em",      "figcaption", "figure", "font",  "footer",     "h1",
    "h2",     "h3",      "h4",      "h5",      "h6",      "header",  "hr",         "i",
    "img",    "ins",     "kbd",     "label",   "li",      "main",    "mark",       "nav",
    "ol",     "p",       "pre",     "q",       "rp",      "rt",      "ruby",       "s",
    "samp",   "section", "small",   "source",  "span",    "strike",  "strong",     "sub",
    "summary", "sup",    "table",   "tbody",   "td",      "tfoot",   "th",         "thead",
    "time",   "tr",      "track",   "tt",      "u",       "ul",      "var",        "video",
    "wbr"};

// Elements whose content must not reach the page either (scripts, styles, embedded documents,
// forms, foreign content, document metadata).
constexpr std::array droppedElements = {
    "applet", "base",     "button", "embed",    "fieldset", "form",   "frame",    "frameset",
    "head",   "iframe",   "input",  "link",     "math",     "meta",   "noembed",  "noframes",
    "noscript", "object", "optgroup", "option", "param",    "script", "select",   "style",
    "svg",    "template", "textarea", "title",  "xml"};

constexpr std::array voidElements = {"area", "br",    "col",   "embed", "hr", "img",  "input",
                                     "link", "meta",  "param", "source", "track", "wbr"};

constexpr std::array allowedAttributes = {
    "abbr",    "align",  "alt",     "bgcolor", "border",   "cellpadding", "cellspacing",
    "cite",    "class",  "clear",   "color",   "colspan",  "controls",    "datetime",
    "dir",     "face",   "headers", "height",  "href",     "hreflang",    "hspace",
    "id",      "lang",   "loop",    "muted",   "noshade",  "nowrap",      "open",
    "poster",  "preload", "rel",    "reversed", "role",    "rowspan",     "scope",
    "size",    "span",   "src",     "start",   "style",    "summary",     "target",
    "title",   "type",   "valign",  "value",   "vspace",   "width",       "xml:lang"};

constexpr std::array urlAttributes = {"cite", "href", "poster", "src"};

constexpr std::array safeSchemes = {"ftp", "http", "https", "mailto", "tel"};

// Fragments of CSS that run script or fetch something (checked on the decoded, lower-cased
// text without white space).
constexpr std::array unsafeCss = {"expression(", "url(",     "image(",   "image-set(",
                                  "behavior",    "-moz-binding", "@import", "javascript:",
                                  "vbscript:",   "data:"};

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
      const auto section = std::find_if(std::begin(verbatim), std::end(verbatim),
                                        [&](const auto& markers) {
                                          return startsWith(text, pos, markers.first);
                                        });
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

bool parse(const std::string& fragment, pugi::xml_document& document)
{
  const std::optional<std::string> xml = withNumericReferences(fragment);
  return xml && document.load_buffer(xml->data(), xml->size(), parseOptions, pugi::encoding_utf8);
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
    return true;  // relative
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

bool keepAttribute(const std::string& name, std::string_view value)
{
  if (startsWith(name, 0, "data-") || startsWith(name, 0, "aria-"))
    return name.size() > 5;
  if (!contains(allowedAttributes, name))
    return false;
  if (contains(urlAttributes, name))
    return isSafeUrl(value);
  if (name == "style")
    return isSafeCss(value);
  return true;
}

std::string escapeContent(std::string_view text)
{
  std::string result;
  for (char c : text)
    switch (c) {
    case '&': result += "&amp;"; break;
    case '<': result += "&lt;"; break;
    case '>': result += "&gt;"; break;
    default: result += c;
    }
  return result;
}

void writeChildren(const pugi::xml_node& node, std::string& out);

void writeElement(const pugi::xml_node& element, std::string& out)
{
  const std::string name = lowerAscii(element.name());
  if (contains(droppedElements, name))
    return;
  if (!contains(allowedElements, name)) {
    writeChildren(element, out);
    return;
  }
  out += '<';
  out += name;
  std::set<std::string> written;
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    const std::string attributeName = lowerAscii(attribute.name());
    if (!keepAttribute(attributeName, attribute.value()) || !written.insert(attributeName).second)
      continue;
    out += ' ' + attributeName + "=\"" + escapeText(std::string(attribute.value())) + '"';
  }
  if (contains(voidElements, name)) {
    out += " />";
    return;
  }
  out += '>';
  writeChildren(element, out);
  out += "</" + name + '>';
}

void writeChildren(const pugi::xml_node& node, std::string& out)
{
  for (const pugi::xml_node& child : node.children())
    switch (child.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata: out += escapeContent(child.value()); break;
    case pugi::node_element: writeElement(child, out); break;
    default: break;  // comments, declarations, processing instructions
    }
}

} // namespace

bool XhtmlFilter::parses(const std::string& fragment)
{
  pugi::xml_document document;
  return parse(fragment, document);
}

std::optional<std::string> XhtmlFilter::filter(const std::string& fragment)
{
  pugi::xml_document document;
  if (!parse(fragment, document))
    return std::nullopt;
  std::string result;
  result.reserve(fragment.size());
  writeChildren(document, result);
  return result;
}

} // namespace Wt::detail
