#pragma once

// What a visitor gets when the server turns a first request away (too many new sessions from
// one address, or too many open pages): a small page in the visitor's language with the site's
// theme, or, for a widget set, a script that shows nothing and says why on the console.

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WServer.h>

#include <chrono>
#include <string>

namespace Wt::detail {

enum class Refusal {
  /// 429: this address started too many sessions in the last minute.
  TooManyNewSessions,
  /// 503: the server holds as many open pages as it is configured for.
  ServerFull,
};

/// The answer for `request` refused as `refusal`, telling the browser to come back after
/// `retryAfter`. The language is the first path segment below `deployPath` when the toolkit
/// speaks it ("/th/..."), else the browser's first choice, else English. A widget set's answer
/// is status 200: browsers run no script from any other status.
Http::Response refusalAnswer(const Http::Request& request, EntryPointType type, Refusal refusal,
                             std::chrono::seconds retryAfter, const std::string& deployPath);

} // namespace Wt::detail
