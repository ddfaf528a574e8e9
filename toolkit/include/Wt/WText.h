#pragma once

#include <Wt/WInteractWidget.h>

namespace Wt {

/// A text: a span (inline, the default) or, after `setInline(false)`, a div.
///
/// Formats: `XHTML` (markup kept, but filtered of anything unsafe: scripts, event attributes,
/// unsafe URLs and styles), `UnsafeXHTML` (inserted as it is; trusted texts only) and `Plain`
/// (escaped; newlines become line breaks).
class WText : public WInteractWidget {
public:
  WText();
  explicit WText(const WString& text, TextFormat format = TextFormat::XHTML);

  /// Sets the text. Returns false, and shows the text escaped, when the format is XHTML and
  /// the text is not well-formed XHTML.
  bool setText(const WString& text);
  const WString& text() const { return text_; }

  /// Changes the format (the text is checked again). Returns false like `setText`.
  bool setTextFormat(TextFormat format);
  TextFormat textFormat() const { return format_; }

  /// Wraps long lines (default) or not.
  void setWordWrap(bool wordWrap);

  /// Horizontal alignment of the text.
  void setTextAlignment(AlignmentFlag alignment);

  void refresh() override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  // The flags and the format first: they fill the tail padding of the base, so that a text
  // (a chat box holds a hundred lines) takes the allocator's 96-byte size, not the next one.
  bool valid_ = true;
  bool wordWrap_ = true;
  TextFormat format_ = TextFormat::XHTML;
  WString text_;
  const char* textAlign_ = nullptr;  // the CSS `text-align` value, or null for none

  bool check();
};

} // namespace Wt
