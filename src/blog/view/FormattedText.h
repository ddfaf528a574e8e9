#ifndef BLOG_VIEW_FORMATTED_TEXT_H
#define BLOG_VIEW_FORMATTED_TEXT_H

#include <Wt/WGlobal.h>
#include <Wt/WString.h>

#include <iosfwd>
#include <string>

/// Writes a value that a template's `resolveString` answers itself, in the way the toolkit
/// writes a bound string of the same format: `Plain` escaped, `XHTML` filtered of unsafe
/// markup, `UnsafeXHTML` as it is. Views use it so that the values they resolve go through
/// the toolkit's own escaping and filter, never through a copy of them.
///
/// Call it while a session runs (`XHTML` builds a detached template); thread-safe otherwise.
class FormattedText {
public:
  static void write(std::ostream& out, const Wt::WString& value, Wt::TextFormat format);

  /// Writes `value` escaped for an attribute value between double quotes, as widgets write
  /// theirs.
  static void writeAttribute(std::ostream& out, std::string value);
};

#endif
