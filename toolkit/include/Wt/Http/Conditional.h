#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace Wt::Http {

/// Validators of conditional requests, for resources that answer 304 Not Modified.

/// True when an `If-None-Match` value names `etag` (a quoted entity tag; "W/" prefixes are
/// ignored, as a GET compares weakly) or is "*". An empty value matches nothing.
bool matchesEntityTag(std::string_view ifNoneMatch, std::string_view etag);

/// True when an `If-Modified-Since` value is a date at or after `modified`. A value that is
/// not a date in the HTTP format matches nothing.
bool unmodifiedSince(std::string_view ifModifiedSince, std::time_t modified);

/// True when a request with these header values may get 304 for a body with `etag` last
/// changed at `modified`: `If-None-Match` decides when present, else `If-Modified-Since`.
bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 std::string_view etag, std::time_t modified);

/// "Sun, 06 Nov 1994 08:49:37 GMT", for `Last-Modified`.
std::string httpDate(std::time_t time);

} // namespace Wt::Http
