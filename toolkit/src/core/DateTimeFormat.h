#pragma once

#include <string>

namespace Wt {
class WDate;
class WTime;
} // namespace Wt

namespace Wt::detail {

/// The formatter behind `WDate::toString`, `WTime::toString` and `WDateTime::toString`.
class DateTimeFormat {
public:
  /// Writes `format` (UTF-8) with the tokens of `date` (when not null) and of `time` (when not
  /// null); tokens of an absent part are copied as text. Both given parts must be valid.
  static std::string format(const WDate* date, const WTime* time, const std::string& format,
                            bool localized);

  /// A month (1-12) or day (1 = Monday .. 7) name, short or long; from the current locale when
  /// `localized`, else English.
  static std::string monthName(int month, bool shortName, bool localized);
  static std::string dayName(int weekday, bool shortName, bool localized);
};

} // namespace Wt::detail
