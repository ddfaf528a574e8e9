/*
 * Answers requests for the runtime script from three prepared bodies, one per content encoding,
 * each with its own entity tag. The encoding negotiated for the request selects the body, and a
 * matching tag turns the answer into a 304 without one.
 */
#include "app/RuntimeScript.h"

#include "app/PageWriter.h"

#include <Wt/Http/Conditional.h>
#include <Wt/Http/ContentEncoding.h>
#include <Wt/Utils.h>

#include <array>
#include <string>

namespace Wt::detail {

namespace {

struct Variant {
  std::string body;
  std::string etag;
};

/// Indexed by `Http::ContentEncoding`.
using Variants = std::array<Variant, 3>;
// A reordered enum would otherwise send one encoding's bytes under another's name.
static_assert(static_cast<int>(Http::ContentEncoding::Identity) == 0 &&
              static_cast<int>(Http::ContentEncoding::Gzip) == 1 &&
              static_cast<int>(Http::ContentEncoding::Brotli) == 2);

const Variants& variants()
{
  // A function-local static is initialized once even when first requests arrive together; the
  // others wait for the compression to finish.
  static const Variants kept = [] {
    const std::string& source = RuntimePaths::source();
    // The tags share a prefix taken from the source's hash and differ in their suffix, since each
    // encoding's bytes differ.
    const std::string tag = Utils::hexEncode(Utils::sha1(source)).substr(0, 20);
    Variants made;
    made[0] = {source, "\"" + tag + "\""};
    made[1] = {Http::compress(source, Http::ContentEncoding::Gzip, Http::CompressionEffort::Kept),
               "\"" + tag + "-gz\""};
    made[2] = {Http::compress(source, Http::ContentEncoding::Brotli, Http::CompressionEffort::Kept),
               "\"" + tag + "-br\""};
    return made;
  }();
  return kept;
}

} // namespace

Http::Response runtimeScriptAnswer(const Http::Request& request)
{
  const Http::ContentEncoding encoding = Http::preferredEncoding(request);
  const Variant& variant = variants()[static_cast<std::size_t>(encoding)];
  Http::Response response;
  response.setMimeType("application/javascript; charset=utf-8");
  response.addHeader("Cache-Control", "public, max-age=31536000, immutable");
  response.addHeader("Vary", "Accept-Encoding");
  response.addHeader("ETag", variant.etag);
  // The script never changes while the process runs: the tag alone decides.
  if (Http::matchesEntityTag(request.headerValue("If-None-Match"), variant.etag)) {
    // The caching headers are already set by now, so the 304 carries them too.
    response.setStatus(304);
    return response;
  }
  if (encoding != Http::ContentEncoding::Identity)
    response.addHeader("Content-Encoding", Http::contentEncodingName(encoding));
  response.setBody(variant.body);
  return response;
}

} // namespace Wt::detail
