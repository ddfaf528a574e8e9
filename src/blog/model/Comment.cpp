/*
 * Turns a comment's typed text into the HTML that is shown, and marks a comment deleted by
 * replacing that HTML. The text is escaped first, and the helpers then edit the escaped string in
 * place.
 */
#include "Comment.h"

#include <Wt/WWebWidget.h>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view lineBreak = "<br />";
constexpr std::string_view openMarker = "&lt;code&gt;";
constexpr std::string_view closeMarker = "&lt;/code&gt;";

bool lineBreakAt(const std::string& s, std::size_t position)
{
  return s.compare(position, lineBreak.size(), lineBreak) == 0;
}

// Turns each escaped code span into a preformatted block, dropping the line break before and
// after each of its two tags, so that a block typed on lines of its own joins the text around
// it without extra space.
void convertCodeSpans(std::string& s)
{
  const std::size_t br = lineBreak.size();
  std::size_t position = 0;
  for (;;) {
    std::size_t p = s.find(openMarker, position);
    if (p == std::string::npos)
      return;
    // An opening tag without a closing one stays in the text as typed.
    std::size_t q = s.find(closeMarker, p);
    if (q == std::string::npos)
      return;
    if (p >= br + 1 && lineBreakAt(s, p - br)) {
      s.erase(p - br, br);
      p -= br;
      q -= br;
    }
    s.replace(p, openMarker.size(), "<pre>");
    // The opening marker shrank from 12 characters to 5, so the closing one now starts 7 earlier
    // than `q`. For an "a", a line break and a span holding "x", `p` and `q` go from 7 and 20 to 1
    // and 14, and `r` is 7.
    std::size_t r = q - (openMarker.size() - 5);
    if (lineBreakAt(s, p + 5)) {
      s.erase(p + 5, br);
      r -= br;
    }
    if (r >= br && lineBreakAt(s, r - br)) {
      s.erase(r - br, br);
      r -= br;
    }
    s.replace(r, closeMarker.size(), "</pre>");
    if (s.size() >= r + 6 + br && lineBreakAt(s, r + 6))
      s.erase(r + 6, br);
    position = r + 6;
  }
}

void markBlankLines(std::string& s)
{
  constexpr std::string_view blankLine = "<br /><br />";
  constexpr std::string_view space = "<div class=\"vspace\"></div>";
  for (std::size_t p = s.find(blankLine); p != std::string::npos; p = s.find(blankLine, p)) {
    s.replace(p, blankLine.size(), space);
    p += space.size();
  }
}

} // namespace

void Comment::updateText(const Wt::WString& text)
{
  textSource = text;
  std::string html = Wt::WWebWidget::escapeText(text, true).toUTF8();
  // Code spans come first: they absorb single breaks next to their tags, which they could not find
  // once a pair had become a division.
  convertCodeSpans(html);
  markBlankLines(html);
  textHtml = Wt::WString::fromUTF8(html);
}

void Comment::markDeleted()
{
  // The message is resolved now and stored as plain text; `textSource` keeps what was typed.
  textHtml = Wt::WString::fromUTF8(Wt::WString::tr("comment-deleted").toUTF8());
}

bool Comment::isDeleted() const
{
  return textHtml.toUTF8().find("class=\"comment-deleted\"") != std::string::npos;
}
