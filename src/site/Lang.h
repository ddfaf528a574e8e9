#pragma once

#include <string>

/// One language of the site: the locale it selects, the internal-path prefix under which the
/// site is shown in it, and its labels.
struct Lang {
  /// Locale name given to `Wt::WLocale` ("en", "th").
  std::string code;
  /// Internal-path prefix; begins and ends with "/".
  std::string path;
  /// Short label (kept for completeness; the site does not show it).
  std::string shortDescription;
  /// Label of the language switch.
  std::string longDescription;
};
