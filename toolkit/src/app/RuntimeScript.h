#pragma once

// The answer for the runtime script. The script is compiled into the binary, so its gzip and
// Brotli forms are made once, on the first request, and kept for the life of the process.

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>

namespace Wt::detail {

/// The runtime script in the encoding `request` accepts best, with `Vary: Accept-Encoding`, an
/// entity tag per encoding and a year's `immutable` caching (its path names its version);
/// 304 when `If-None-Match` names the tag. Thread safe.
Http::Response runtimeScriptAnswer(const Http::Request& request);

} // namespace Wt::detail
