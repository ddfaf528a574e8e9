#include <Wt/Http/ContentEncoding.h>

#include "Decoding.h"
#include "TestServer.h"

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WResource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <set>

namespace Wt {
namespace {

using Http::ContentEncoding;
using test::request;
using test::TestSite;

/// A few kilobytes of style sheet, as text files are.
std::string styleSheet()
{
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += ".rule-" + std::to_string(i) + " { color: #" + std::to_string(100 + i) +
            "; margin: " + std::to_string(i % 7) + "px; }\n";
  return text;
}

/// Answers a text of a few kilobytes, as a page or a feed is.
class TextResource : public WResource {
public:
  ~TextResource() override { beingDeleted(); }
  void handleRequest(const Http::Request&, Http::Response& response) override
  {
    response.setMimeType("text/html; charset=utf-8");
    response.out() << styleSheet();
  }
};

const struct {
  const char* acceptEncoding; // nullptr: no header
  const char* contentEncoding;
} kCases[] = {
    {nullptr, ""},
    {"gzip", "gzip"},
    {"br", "br"},
    {"gzip, deflate, br", "br"},
    {"br;q=0, gzip", "gzip"},
    {"gzip;q=0.5, br;q=0.0", "gzip"},
    {"*", "br"},
    {"br;q=0, *", "gzip"},
    {"gzip;q=0", ""},
    {"identity", ""},
    {"deflate", ""},
};

std::vector<std::string> headersFor(const char* acceptEncoding)
{
  if (!acceptEncoding)
    return {};
  return {std::string("Accept-Encoding: ") + acceptEncoding};
}

// Asks for `target` in each case's encoding: the answer is in the encoding the case expects,
// says that it varies with Accept-Encoding, and decodes to `text`. Gives each answer to
// `more` (with the case's name) for what else the caller checks.
template <class More>
void expectEachEncoding(int port, const std::string& target, const std::string& text, More more)
{
  for (const auto& c : kCases) {
    const char* name = c.acceptEncoding ? c.acceptEncoding : "(none)";
    const auto answer = request(port, "GET", target, headersFor(c.acceptEncoding));
    ASSERT_EQ(answer.status, 200) << name;
    EXPECT_EQ(answer.header("content-encoding"), c.contentEncoding) << name;
    EXPECT_EQ(answer.header("vary"), "Accept-Encoding") << name;
    EXPECT_EQ(test::decoded(answer.body, answer.header("content-encoding")), text) << name;
    more(c.acceptEncoding, name, answer);
  }
}

TEST(Compression, FilesAnswerTheEncodingAskedForWithTheSameBytes)
{
  TestSite site;
  const std::string text = styleSheet();
  site.folder().write("docroot/css/site.css", text);
  site.folder().write("docroot/images/logo.png", std::string(4000, 'p'));
  const int port = site.start();

  std::set<std::string> etags;
  expectEachEncoding(port, "/css/site.css", text,
                     [&](const char* acceptEncoding, const char* name, const auto& answer) {
                       if (!answer.header("content-encoding").empty()) {
                         EXPECT_LT(answer.body.size(), text.size() / 2) << name;
                       }
                       etags.insert(answer.header("etag"));

                       auto conditional = headersFor(acceptEncoding);
                       conditional.push_back("If-None-Match: " + answer.header("etag"));
                       const auto again = request(port, "GET", "/css/site.css", conditional);
                       EXPECT_EQ(again.status, 304) << name;
                     });
  // One tag per variant, so that a cache never takes one encoding for another.
  EXPECT_EQ(etags.size(), 3u);

  const auto range =
      request(port, "GET", "/css/site.css", {"Accept-Encoding: br", "Range: bytes=0-5"});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.header("content-encoding"), "");
  EXPECT_EQ(range.body, text.substr(0, 6));

  const auto image = request(port, "GET", "/images/logo.png", {"Accept-Encoding: gzip, br"});
  EXPECT_EQ(image.header("content-encoding"), "");
  EXPECT_EQ(image.header("vary"), "");
  EXPECT_EQ(image.body, std::string(4000, 'p'));
}

TEST(Compression, ResourcesAndPagesAreCompressedOnTheFlyWithTheSameBytes)
{
  TestSite site;
  TextResource resource;
  site.create().addResource(&resource, "/text");
  const int port = site.start();
  expectEachEncoding(port, "/text", styleSheet(), [](const char*, const char*, const auto&) {});
}

TEST(Compression, CompressedDataDecodesToTheInput)
{
  // Longer than the window of answers made on the fly, with repeats farther apart than it.
  std::string varied;
  std::uint32_t state = 12345;
  while (varied.size() < 600000) {
    state = state * 1103515245u + 12345u;
    varied += "<li>" + std::to_string(state >> 8) + "</li>";
    if (varied.size() % 7 == 0)
      varied += varied.substr(0, 300);
  }
  const std::string inputs[] = {"", "a", styleSheet(), std::string(100000, '\0'), varied};
  for (const auto& input : inputs)
    for (const auto encoding : {ContentEncoding::Gzip, ContentEncoding::Brotli})
      for (const auto effort : {Http::CompressionEffort::Kept, Http::CompressionEffort::OnTheFly}) {
        const std::string body = Http::compress(input, encoding, effort);
        EXPECT_EQ(test::decoded(body, Http::contentEncodingName(encoding)), input);
        // An answer holds its body until it is written: no more than the compressed bytes.
        EXPECT_LE(body.capacity(), std::max<std::size_t>(body.size(), 15)) << input.size();
      }
}

TEST(Compression, TextTypesAreCompressible)
{
  for (const char* type : {"text/html; charset=utf-8", "text/css", "application/javascript",
                           "application/rss+xml", "image/svg+xml", "application/json"})
    EXPECT_TRUE(Http::isCompressibleType(type)) << type;
  for (const char* type : {"image/png", "image/jpeg", "application/octet-stream", "font/woff2", ""})
    EXPECT_FALSE(Http::isCompressibleType(type)) << type;
}

} // namespace
} // namespace Wt
