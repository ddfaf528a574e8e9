/*
 * Writes dates and times by walking a format string from left to right. At each position quoted
 * text is tried first, then a date token, then a time token, and what none of them takes is copied
 * as it stands. The token helpers append to the output and return how many format characters they
 * used, with 0 meaning no token, and the main loop advances by that number. Month and day names
 * come from message lookups, localized or in the default locale.
 */
#include "core/DateTimeFormat.h"

#include <Wt/WDate.h>
#include <Wt/WLocale.h>
#include <Wt/WTime.h>

#include "core/Localization.h"
#include "core/WrittenDate.h"

#include <algorithm>
#include <cstdio>

namespace Wt::detail {

namespace {

std::string name(const std::string& key, bool localized)
{
  if (localized)
    return WString::tr(key).toUTF8();
  return resolveToolkitMessage(WLocale(), key).value_or("??" + key + "??");
}

std::string padded(int value, int width)
{
  // The width is a minimum: 7 in width 2 gives "07", while 12 in width 1 stays "12".
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// Whether AP or ap appears outside quoted text: then h and hh count hours 1-12.
bool hasAmPm(const std::string& format)
{
  bool quoted = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '\'')
      quoted = !quoted;
    else if (!quoted && i + 1 < format.size() &&
             ((format[i] == 'A' && format[i + 1] == 'P') ||
              (format[i] == 'a' && format[i + 1] == 'p')))
      return true;
  }
  return false;
}

// Appends quoted text starting at the quote at `pos`; returns the position after it.
std::size_t appendQuoted(const std::string& format, std::size_t pos, std::string& out)
{
  // Two quotes in a row outside quoted text stand for one literal quote. Inside, the loop below
  // does the same: 'o''clock' gives o'clock.
  if (pos + 1 < format.size() && format[pos + 1] == '\'') {
    out += '\'';
    return pos + 2;
  }
  std::size_t i = pos + 1;
  while (i < format.size()) {
    if (format[i] == '\'') {
      if (i + 1 < format.size() && format[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      return i + 1;
    }
    out += format[i++];
  }
  // Without a closing quote, the rest of the format counts as quoted.
  return i;
}

// Length of the run of the character at `pos`.
std::size_t runLength(const std::string& format, std::size_t pos)
{
  std::size_t end = pos;
  while (end < format.size() && format[end] == format[pos])
    ++end;
  return end - pos;
}

// Appends the date token at `pos`; returns how many format characters it used (0: none).
std::size_t appendDateToken(const WDate& date, const std::string& format, std::size_t pos,
                            bool localized, int yearOffset, std::string& out)
{
  const char c = format[pos];
  const std::size_t run = runLength(format, pos);
  if (c == 'd' || c == 'M') {
    // A run longer than four is split: "ddddd" gives the full day name, then the day number from
    // the fifth d.
    const std::size_t length = std::min<std::size_t>(run, 4);
    const int number = c == 'd' ? date.day() : date.month();
    if (length <= 2)
      out += padded(number, static_cast<int>(length));
    else if (c == 'd')
      out += DateTimeFormat::dayName(date.dayOfWeek(), length == 3, localized);
    else
      out += DateTimeFormat::monthName(number, length == 3, localized);
    return length;
  }
  // A single y is plain text, and a run of three uses two: "yyy" in 2024 gives "24y".
  if (c == 'y' && run >= 2) {
    const std::size_t length = run >= 4 ? 4 : 2;
    const int year = date.year() + yearOffset;
    // The offset is added before the century is cut off: 2024 with an offset of 543 is 2567,
    // written "67" in short form.
    out += length == 4 ? padded(year, 4) : padded(year % 100, 2);
    return length;
  }
  return 0;
}

std::size_t appendTimeToken(const WTime& time, const std::string& format, std::size_t pos,
                            bool twelveHour, std::string& out)
{
  const char c = format[pos];
  const std::size_t run = runLength(format, pos);
  // Takes at most two letters and pads to as many digits as it took, so 5 is "5" for "m" and "05"
  // for "mm".
  const auto two = [&](int value) {
    const std::size_t length = std::min<std::size_t>(run, 2);
    out += padded(value, static_cast<int>(length));
    return length;
  };
  switch (c) {
  case 'h':
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (twelveHour)
      return two(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
    return two(time.hour());
  case 'H': return two(time.hour());
  case 'm': return two(time.minute());
  case 's': return two(time.second());
  case 'z':
    // Three letters pad to three digits, so 7 ms is "007"; otherwise one z is used and the number
    // is not padded.
    if (run >= 3) {
      out += padded(time.msec(), 3);
      return 3;
    }
    out += std::to_string(time.msec());
    return 1;
  case 'A':
  case 'a':
    // An A or a without its P or p is ordinary text.
    if (pos + 1 < format.size() && format[pos + 1] == (c == 'A' ? 'P' : 'p')) {
      const bool pm = time.hour() >= 12;
      out += c == 'A' ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
      return 2;
    }
    return 0;
  default: return 0;
  }
}

} // namespace

std::string DateTimeFormat::format(const WDate* date, const WTime* time,
                                   const std::string& givenFormat, bool localized)
{
  // Dates in words follow the locale's order and era; numeric ones stay as given.
  std::string format = givenFormat;
  int yearOffset = 0;
  if (localized && date && isWrittenDate(givenFormat)) {
    const WrittenDateConvention convention = WrittenDateConvention::of(WLocale::currentLocale());
    format = inWrittenOrder(givenFormat, convention);
    yearOffset = convention.yearOffset;
  }
  // Decided for the whole format beforehand, since the marker usually follows the hour: 15:05 in
  // "h:mm AP" gives "3:05 PM". It looks at the reordered format, the one the loop reads.
  const bool twelveHour = time && hasAmPm(format);
  std::string out;
  out.reserve(format.size() * 2);
  for (std::size_t pos = 0; pos < format.size();) {
    if (format[pos] == '\'') {
      pos = appendQuoted(format, pos, out);
      continue;
    }
    std::size_t used = 0;
    if (date)
      used = appendDateToken(*date, format, pos, localized, yearOffset, out);
    // Date and time tokens start with different letters, M for month and m for minute among them,
    // so trying the date first hides no time token.
    if (used == 0 && time)
      used = appendTimeToken(*time, format, pos, twelveHour, out);
    if (used == 0) {
      // Copies a single byte; the bytes of a longer UTF-8 character follow one by one and come out
      // unchanged.
      out += format[pos];
      used = 1;
    }
    pos += used;
  }
  return out;
}

std::string DateTimeFormat::monthName(int month, bool shortName, bool localized)
{
  // A number out of range gives an empty name, not a failed lookup.
  if (month < 1 || month > 12)
    return std::string();
  return name((shortName ? "Wt.WDate.month.short." : "Wt.WDate.month.") + std::to_string(month),
              localized);
}

std::string DateTimeFormat::dayName(int weekday, bool shortName, bool localized)
{
  if (weekday < 1 || weekday > 7)
    return std::string();
  return name((shortName ? "Wt.WDate.day.short." : "Wt.WDate.day.") + std::to_string(weekday),
              localized);
}

} // namespace Wt::detail
