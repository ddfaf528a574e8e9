#pragma once

// How `WString::tr` finds its texts: through the localization context of the calling thread.
// The application layer makes its session's context current while that session's code runs.

#include <Wt/WLocale.h>

#include <optional>
#include <string>

namespace Wt::detail {

/// Where localized strings are resolved: a locale and the messages of that locale (typically
/// an application's bundles). The toolkit's own bundle is consulted after `resolve`, so a
/// context only answers for its own keys.
class LocalizationContext {
public:
  virtual ~LocalizationContext() = default;

  /// The message for `key`, or nothing.
  virtual std::optional<std::string> resolve(const std::string& key) const = 0;
  virtual const WLocale& locale() const = 0;

  /// The context made current on this thread by the innermost live `ScopedLocalization`, or
  /// null.
  static const LocalizationContext* current() noexcept;
};

/// Makes `context` current on this thread for its lifetime, then restores the previous one.
/// Nests; must be destroyed on the thread that created it. `context` must outlive it.
class ScopedLocalization {
public:
  explicit ScopedLocalization(const LocalizationContext* context) noexcept;
  ~ScopedLocalization();

  ScopedLocalization(const ScopedLocalization&) = delete;
  ScopedLocalization& operator=(const ScopedLocalization&) = delete;

private:
  const LocalizationContext* previous_;
};

/// The toolkit's own message (compiled into the binary) for `key` in `locale`, with the same
/// locale fallback as bundles; or nothing.
std::optional<std::string> resolveToolkitMessage(const WLocale& locale, const std::string& key);

/// The first language tag of an Accept-Language header ("th-TH,th;q=0.9" -> "th-TH"; "*" and
/// an empty header -> "").
std::string firstAcceptedLanguage(const std::string& header);

/// Whether the toolkit's own messages have a file for exactly `localeName` ("th"), so that a
/// page made without an application can speak that language.
bool hasToolkitLocale(const std::string& localeName);

/// The text of a localized string: the current context, then the toolkit's own messages in the
/// context's locale (the default locale without a context), then "??key??".
std::string resolveMessage(const std::string& key);

} // namespace Wt::detail
