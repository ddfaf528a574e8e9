#pragma once

// How a locale writes a date in words ("Monday, March 5, 2018" in English, "วันจันทร์ที่ 5
// มีนาคม 2561" in Thai). A format that names a month or a weekday (MMM, MMMM, ddd, dddd) is
// written text, and follows the locale's word order and era; a numeric format (yyyy/MM/dd,
// a path or a machine-read stamp) is left exactly as it is in every locale.

#include <Wt/WLocale.h>

#include <string>

namespace Wt::detail {

/// The conventions of one locale, read from the toolkit's own bundle in that locale:
/// `Wt.WDate.day-first` ("true": the day stands before the month), `Wt.WDate.after-weekday`
/// (what joins a full weekday name to the day that follows it) and `Wt.WDate.year-offset`
/// (added to the year; 543 for the Buddhist era). A locale without them writes as English.
struct WrittenDateConvention {
  bool dayFirst = false;
  std::string afterWeekday;
  int yearOffset = 0;

  static WrittenDateConvention of(const WLocale& locale);
};

/// True when `format` names a month or a weekday outside quoted text.
bool isWrittenDate(const std::string& format);

/// `format` in the word order of `convention`: with `dayFirst`, "MMMM d, yyyy" becomes
/// "d MMMM yyyy" and "MMMM d" becomes "d MMMM"; a weekday name followed by ", " and the day is
/// then joined to it by `afterWeekday` (a full name) or a blank (a short one). Everything else
/// (quoted text, times, other separators) stays in place.
std::string inWrittenOrder(const std::string& format, const WrittenDateConvention& convention);

} // namespace Wt::detail
