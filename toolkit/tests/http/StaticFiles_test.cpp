/*
 * Runs a server over a temporary document root and checks how files under it are answered: type,
 * validators, ranges, caching and the paths that are refused. The fixture's tests share a few
 * small files and symbolic links, while the tests for large files build their own sites with
 * contents of 300 KiB to 5 MiB. Several tests take an ETag or version from one answer, use it in a
 * later request, then rewrite the file and expect the old value to stop matching. The last one
 * sends six requests over one connection and splits the combined output with answersOf.
 */
#include "http/StaticFiles.h"

#include "Decoding.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace Wt::detail {
namespace {

using test::request;
using test::TestSite;

class StaticFilesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    site_.folder().write("docroot/css/site.css", "body{}");
    site_.folder().write("docroot/favicon.ico", "icon");
    // The length is given because the contents begin with a zero byte; built from the literal
    // alone, the string would be empty.
    site_.folder().write("docroot/webasm/program.wasm", std::string("\0asm", 4));
    site_.folder().write("approot/secret.xml", "<secret/>");
    site_.folder().write("outside.txt", "outside");
    // Two links inside the document root lead out of it, one to the site folder and one to the
    // application root. The third, alias.css, stays inside. The tests refuse the first two and
    // serve the last, so the place a link leads to counts, not the link itself.
    std::filesystem::create_symlink(site_.folder().path() / "outside.txt",
                                    site_.docRoot() / "css/out.txt");
    std::filesystem::create_symlink(site_.appRoot() / "secret.xml",
                                    site_.docRoot() / "css/secret.xml");
    std::filesystem::create_symlink(site_.docRoot() / "css/site.css",
                                    site_.docRoot() / "css/alias.css");
    site_.create().addEntryPoint(EntryPointType::Application, nullptr);
    port_ = site_.start();
  }

  TestSite site_;
  int port_ = 0;
};

TEST_F(StaticFilesTest, ServesFilesWithTheirTypeAndValidators)
{
  // The alias is served with the contents of its target, and %2e in a name is decoded to a dot
  // before the file and its type are looked up.
  const struct {
    const char* target;
    const char* type;
    std::string body;
  } cases[] = {
      {"/css/site.css", "text/css; charset=utf-8", "body{}"},
      {"/css/alias.css", "text/css; charset=utf-8", "body{}"},
      {"/favicon.ico", "image/x-icon", "icon"},
      {"/webasm/program.wasm", "application/wasm", std::string("\0asm", 4)},
      {"/css/site%2ecss", "text/css; charset=utf-8", "body{}"},
  };
  for (const auto& c : cases) {
    const auto answer = request(port_, "GET", c.target);
    EXPECT_EQ(answer.status, 200) << c.target;
    EXPECT_EQ(answer.header("content-type"), c.type) << c.target;
    EXPECT_EQ(answer.body, c.body) << c.target;
    EXPECT_FALSE(answer.header("etag").empty()) << c.target;
    EXPECT_FALSE(answer.header("last-modified").empty()) << c.target;
    // These headers are expected on static files of each type in the table, so the loop checks
    // them for every row.
    EXPECT_EQ(answer.header("x-content-type-options"), "nosniff") << c.target;
    EXPECT_EQ(answer.header("referrer-policy"), "strict-origin-when-cross-origin") << c.target;
    EXPECT_EQ(answer.header("x-frame-options"), "SAMEORIGIN") << c.target;
  }
}

TEST_F(StaticFilesTest, ConditionalRequestsGet304UntilTheFileChanges)
{
  const auto first = request(port_, "GET", "/css/site.css");
  const auto etag = first.header("etag");
  const auto modified = first.header("last-modified");

  // If-None-Match may list several tags, and a weak tag (W/) matches the strong one with the same
  // text. A date that cannot be read is ignored, which gives the full file instead of an error.
  const struct {
    std::string header;
    int status;
  } cases[] = {
      {"If-None-Match: " + etag, 304},
      {"If-None-Match: \"other\", " + etag, 304},
      {"If-None-Match: W/" + etag, 304},
      {"If-None-Match: \"other\"", 200},
      {"If-Modified-Since: " + modified, 304},
      {"If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT", 200},
      {"If-Modified-Since: not a date", 200},
  };
  for (const auto& c : cases) {
    const auto answer = request(port_, "GET", "/css/site.css", {c.header});
    EXPECT_EQ(answer.status, c.status) << c.header;
    // The body has to be empty exactly when the status is 304.
    EXPECT_EQ(answer.body.empty(), c.status == 304) << c.header;
  }

  // The file grows from 6 to 15 bytes, so the old tag no longer matches and the new contents are
  // sent.
  site_.folder().write("docroot/css/site.css", "body{color:red}");
  const auto changed = request(port_, "GET", "/css/site.css", {"If-None-Match: " + etag});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "body{color:red}");
  EXPECT_NE(changed.header("etag"), etag);
}

TEST_F(StaticFilesTest, SendsTheByteRangeAskedFor)
{
  const struct {
    std::string range;
    int status;
    const char* body;
    const char* contentRange;
  } cases[] = {
      {"Range: bytes=0-1", 206, "bo", "bytes 0-1/6"},
      {"Range: bytes=2-", 206, "dy{}", "bytes 2-5/6"},
      {"Range: bytes=-2", 206, "{}", "bytes 4-5/6"},
      {"Range: bytes=4-100", 206, "{}", "bytes 4-5/6"},
      {"Range: bytes=6-", 416, "Range Not Satisfiable\n", "bytes */6"},
      {"Range: bytes=0-1,3-4", 200, "body{}", ""},
      {"Range: items=0-1", 200, "body{}", ""},
      {"Range: bytes=3-1", 200, "body{}", ""},
      {"Range: bytes=x-", 200, "body{}", ""},
  };
  for (const auto& c : cases) {
    const auto answer = request(port_, "GET", "/css/site.css", {c.range});
    EXPECT_EQ(answer.status, c.status) << c.range;
    EXPECT_EQ(answer.body, c.body) << c.range;
    EXPECT_EQ(answer.header("content-range"), c.contentRange) << c.range;
  }
  // If-Range makes the range depend on the tag: with the current one the part is sent, with
  // another one the whole file, so a client never joins parts of two versions.
  const auto etag = request(port_, "GET", "/css/site.css").header("etag");
  EXPECT_EQ(
      request(port_, "GET", "/css/site.css", {"Range: bytes=0-1", "If-Range: " + etag}).status,
      206);
  EXPECT_EQ(request(port_, "GET", "/css/site.css", {"Range: bytes=0-1", "If-Range: \"old\""}).body,
            "body{}");
}

TEST_F(StaticFilesTest, HeadSendsTheHeadersOnly)
{
  const std::string raw =
      test::exchange(port_, "HEAD /css/site.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const auto answer = test::parseAnswer(raw);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("content-length"), "6");
  // Looks at the raw bytes after the blank line, since the head announces 6 bytes that must not
  // follow.
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "");
}

TEST_F(StaticFilesTest, RefusesWhatLeavesTheDocumentRootOrIsNoFile)
{
  // Two kinds of refusal: a path with a dot segment, an encoded backslash or a zero byte is a bad
  // request, 400, while a well-formed path that ends at a directory, a missing file or a link
  // leading outside gives 404. The encoded spellings check that decoding comes before the test for
  // dot segments.
  const struct {
    const char* target;
    int status;
  } cases[] = {
      {"/css/missing.css", 404},
      {"/missing.txt", 200}, // not a static path: the application entry point answers
      {"/css", 404},
      {"/css/", 404},
      {"/css/out.txt", 404},
      {"/css/secret.xml", 404},
      {"/css/../../outside.txt", 400},
      {"/css/%2e%2e/%2e%2e/outside.txt", 400},
      {"/css/%2E%2E/%2E%2E/approot/secret.xml", 400},
      {"/css/..%2f..%2foutside.txt", 400},
      {"/css/..%2F..%2Foutside.txt", 400},
      {"/css/..%5c..%5coutside.txt", 400},
      {"/css/site.css%00.txt", 400},
      {"/css/./site.css", 400},
      {"/../approot/secret.xml", 400},
  };
  for (const auto& c : cases) {
    const auto answer = request(port_, "GET", c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    // Several targets contain these words themselves, so an error page that repeated the path
    // would fail here just as leaked contents would.
    EXPECT_EQ(answer.body.find("outside"), std::string::npos) << c.target;
    EXPECT_EQ(answer.body.find("secret"), std::string::npos) << c.target;
  }
}

TEST_F(StaticFilesTest, BackupEditorAndHiddenFilesAreNeverServed)
{
  // The marks count at each level of the path: "old~" and ".hidden" are folders, and the files
  // inside them have ordinary names.
  const char* files[] = {
      "docroot/css/site.css~",         "docroot/css/site.css.bak", "docroot/css/.site.css.swp",
      "docroot/css/site.swp",          "docroot/.git/config",      "docroot/css/.hidden/x.css",
      "docroot/css/old~/x.css",        "docroot/index.html~",      "docroot/.htpasswd",
      "docroot/css/deep/er/x.css.bak",
  };
  // The files really exist, so a 404 below comes from the name and not from a missing file.
  for (const char* file : files)
    site_.folder().write(file, "leaked");
  for (const char* file : files) {
    // Cutting the 7 characters of "docroot" leaves the request target: "docroot/css/site.css~"
    // becomes "/css/site.css~".
    const std::string target = std::string(file).substr(std::string("docroot").size());
    // The second spelling is the same for each file: .site.css.swp with its leading dot encoded,
    // so the rule has to look at the decoded name.
    for (const std::string& spelled : {target, std::string("/css/%2e") + "site.css.swp"}) {
      const auto answer = request(port_, "GET", spelled);
      // Files directly under the root, such as /.htpasswd, must give 404 too and not fall through
      // to the application, which would answer 200.
      EXPECT_EQ(answer.status, 404) << spelled;
      EXPECT_EQ(answer.body.find("leaked"), std::string::npos) << spelled;
    }
  }
  // Names that only contain the marks are files like any other.
  site_.folder().write("docroot/css/a.bak.css", "kept");
  site_.folder().write("docroot/css/a~b.css", "kept");
  EXPECT_EQ(request(port_, "GET", "/css/a.bak.css").body, "kept");
  EXPECT_EQ(request(port_, "GET", "/css/a~b.css").body, "kept");
}

TEST_F(StaticFilesTest, VersionedLinksAreKeptForGoodAndOthersBriefly)
{
  // The version is a text of 12 characters that links carry as the parameter v. A missing file and
  // a name that is never served both give an empty string.
  const std::string version = site_.server().staticFileVersion("/css/site.css");
  ASSERT_EQ(version.size(), 12u);
  EXPECT_EQ(site_.server().staticFileVersion("/css/missing.css"), "");
  EXPECT_EQ(site_.server().staticFileVersion("/css/site.css~"), "");

  // The long lifetime, 31536000 seconds or 365 days, needs a parameter named exactly v whose whole
  // value is the current version. One extra character, another version or the name xv gives 300
  // seconds, but still the file.
  const struct {
    std::string target;
    const char* cacheControl;
  } cases[] = {
      {"/css/site.css?v=" + version, "public, max-age=31536000, immutable"},
      {"/css/site.css?x=1&v=" + version, "public, max-age=31536000, immutable"},
      {"/css/site.css", "public, max-age=300"},
      {"/css/site.css?v=0123456789ab", "public, max-age=300"},
      {"/css/site.css?v=" + version + "0", "public, max-age=300"},
      {"/css/site.css?xv=" + version, "public, max-age=300"},
  };
  for (const auto& c : cases) {
    const auto answer = request(port_, "GET", c.target);
    EXPECT_EQ(answer.status, 200) << c.target;
    EXPECT_EQ(answer.body, "body{}") << c.target;
    EXPECT_EQ(answer.header("cache-control"), c.cacheControl) << c.target;
  }

  // After the rewrite a link with the old version still gets an answer, though with the brief
  // lifetime: otherwise the new contents would be kept for a year under the old link.
  site_.folder().write("docroot/css/site.css", "body{color:blue}");
  EXPECT_NE(site_.server().staticFileVersion("/css/site.css"), version);
  EXPECT_EQ(request(port_, "GET", "/css/site.css?v=" + version).header("cache-control"),
            std::string("public, max-age=300"));
}

TEST_F(StaticFilesTest, OnlyReadingMethodsAreAllowed)
{
  // A static file allows less than the server as a whole, and Allow has to name just what this
  // path takes.
  const auto answer = request(port_, "POST", "/css/site.css", {}, "x=1");
  EXPECT_EQ(answer.status, 405);
  EXPECT_EQ(answer.header("allow"), "GET, HEAD");
}

TEST(StaticFilesLarge, StreamsFilesLargerThanTheCache)
{
  TestSite site;
  // 5 MiB plus 17 bytes, so the size is no round multiple of a block and the last piece is a short
  // one.
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>('a' + i % 26);
  site.folder().write("docroot/sounds/big.mp3", big);
  const int port = site.start();
  const auto answer = request(port, "GET", "/sounds/big.mp3");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("content-type"), "audio/mpeg");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes when it fails.
  EXPECT_TRUE(answer.body == big);

  // The range starts at 5 * 1024 * 1024 = 5242880 and asks for 20 bytes, but only 17 are left.
  // Both the server and substr cut it there, so the two sides agree.
  const auto part = request(port, "GET", "/sounds/big.mp3", {"Range: bytes=5242880-5242899"});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, big.substr(5242880, 20));

  // Clients that hang up in the middle of a file cost the server nothing but their socket.
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string get = "GET /sounds/big.mp3 HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, get.data(), get.size(), 0), static_cast<ssize_t>(get.size()));
    char first[1024];
    // Waiting for the first bytes makes sure the server has begun its answer; the close then comes
    // with most of the file unread.
    ASSERT_GT(::recv(fd, first, sizeof first, 0), 0);
    ::close(fd);
  }
  // After eight broken transfers the server must still answer. The contents repeat the alphabet,
  // so the first three bytes are "abc".
  EXPECT_EQ(request(port, "GET", "/sounds/big.mp3", {"Range: bytes=0-2"}).body, "abc");
}

/// The answers of `raw`, one after the other, each with its own head and body.
std::vector<test::HttpAnswer> answersOf(const std::string& raw)
{
  std::vector<test::HttpAnswer> answers;
  // `at` stands at the start of an answer. A rest without a complete head ends the loop and is
  // dropped.
  for (std::size_t at = 0; at < raw.size();) {
    const auto headEnd = raw.find("\r\n\r\n", at);
    if (headEnd == std::string::npos)
      break;
    answers.push_back(test::parseAnswer(raw.substr(at)));
    // A 304 has no body, whatever follows it.
    if (answers.back().status == 304)
      answers.back().body.clear();
    // Skips the head, the four bytes of the blank line and the body. This holds only if
    // parseAnswer gives the body as it was sent, still compressed, and ends it where that answer
    // ends.
    at = headEnd + 4 + answers.back().body.size();
  }
  return answers;
}

TEST(StaticFilesLarge, AnswersConditionalHeadAndChangedRequestsForStreamedFiles)
{
  TestSite site;
  // 600 KiB of one letter: the contents can later be replaced by others of the same length,
  // leaving the size as no sign of a change.
  std::string big(600 * 1024, 'x');
  site.folder().write("docroot/files/big.bin", big);
  const int port = site.start();

  const auto first = request(port, "GET", "/files/big.bin");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.body == big);
  EXPECT_EQ(first.header("content-type"), "application/octet-stream");
  EXPECT_EQ(first.header("accept-ranges"), "bytes");
  EXPECT_EQ(first.header("cache-control"), "public, max-age=300");
  EXPECT_EQ(first.header("x-content-type-options"), "nosniff");
  ASSERT_FALSE(first.header("etag").empty());
  ASSERT_FALSE(first.header("last-modified").empty());

  EXPECT_EQ(
      request(port, "GET", "/files/big.bin", {"If-None-Match: " + first.header("etag")}).status,
      304);
  EXPECT_EQ(request(port, "GET", "/files/big.bin",
                    {"If-Modified-Since: " + first.header("last-modified")})
                .status,
            304);
  // HEAD announces the full size of 614400 bytes and sends none of them.
  const auto head = request(port, "HEAD", "/files/big.bin");
  EXPECT_EQ(head.header("content-length"), std::to_string(big.size()));
  EXPECT_EQ(head.body, "");

  // Same size, new contents and time: what the server kept of the file must not stand in for it.
  big.assign(big.size(), 'y');
  site.folder().write("docroot/files/big.bin", big);
  // Moves the time forward by five seconds, since two writes in quick succession could otherwise
  // carry the same timestamp and make the files look alike.
  std::filesystem::last_write_time(
      site.docRoot() / "files/big.bin",
      std::filesystem::last_write_time(site.docRoot() / "files/big.bin") + std::chrono::seconds(5));
  const auto changed =
      request(port, "GET", "/files/big.bin", {"If-None-Match: " + first.header("etag")});
  EXPECT_EQ(changed.status, 200);
  EXPECT_TRUE(changed.body == big);
  EXPECT_NE(changed.header("etag"), first.header("etag"));

  // The server has just sent this file, but once it is gone from the disk nothing it kept may be
  // served.
  std::filesystem::remove(site.docRoot() / "files/big.bin");
  EXPECT_EQ(request(port, "GET", "/files/big.bin").status, 404);
}

// One connection answers kept, compressed, streamed, partial and conditional requests in turn:
// nothing of one answer's head may stay in the next one's.
TEST(StaticFilesLarge, AnswersOnOneConnectionKeepTheirOwnHeaders)
{
  TestSite site;
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += ".rule-" + std::to_string(i) + " { margin: " + std::to_string(i % 9) + "px; }\n";
  std::string big(300 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 % 251);
  site.folder().write("docroot/css/site.css", text);
  site.folder().write("docroot/files/big.bin", big);
  const int port = site.start();
  // Fetched without Accept-Encoding, as is the conditional request below, so both refer to the
  // uncompressed form.
  const std::string cssTag = request(port, "GET", "/css/site.css").header("etag");

  // Extra headers must bring their own line ends; the final "\r\n" here is the blank line that
  // closes the head.
  const auto get = [](const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
  };
  // The order matters: a plain request follows the compressed one, another follows the partial
  // one, and a full file follows the 304, so a header left behind would show in the next answer.
  const std::string raw = test::exchange(
      port, get("/css/site.css", "Accept-Encoding: br\r\n") + get("/files/big.bin") +
                get("/files/big.bin", "Range: bytes=10-19\r\n") + get("/css/site.css") +
                get("/css/site.css", "If-None-Match: " + cssTag + "\r\n") +
                get("/files/big.bin", "Connection: close\r\n"));
  const auto answers = answersOf(raw);
  // The checks below index up to answers[5], so a wrong count has to stop the test here.
  ASSERT_EQ(answers.size(), 6u);

  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].header("content-encoding"), "br");
  EXPECT_EQ(test::decoded(answers[0].body, "br"), text);

  EXPECT_EQ(answers[1].status, 200);
  // Content-Encoding and Vary belonged to the compressed stylesheet before it.
  EXPECT_EQ(answers[1].header("content-encoding"), "");
  EXPECT_EQ(answers[1].header("vary"), "");
  EXPECT_TRUE(answers[1].body == big);

  EXPECT_EQ(answers[2].status, 206);
  EXPECT_EQ(answers[2].header("content-range"), "bytes 10-19/" + std::to_string(big.size()));
  EXPECT_EQ(answers[2].body, big.substr(10, 10));

  EXPECT_EQ(answers[3].status, 200);
  // The answer before was a part of another file, and the first request for this stylesheet got it
  // compressed; neither may mark this plain, complete one.
  EXPECT_EQ(answers[3].header("content-range"), "");
  EXPECT_EQ(answers[3].header("content-encoding"), "");
  EXPECT_EQ(answers[3].header("content-type"), "text/css; charset=utf-8");
  EXPECT_EQ(answers[3].body, text);

  EXPECT_EQ(answers[4].status, 304);
  EXPECT_EQ(answers[4].header("etag"), cssTag);
  // The 304 keeps the tag but carries no length and no body, so the next answer begins right after
  // its blank line.
  EXPECT_EQ(answers[4].header("content-length"), "");
  EXPECT_EQ(answers[4].body, "");

  EXPECT_EQ(answers[5].status, 200);
  EXPECT_TRUE(answers[5].body == big);
  EXPECT_TRUE(answers[5].closed);
}

} // namespace
} // namespace Wt::detail
