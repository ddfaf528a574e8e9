#include <Wt/Http/ContentEncoding.h>

#include <Wt/Http/Request.h>

#include "http/HeaderWhitespace.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <stdexcept>

namespace Wt::Http {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

/// Whether a "q=" parameter list refuses the coding (q=0, 0.0, 0.00 ...).
bool refused(std::string_view parameters)
{
  const auto q = parameters.find("q=");
  if (q == std::string_view::npos)
    return false;
  const auto value = detail::trimmedHeaderWhitespace(parameters.substr(q + 2));
  return !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
}

std::string gzip(std::string_view data, int level)
{
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start the compressor");
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    throw std::runtime_error("gzip: compression failed");
  // A copy of its own size: the answer holds the body until it is written.
  return out.substr(0, stream.total_out);
}

// The encoder's memory follows its window (a 4 MB window takes 10 MB for a page of 400 kB at
// quality 4, 2.8 MB with 256 kB), and a window longer than the data gains nothing.
int brotliWindowBits(std::size_t size, int largest)
{
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < largest && (std::size_t(1) << bits) - 16 < size)
    ++bits;
  return bits;
}

std::string brotli(std::string_view data, int quality, int largestWindowBits)
{
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size ? size : data.size() + 1024, '\0');
  size = out.size();
  if (!BrotliEncoderCompress(quality, brotliWindowBits(data.size(), largestWindowBits),
                             BROTLI_MODE_TEXT, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli: compression failed");
  // A copy of its own size, as above.
  return out.substr(0, size);
}

} // namespace

ContentEncoding preferredEncoding(std::string_view acceptEncoding)
{
  bool brotliNamed = false, brotliOk = false, gzipNamed = false, gzipOk = false;
  bool anyOk = false;
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    const auto item = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const auto semicolon = item.find(';');
    const auto coding = detail::trimmedHeaderWhitespace(item.substr(0, semicolon));
    const bool ok = semicolon == std::string_view::npos || !refused(item.substr(semicolon + 1));
    if (equalsIgnoringCase(coding, "br")) {
      brotliNamed = true;
      brotliOk = ok;
    } else if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
      gzipNamed = true;
      gzipOk = ok;
    } else if (coding == "*") {
      anyOk = ok;
    }
  }
  if (brotliNamed ? brotliOk : anyOk)
    return ContentEncoding::Brotli;
  if (gzipNamed ? gzipOk : anyOk)
    return ContentEncoding::Gzip;
  return ContentEncoding::Identity;
}

ContentEncoding preferredEncoding(const Request& request)
{
  return preferredEncoding(request.headerValue("Accept-Encoding"));
}

const char* contentEncodingName(ContentEncoding encoding)
{
  switch (encoding) {
  case ContentEncoding::Gzip:
    return "gzip";
  case ContentEncoding::Brotli:
    return "br";
  case ContentEncoding::Identity:
    break;
  }
  return "";
}

bool isCompressibleType(std::string_view mimeType)
{
  const auto type = detail::trimmedHeaderWhitespace(mimeType.substr(0, mimeType.find(';')));
  if (type.rfind("text/", 0) == 0)
    return true;
  for (const std::string_view known :
       {"application/javascript", "application/json", "application/xml", "application/rss+xml",
        "application/atom+xml", "application/xhtml+xml", "image/svg+xml", "application/wasm",
        "application/manifest+json"})
    if (type == known)
      return true;
  return false;
}

std::string compress(std::string_view data, ContentEncoding encoding, CompressionEffort effort)
{
  const bool kept = effort == CompressionEffort::Kept;
  switch (encoding) {
  case ContentEncoding::Gzip:
    return gzip(data, kept ? 9 : 5);
  case ContentEncoding::Brotli:
    // The best quality costs about a second per megabyte; past a few pages of text, less. An
    // answer made for one request is compressed by many threads at once: its window stays
    // short, so that the memory they take while compressing stays small.
    if (kept)
      return brotli(data, data.size() <= 64 * 1024 ? 11 : 9, BROTLI_DEFAULT_WINDOW);
    return brotli(data, 4, 18);
  case ContentEncoding::Identity:
    break;
  }
  return std::string(data);
}

} // namespace Wt::Http
