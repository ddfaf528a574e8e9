#pragma once

#include <optional>
#include <string>

namespace Wt::detail {

/// Checks and cleans XHTML fragments that come from outside (what `WText` shows with
/// `TextFormat::XHTML`).
///
/// A fragment parses when it is well-formed XML once wrapped in a root element; the named
/// entities of HTML (`&nbsp;`, `&eacute;`, ...) are accepted, unknown named entities are not.
///
/// Filtering keeps an allow-list of harmless elements and attributes and writes the result as
/// HTML that browsers read the same way (`<br />`, `<div></div>`):
/// - `script`, `style`, `iframe`, `frame`, `object`, `embed`, `applet`, `form` and form
///   controls, `svg`, `math`, `base`, `link`, `meta`, `template`, ... are dropped with their
///   content; other unknown elements are replaced by their (filtered) content;
/// - attributes outside the allow-list are dropped, among them every event handler (`on...`);
///   `data-*`, `aria-*`, `role`, `class`, `id`, `title` and `style` are kept;
/// - URL attributes (`href`, `src`, ...) are kept only when relative or of the schemes http,
///   https, mailto, ftp or tel, judged on the decoded value with control characters and white
///   space removed, so encoded or split schemes (`&#106;avascript:`, `java&#9;script:`) are
///   caught;
/// - a `style` attribute is dropped when it holds `expression(`, `url(`, `behavior`,
///   `-moz-binding`, `@import` or a script scheme (after CSS escapes and comments are undone);
/// - comments, processing instructions and CDATA markers are removed (CDATA text stays text).
///
/// Thread-safe (no shared state). Never throws except on memory exhaustion.
class XhtmlFilter {
public:
  /// Whether `fragment` parses (see above).
  static bool parses(const std::string& fragment);

  /// The filtered fragment, or nothing when it does not parse.
  static std::optional<std::string> filter(const std::string& fragment);
};

} // namespace Wt::detail
