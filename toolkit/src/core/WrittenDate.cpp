/*
 * Cuts a date format into tokens and, for locales that put the day first, rearranges those tokens
 * and joins them again. The conventions come from toolkit messages in the given locale. No dates
 * are formatted here: the functions take and return format strings.
 */
#include "core/WrittenDate.h"

#include "core/Localization.h"

#include <string_view>
#include <vector>

namespace Wt::detail {

namespace {

// Other also takes numeric months (M, MM), a single y, the letters of times, quoted text and
// separators; the reordering matches only blanks and commas among them.
enum class Kind { Weekday, ShortWeekday, Day, Month, Year, Other };

struct Token {
  Kind kind;
  std::string text;
};

Kind kindOf(char c, std::size_t run)
{
  if (c == 'd')
    return run >= 4 ? Kind::Weekday : run == 3 ? Kind::ShortWeekday : Kind::Day;
  if (c == 'M' && run >= 3)
    return Kind::Month;
  if (c == 'y' && run >= 2)
    return Kind::Year;
  return Kind::Other;
}

// Letters in runs (one token per run), quoted text whole, every other character alone.
std::vector<Token> tokens(const std::string& format)
{
  std::vector<Token> result;
  for (std::size_t pos = 0; pos < format.size();) {
    std::size_t end = pos + 1;
    if (format[pos] == '\'') {
      while (end < format.size() && format[end] != '\'')
        ++end;
      // Includes the closing quote; without one the token runs to the end of the format, and min
      // keeps end inside it.
      end = std::min(end + 1, format.size());
      result.push_back({Kind::Other, format.substr(pos, end - pos)});
    } else {
      while (end < format.size() && format[end] == format[pos] &&
             std::string_view("dMyHhmsz").find(format[pos]) != std::string_view::npos)
        ++end;
      result.push_back({kindOf(format[pos], end - pos), format.substr(pos, end - pos)});
    }
    pos = end;
  }
  return result;
}

// Checks the bounds first, so callers may look past the last token.
bool is(const std::vector<Token>& t, std::size_t i, Kind kind, const char* text = nullptr)
{
  return i < t.size() && t[i].kind == kind && (!text || t[i].text == text);
}

// Doubles apostrophes and adds quotes, so letters in a locale's joining words are not read as
// format letters: o'clock becomes 'o''clock'.
std::string quoted(const std::string& text)
{
  std::string result = "'";
  for (char c : text)
    result += c == '\'' ? std::string("''") : std::string(1, c);
  return result + "'";
}

} // namespace

WrittenDateConvention WrittenDateConvention::of(const WLocale& locale)
{
  WrittenDateConvention convention;
  convention.dayFirst = resolveToolkitMessage(locale, "Wt.WDate.day-first").value_or("") == "true";
  convention.afterWeekday = resolveToolkitMessage(locale, "Wt.WDate.after-weekday").value_or(", ");
  try {
    // stoi throws on text that is no number or does not fit an int; the year then stays unshifted.
    convention.yearOffset =
        std::stoi(resolveToolkitMessage(locale, "Wt.WDate.year-offset").value_or("0"));
  } catch (const std::exception&) {
    convention.yearOffset = 0;
  }
  return convention;
}

bool isWrittenDate(const std::string& format)
{
  for (const Token& token : tokens(format))
    if (token.kind == Kind::Month || token.kind == Kind::Weekday ||
        token.kind == Kind::ShortWeekday)
      return true;
  return false;
}

// Without dayFirst the tokens are joined again unchanged. The yearOffset plays no part here.
std::string inWrittenOrder(const std::string& format, const WrittenDateConvention& convention)
{
  std::vector<Token> t = tokens(format);
  if (convention.dayFirst) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!is(t, i, Kind::Month) || !is(t, i + 1, Kind::Other, " ") || !is(t, i + 2, Kind::Day))
        continue;
      // In "dddd, MMMM d, yyyy" the month is token 3 and the day token 5. The swap and the two
      // steps below give "dddd', 'd MMMM yyyy" when afterWeekday is ", ".
      const Token month = t[i];
      t[i] = t[i + 2];
      t[i + 2] = month;
      // "MMMM d, yyyy": the comma that ended the day goes with the old order.
      if (is(t, i + 3, Kind::Other, ",") && is(t, i + 4, Kind::Other, " ") &&
          is(t, i + 5, Kind::Year))
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(i + 3));
      // "dddd, " before the day: joined the locale's way.
      if (i >= 3 && is(t, i - 1, Kind::Other, " ") && is(t, i - 2, Kind::Other, ",") &&
          (is(t, i - 3, Kind::Weekday) || is(t, i - 3, Kind::ShortWeekday))) {
        const bool full = t[i - 3].kind == Kind::Weekday;
        // Removes the comma and blank in front of the day. The earlier erase lay behind i, so
        // these indexes still hold.
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(i - 2),
                t.begin() + static_cast<std::ptrdiff_t>(i));
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(i - 2),
                 Token{Kind::Other, full ? quoted(convention.afterWeekday) : std::string(" ")});
      }
      // Only the first month and day pair is turned round.
      break;
    }
    // "ddd, d MMM": a short weekday before a day that already leads.
    for (std::size_t i = 0; i + 3 < t.size(); ++i)
      if (is(t, i, Kind::ShortWeekday) && is(t, i + 1, Kind::Other, ",") &&
          is(t, i + 2, Kind::Other, " ") && is(t, i + 3, Kind::Day))
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(i + 1));
  }
  std::string result;
  for (const Token& token : t)
    result += token.text;
  return result;
}

} // namespace Wt::detail
