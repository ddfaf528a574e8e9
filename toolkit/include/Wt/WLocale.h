#pragma once

#include <string>

namespace Wt {

/// A locale, known by its name: "" (the default, English), "en", "th", "th-TH", ...
///
/// The name selects the files of a message bundle (`base_<name>.xml`, then shorter names, then
/// `base.xml`) and so the language of texts, month and day names. A plain value type.
class WLocale {
public:
  /// The default locale (empty name).
  WLocale() = default;
  WLocale(const std::string& name);
  WLocale(const char* name);

  const std::string& name() const noexcept { return name_; }

  bool operator==(const WLocale&) const = default;

  /// The locale of the localization context of the calling thread (the running session's
  /// locale), or the default locale outside any context. The reference stays valid while that
  /// context is current.
  static const WLocale& currentLocale();

private:
  std::string name_;
};

} // namespace Wt
