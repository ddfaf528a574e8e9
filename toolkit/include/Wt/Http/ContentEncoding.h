#pragma once

#include <string>
#include <string_view>

namespace Wt::Http {

class Request;

/// How a body travels: as it is, or compressed the way the client asked.
enum class ContentEncoding { Identity, Gzip, Brotli };

/// How hard to compress: `Kept` for a body compressed once and sent many times (files, a
/// cached feed), `OnTheFly` for a body made for one answer (a page).
enum class CompressionEffort { Kept, OnTheFly };

/// The best encoding that an `Accept-Encoding` value allows: Brotli, then gzip, then none
/// ("q=0" refuses one, "*" stands for those not named). Reads a bounded header only.
ContentEncoding preferredEncoding(std::string_view acceptEncoding);

/// The same for the `Accept-Encoding` header of `request`.
ContentEncoding preferredEncoding(const Request& request);

/// The `Content-Encoding` token ("br", "gzip"), empty for `Identity`.
const char* contentEncodingName(ContentEncoding encoding);

/// True for types that compress well: text, JavaScript, JSON, XML, SVG, WebAssembly.
/// `mimeType` may carry parameters ("text/html; charset=utf-8").
bool isCompressibleType(std::string_view mimeType);

/// `data` compressed with `encoding` (for `Identity`, a copy). Thread safe. Throws
/// `std::runtime_error` when the library fails (out of memory).
std::string compress(std::string_view data, ContentEncoding encoding, CompressionEffort effort);

} // namespace Wt::Http
