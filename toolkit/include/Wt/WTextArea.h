/*
 * Keeps a multi-line field's text and its size in rows and columns; the generic form-value
 * accessors and the text accessors share one string, so a change through either pair shows in
 * both.
 */
#pragma once

#include <Wt/WFormWidget.h>

namespace Wt {

/// A multi-line text field (`<textarea>`).
class WTextArea : public WFormWidget {
public:
  WTextArea();
  explicit WTextArea(const WString& content);

  const WString& text() const { return text_; }
  void setText(const WString& text);
  WString valueText() const { return text_; }
  void setValueText(const WString& text) { setText(text); }

  void setRows(int rows);
  int rows() const { return rows_; }
  void setColumns(int columns);
  int columns() const { return columns_; }

  void setValueFromBrowser(const std::string* text, const bool* checked) override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WString text_;
  // Both sizes read as -1 until set.
  int rows_ = -1;
  int columns_ = -1;
};

} // namespace Wt
