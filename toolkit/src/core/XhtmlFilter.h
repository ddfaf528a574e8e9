#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Wt::detail {

/// Checks and cleans XHTML fragments that come from outside (what `WText` shows with
/// `TextFormat::XHTML`).
///
/// A fragment parses when it is well-formed XML once wrapped in a root element and no element
/// is nested deeper than `maxDepth`; the named entities of HTML (`&nbsp;`, `&eacute;`, ...) are
/// accepted, unknown named entities are not. Parsing, the depth check and the writer are all
/// iterative: no input, however deep, can exhaust the stack.
///
/// Filtering keeps an allow-list of harmless elements and attributes and writes the result as
/// HTML that browsers read the same way (`<br />`, `<div></div>`):
/// - `script`, `style`, `iframe`, `frame`, `object`, `embed`, `applet`, `form` and form
///   controls, `svg`, `math`, `base`, `link`, `meta`, `template`, ... are dropped with their
///   content; other unknown elements are replaced by their (filtered) content;
/// - attributes outside the allow-list are dropped, among them every event handler (`on...`),
///   `id`, `name`, `form*` and every `data-*` (so no outside markup can carry a widget's id or
///   the runtime's own attributes); `aria-*`, `role`, `class` and `title` are kept;
/// - URL attributes (`href`, `src`, ...) are kept only when relative or of the schemes http,
///   https, mailto, ftp or tel, judged on the decoded value with control characters and white
///   space removed, so encoded or split schemes (`&#106;avascript:`, `java&#9;script:`) are
///   caught;
/// - a `style` attribute keeps only declarations of `color`, `background-color`,
///   `font-weight`, `font-style`, `text-decoration` and `text-align` with plain values (words,
///   numbers, colours; no escapes, comments or quotes): nothing that positions, sizes or layers
///   an element. It is dropped whole when it holds `expression(`, `url(`, `behavior`,
///   `-moz-binding`, `@import` or a script scheme (after CSS escapes and comments are undone);
/// - characters XML 1.0 forbids are dropped from text and attribute values;
/// - comments, processing instructions and CDATA markers are removed (CDATA text stays text).
///
/// Thread-safe. Recent results are kept process-wide (at most 8 MB, texts up to 64 KB), since the
/// same texts are filtered for every visitor's page. Never throws except on memory exhaustion.
class XhtmlFilter {
public:
  /// The deepest nesting of elements that parses.
  static constexpr std::size_t maxDepth = 256;

  /// Whether `fragment` parses (see above).
  static bool parses(const std::string& fragment);

  /// The filtered fragment, or nothing when it does not parse.
  static std::optional<std::string> filter(const std::string& fragment);
};

} // namespace Wt::detail
