/*
 * Tests the blog's RSS feed from outside, over real HTTP against a server with its own database. A
 * test stores posts through `site`, requests the feed, and then looks either at the raw bytes or
 * at what an independent feed parser makes of them. Raw checks pin down the encoding, while parsed
 * checks show that a reader gets the intended text back. Later tests cover the HTTP side:
 * conditional and compressed requests, a failing database and many clients at once.
 */
#include "blog/view/BlogRSSFeed.h"

#include "Decoding.h"
#include "FeedClient.h"
#include "FeedReader.h"
#include "FeedSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <thread>
#include <vector>

using testing::ElementsAreArray;
using testing::MatchesRegex;

namespace {

// GoogleTest builds a new fixture for every test, so each starts with an empty blog and a new
// server, and no post leaks from one test to the next.
class BlogRSSFeedTest : public testing::Test {
protected:
  FeedSite site;
  // A fixed Monday keeps the dates and permalinks below literal: `daysLater(1)` is Tuesday 6 March
  // 2018 at 09:00, found in links as 2018/03/06.
  const Wt::WDateTime start = Wt::WDateTime(Wt::WDate(2018, 3, 5), Wt::WTime(9, 0));

  // Negative days work as well: -1 gives 4 March.
  Wt::WDateTime daysLater(int days) const { return start.addSecs(days * 86400LL); }

  // The raw document of one request, after checking the answer is a feed.
  std::string fetch(const std::string& target = FeedSite::feedPath,
                    const std::string& host = "orvanta.example:8080")
  {
    FeedClient client(site.port());
    const FeedAnswer answer = client.get(target, host);
    // These are EXPECT checks because GoogleTest's ASSERT macros can only leave a function that
    // returns void. After a failure the body is still returned, and the caller's checks run on it.
    EXPECT_EQ(200, answer.status) << target;
    EXPECT_EQ("application/rss+xml", answer.contentType) << target;
    return answer.body;
  }

  // The document as a feed reader shows it; it must be well-formed RSS 2.0.
  ParsedFeed fetchParsed(const std::string& target = FeedSite::feedPath,
                         const std::string& host = "orvanta.example:8080")
  {
    const std::string document = fetch(target, host);
    ParsedFeed feed = readFeed(document);
    EXPECT_TRUE(feed.wellFormed) << feed.error << "\n" << document;
    EXPECT_EQ("rss20", feed.version);
    return feed;
  }

  static std::vector<std::string> titles(const ParsedFeed& feed)
  {
    std::vector<std::string> result;
    for (const auto& entry : feed.entries)
      result.push_back(entry.title);
    return result;
  }
};

TEST_F(BlogRSSFeedTest, DocumentHoldsTheChannelAndItsItemsNewestFirst)
{
  site.addPost({"First post", start, Post::Published, "<p>A brief.</p>", "<p>The rest.</p>"});
  site.addPost({"Second post", daysLater(1), Post::Published, "<p>Brief only.</p>", ""});

  // Compared byte for byte, so indentation and the newline after the last tag count. Only the
  // first post has a body, and so only its description ends in a link to the rest.
  const std::string expected = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0">
  <channel>
    <title>Orvanta blog</title>
    <link>http://orvanta.example:8080/wt/blog</link>
    <description>We care about our webtoolkits.</description>
    <item>
      <title>Second post</title>
      <pubDate>Tue, 6 Mar 2018 09:00:00 UTC</pubDate>
      <guid isPermaLink="true">http://orvanta.example:8080/wt/blog/2018/03/06/second_post</guid>
      <description><![CDATA[<p>Brief only.</p>]]></description>
    </item>
    <item>
      <title>First post</title>
      <pubDate>Mon, 5 Mar 2018 09:00:00 UTC</pubDate>
      <guid isPermaLink="true">http://orvanta.example:8080/wt/blog/2018/03/05/first_post</guid>
      <description><![CDATA[<p>A brief.</p><p><a href="http://orvanta.example:8080/wt/blog/2018/03/05/first_post">Read the rest...</a></p>]]></description>
    </item>
  </channel>
</rss>
)";
  EXPECT_EQ(expected, fetch());
}

TEST_F(BlogRSSFeedTest, ReaderSeesBriefsLinksAndDates)
{
  site.addPost({"First post", start, Post::Published, "<p>A brief.</p>", "<p>The rest.</p>"});
  site.addPost({"Second post", daysLater(1), Post::Published, "<p>Brief only.</p>", ""});

  const ParsedFeed feed = fetchParsed();
  EXPECT_EQ(FeedSite::title, feed.title);
  EXPECT_EQ("http://orvanta.example:8080/wt/blog", feed.link);
  EXPECT_EQ(FeedSite::description, feed.description);

  struct Expected {
    const char* title;
    const char* link;
    const char* publishedUtc;
    const char* summary;
  };
  const Expected expected[] = {
      {"Second post", "http://orvanta.example:8080/wt/blog/2018/03/06/second_post",
       "2018-03-06T09:00:00", "<p>Brief only.</p>"},
      {"First post", "http://orvanta.example:8080/wt/blog/2018/03/05/first_post",
       "2018-03-05T09:00:00",
       "<p>A brief.</p><p><a href=\"http://orvanta.example:8080/wt/blog/2018/03/05/first_post\">"
       "Read the rest...</a></p>"},
  };
  // Fatal on a mismatch, as the loop indexes `expected` by the position in the feed.
  ASSERT_EQ(std::size(expected), feed.entries.size());
  for (std::size_t i = 0; i < feed.entries.size(); ++i) {
    const ParsedEntry& entry = feed.entries[i];
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(expected[i].title, entry.title);
    EXPECT_EQ(expected[i].link, entry.guid);
    EXPECT_TRUE(entry.guidIsLink);
    // The items carry no link element of their own. The reader takes the link from the guid, which
    // works only while that is marked as a permalink.
    EXPECT_EQ(expected[i].link, entry.link);
    EXPECT_EQ(expected[i].publishedUtc, entry.publishedUtc);
    EXPECT_EQ(expected[i].summary, entry.summary);
  }
}

TEST_F(BlogRSSFeedTest, TenNewestPublishedPostsAndNoUnpublishedOnes)
{
  // Stored out of date order, with drafts newer and older than every published post.
  const int publishedDays[] = {4, 0, 9, 2, 10, 7, 1, 8, 3, 6, 5};
  // Eleven posts, for days 0 to 10, are one more than the feed holds, so day 0 has to drop out.
  for (int day : publishedDays)
    site.addPost(
        {"Published " + std::to_string(day), daysLater(day), Post::Published, "<p>b</p>", ""});
  // Draft 11 would come first and Draft 5 shares its time with a published post. If drafts were
  // filtered out only after taking the ten newest, the feed would come up short.
  for (int day : {-1, 5, 11})
    site.addPost(
        {"Draft " + std::to_string(day), daysLater(day), Post::Unpublished, "<p>d</p>", ""});

  const ParsedFeed feed = fetchParsed();
  std::vector<std::string> newestTen;
  for (int day = 10; day >= 1; --day)
    newestTen.push_back("Published " + std::to_string(day));
  EXPECT_THAT(titles(feed), ElementsAreArray(newestTen));
  // Entry 0 is day 10, 2018-03-15T09:00:00, and entry 9 is day 1, 2018-03-06T09:00:00.
  for (std::size_t i = 0; i < feed.entries.size(); ++i)
    EXPECT_EQ(daysLater(10 - static_cast<int>(i)).toString("yyyy-MM-ddTHH:mm:ss", false).toUTF8(),
              feed.entries[i].publishedUtc);
}

TEST_F(BlogRSSFeedTest, NothingPublishedGivesAChannelWithoutItems)
{
  const ParsedFeed empty = fetchParsed();
  EXPECT_EQ(FeedSite::title, empty.title);
  EXPECT_TRUE(empty.entries.empty());

  // Rows in the table must not be enough to produce an item: a draft leaves the feed as empty as
  // no posts at all.
  site.addPost({"Draft", start, Post::Unpublished, "<p>not yet</p>", "<p>more</p>"});
  const ParsedFeed onlyDrafts = fetchParsed();
  EXPECT_EQ("http://orvanta.example:8080/wt/blog", onlyDrafts.link);
  EXPECT_TRUE(onlyDrafts.entries.empty());
  EXPECT_EQ(std::string::npos, fetch().find("<item>"));
}

TEST_F(BlogRSSFeedTest, TitlesAndChannelTextsAreEncoded)
{
  // Mixes the characters that XML reserves with a dash and Thai letters, which have to pass
  // through as plain UTF-8.
  const std::string title = "Fish & <Chips> \"now\" 'then' — สวัสดี";
  site.addPost({title, start, Post::Published, "<p>Brief &amp; <b>bold</b></p>", "rest"});

  const std::string document = fetch(FeedSite::configuredFeedPath);
  EXPECT_NE(std::string::npos, document.find("<title>Orvanta &amp; &lt;friends&gt;</title>"));
  EXPECT_NE(std::string::npos,
            document.find(
                "<title>Fish &amp; &lt;Chips&gt; &quot;now&quot; &#39;then&#39; — สวัสดี</title>"));
  EXPECT_NE(std::string::npos,
            document.find("<link>https://blog.orvanta.example/r&amp;d/blog</link>"));
  // Inside CDATA nothing is escaped, so the brief's own `&amp;` must stay as it is and not become
  // `&amp;amp;`.
  EXPECT_NE(std::string::npos, document.find("<![CDATA[<p>Brief &amp; <b>bold</b></p>"));

  const ParsedFeed feed = readFeed(document);
  ASSERT_TRUE(feed.wellFormed) << feed.error;
  EXPECT_EQ(FeedSite::configuredTitle, feed.title);
  EXPECT_EQ(FeedSite::configuredDescription, feed.description);
  EXPECT_EQ(FeedSite::configuredUrl, feed.link);
  ASSERT_EQ(1u, feed.entries.size());
  EXPECT_EQ(title, feed.entries[0].title);
  // One underscore for every character that is not an ASCII letter or digit.
  const std::string permalink =
      "https://blog.orvanta.example/r&d/blog/2018/03/05/fish____chips___now___then__________";
  // Between "fish" and "chips" stand a space, an ampersand, a space and a bracket, hence four
  // underscores. The ten at the end are a quote, a space, the dash, a space and six Thai code
  // points, so characters are counted and not UTF-8 bytes.
  EXPECT_EQ(permalink, feed.entries[0].guid);
  // The guid above has a bare ampersand because the parser has decoded the XML. The summary is
  // still HTML, where the same address needs `&amp;` within the href.
  EXPECT_EQ("<p>Brief &amp; <b>bold</b></p><p><a "
            "href=\"https://blog.orvanta.example/r&amp;d/blog/2018/03/05/"
            "fish____chips___now___then__________\">Read the rest...</a></p>",
            feed.entries[0].summary);
}

TEST_F(BlogRSSFeedTest, BlogLinkComesFromTheRequestUnlessConfigured)
{
  site.addPost({"Hello", start, Post::Published, "<p>b</p>", "<p>body</p>"});
  // The server picks a free port, so the link expected for a Host without a port is only known at
  // run time.
  const std::string listening = std::to_string(site.port());

  struct Case {
    std::string target;
    std::string host;
    std::string link;
  };
  // Port 80 is left out as the default of http, but 443 stays because the scheme is still http. A
  // Host without a port gets the listening one, and an IPv6 address keeps its brackets. Anything
  // after the feed's path, or a missing final slash, leaves the link alone, and a configured URL
  // overrides the Host.
  const Case cases[] = {
      {FeedSite::feedPath, "orvanta.example:8080", "http://orvanta.example:8080/wt/blog"},
      {FeedSite::feedPath, "orvanta.example:80", "http://orvanta.example/wt/blog"},
      {FeedSite::feedPath, "orvanta.example:443", "http://orvanta.example:443/wt/blog"},
      {FeedSite::feedPath, "orvanta.example", "http://orvanta.example:" + listening + "/wt/blog"},
      {FeedSite::feedPath, "[::1]:8080", "http://[::1]:8080/wt/blog"},
      {"/wt/blog/feed", "orvanta.example:8080", "http://orvanta.example:8080/wt/blog"},
      {"/wt/blog/feed/latest.xml", "orvanta.example:8080", "http://orvanta.example:8080/wt/blog"},
      {"/wt/blog/feed/?format=rss", "orvanta.example:8080", "http://orvanta.example:8080/wt/blog"},
      {FeedSite::configuredFeedPath, "orvanta.example:8080", FeedSite::configuredUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " for Host " + c.host);
    const ParsedFeed feed = fetchParsed(c.target, c.host);
    EXPECT_EQ(c.link, feed.link);
    ASSERT_EQ(1u, feed.entries.size());
    EXPECT_EQ(c.link + "/2018/03/05/hello", feed.entries[0].guid);
    EXPECT_EQ(c.link + "/2018/03/05/hello", feed.entries[0].link);
    // The reader drops a link it finds unsafe, but the markup around it stays whole.
    EXPECT_THAT(feed.entries[0].summary,
                MatchesRegex("<p>b</p><p><a href=\"[^\"<>]*\">Read the rest\\.\\.\\.</a></p>"));
    // A link with reserved characters is written differently in the href, so the exact comparison
    // is limited to links that need no encoding. The configured URL, with its ampersand, is left
    // to the pattern above.
    if (c.link.find_first_of("\"<>&") == std::string::npos) {
      EXPECT_EQ("<p>b</p><p><a href=\"" + c.link + "/2018/03/05/hello\">Read the rest...</a></p>",
                feed.entries[0].summary);
    }
  }
}

// The values are malformed in different ways: markup characters with an end of CDATA, a byte
// outside ASCII, a space, and a second port.
TEST_F(BlogRSSFeedTest, AForgedHostGetsNoFeed)
{
  site.addPost({"Hello", start, Post::Published, "<p>b</p>", "<p>body</p>"});
  // Refused on arrival, so that no link of the feed can carry it.
  for (const std::string host : {"x\"y]]><z>:8080", "caf\xe9.example", "a b", "x:8080:1"}) {
    FeedClient client(site.port());
    const FeedAnswer answer = client.get(FeedSite::feedPath, host);
    EXPECT_EQ(400, answer.status) << host;
    EXPECT_EQ(std::string::npos, answer.body.find("<rss")) << host;
  }
}

// A CDATA section ends at the first `]]>`, wherever it stands. The brief holds that sequence three
// times, once straight after two more brackets, so it has to be split over sections that the
// parser joins again without loss.
TEST_F(BlogRSSFeedTest, BriefHoldingTheEndOfCdataSurvives)
{
  const std::string brief = "<p>Nested a[b[0]]> and ]]]]> and ]]></p>";
  site.addPost({"Arrays", start, Post::Published, brief, ""});
  site.addPost({"More arrays", daysLater(1), Post::Published, brief, "the rest ]]>"});

  const ParsedFeed feed = fetchParsed();
  ASSERT_EQ(2u, feed.entries.size());
  // The newer post comes first. Its body only causes the link, and none of the body's text shows
  // up in the summary.
  EXPECT_EQ(brief +
                "<p><a href=\"http://orvanta.example:8080/wt/blog/2018/03/06/more_arrays\">Read "
                "the rest...</a></p>",
            feed.entries[0].summary);
  EXPECT_EQ(brief, feed.entries[1].summary);
}

// The bytes EF BF BF are valid UTF-8 for U+FFFF, which XML 1.0 excludes just as it does most
// control characters. One of them left in would make the whole document ill-formed, not only its
// own item.
TEST_F(BlogRSSFeedTest, CharactersXmlForbidsAreDropped)
{
  // Pasted from elsewhere: control characters, a byte order mark gone wrong, a stray byte.
  site.addPost({"Bad\x01 title\x1b", start, Post::Published, "<p>brief\x02 \xEF\xBF\xBF\x0b</p>",
                "rest\x03"});

  const ParsedFeed feed = fetchParsed();
  ASSERT_EQ(1u, feed.entries.size());
  EXPECT_EQ("Bad title", feed.entries[0].title);
  // Only the start is compared, because the post has a body and the link to the rest follows. The
  // space between the dropped characters stays.
  EXPECT_THAT(feed.entries[0].summary, testing::StartsWith("<p>brief </p>"));
}

TEST_F(BlogRSSFeedTest, ConditionalRequestsGet304UntilAPostChanges)
{
  site.addPost({"Hello", start, Post::Published, "<p>b</p>", ""});
  FeedClient client(site.port());
  const std::string host = "orvanta.example:8080";
  const FeedAnswer first = client.get(FeedSite::feedPath, host);
  ASSERT_EQ(200, first.status);
  // A strong tag in quotes. The cases below send it back as it is or with the weak prefix `W/`,
  // which If-None-Match ignores when comparing.
  ASSERT_THAT(first.etag, MatchesRegex("\"[0-9a-f]+\""));
  ASSERT_FALSE(first.lastModified.empty());

  // When both headers are sent, only the tag decides: a matching date cannot turn an outdated tag
  // into a 304. The tag belongs to one exact document, so the gzip form and the links built for
  // another host each need a different one.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {"the tag", {{"If-None-Match", first.etag}}, 304},
      {"the tag among others", {{"If-None-Match", "\"old\", W/" + first.etag}}, 304},
      {"the date", {{"If-Modified-Since", first.lastModified}}, 304},
      {"another tag wins over the date",
       {{"If-None-Match", "\"old\""}, {"If-Modified-Since", first.lastModified}},
       200},
      {"an older date", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 200},
      {"the plain tag for the gzip form",
       {{"If-None-Match", first.etag}, {"Accept-Encoding", "gzip"}},
       200},
      {"another host's document", {{"If-None-Match", first.etag}}, 200},
  };
  for (const auto& c : cases) {
    // The case's name also selects the host, so renaming "another host's document" would send that
    // request to the usual host and get a 304.
    const FeedAnswer answer = client.get(
        FeedSite::feedPath,
        std::string(c.name).starts_with("another host") ? "other.example" : host, c.headers);
    EXPECT_EQ(c.status, answer.status) << c.name;
    // A 304 carries no body, which also leaves the connection ready for the next case.
    EXPECT_EQ(c.status == 304, answer.body.empty()) << c.name;
  }

  // A post changes, as any session's publishing or editing does: the document is built again.
  site.addPost({"Newer", daysLater(1), Post::Published, "<p>n</p>", ""});
  const FeedAnswer changed = client.get(FeedSite::feedPath, host, {{"If-None-Match", first.etag}});
  EXPECT_EQ(200, changed.status);
  EXPECT_NE(first.etag, changed.etag);
  EXPECT_THAT(changed.body, testing::HasSubstr("Newer"));
  // The new tag has to work in turn, which shows that the rebuilt document is stable between
  // requests.
  EXPECT_EQ(304, client.get(FeedSite::feedPath, host, {{"If-None-Match", changed.etag}}).status);
}

TEST_F(BlogRSSFeedTest, CompressedFormsCarryTheSameDocument)
{
  site.addPost({"Hello", start, Post::Published, "<p>b</p>", "<p>body</p>"});
  FeedClient client(site.port());
  const FeedAnswer plain = client.get(FeedSite::feedPath, "orvanta.example:8080");
  for (const char* encoding : {"gzip", "br"}) {
    const FeedAnswer answer =
        client.get(FeedSite::feedPath, "orvanta.example:8080", {{"Accept-Encoding", encoding}});
    EXPECT_EQ(encoding, answer.contentEncoding);
    // A shared tag would let a cache take one encoding for the other, so every form has its own
    // and is revalidated with it.
    EXPECT_NE(plain.etag, answer.etag) << encoding;
    // Decoding must give back the plain body byte for byte.
    EXPECT_EQ(plain.body, Wt::test::decoded(answer.body, encoding)) << encoding;
    EXPECT_EQ(304, client
                       .get(FeedSite::feedPath, "orvanta.example:8080",
                            {{"Accept-Encoding", encoding}, {"If-None-Match", answer.etag}})
                       .status)
        << encoding;
  }
}

TEST_F(BlogRSSFeedTest, DatabaseErrorGivesAServerError)
{
  site.addPost({"Hello", start, Post::Published, "<p>b</p>", ""});
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(site.databaseFile().c_str(), &db));
  // Renames the table over a second connection, so the server's next query fails. No request was
  // made before this, so there is no earlier document to answer with. The result is kept and
  // checked only after closing the handle.
  const int renamed =
      sqlite3_exec(db, "alter table post rename to post_gone", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(SQLITE_OK, renamed);

  FeedClient client(site.port());
  const FeedAnswer answer = client.get(FeedSite::feedPath, "orvanta.example:8080");
  EXPECT_EQ(500, answer.status);
  // An error page must not contain the start of a feed, which a reader might take for a valid one.
  EXPECT_EQ(std::string::npos, answer.body.find("<rss")) << answer.body;
}

TEST_F(BlogRSSFeedTest, ConcurrentRequestsGiveWholeDocuments)
{
  for (int day = 0; day < 12; ++day)
    site.addPost({"Post " + std::to_string(day), daysLater(day), Post::Published, "<p>brief</p>",
                  day % 2 ? "<p>body</p>" : ""});
  // Fetched before the threads start, as the document that all their answers have to equal. Of the
  // twelve posts, days 2 to 11 appear, with and without a body in turn.
  const std::string reference = fetch();
  const ParsedFeed parsed = readFeed(reference);
  ASSERT_TRUE(parsed.wellFormed) << parsed.error;
  ASSERT_EQ(10u, parsed.entries.size());

  constexpr int clients = 16;
  constexpr int requestsPerClient = 25;
  // Sized before the threads start, and each thread appends only to its own element, so no lock is
  // needed.
  std::vector<std::vector<FeedAnswer>> answers(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      // An exception leaving a thread's function would end the whole test program. It is stored
      // instead as an answer with status 0 and the message as body.
      try {
        FeedClient client(site.port());
        for (int r = 0; r < requestsPerClient; ++r)
          answers[c].push_back(client.get(FeedSite::feedPath, "orvanta.example:8080"));
      } catch (const std::exception& e) {
        answers[c].push_back({0, "", e.what()});
      }
    });
  // Answers may be read only once their writers are joined, and destroying a thread that is still
  // joinable would terminate the program.
  for (auto& thread : threads)
    thread.join();

  for (int c = 0; c < clients; ++c) {
    // Normally 25 answers. A client failing after 3 leaves 4, and the message printed is the last
    // one's body. A failure on the 25th request still makes 25, and is caught by the status check
    // below.
    ASSERT_EQ(static_cast<std::size_t>(requestsPerClient), answers[c].size())
        << answers[c].back().body;
    for (const FeedAnswer& answer : answers[c]) {
      EXPECT_EQ(200, answer.status);
      EXPECT_EQ(reference, answer.body);
    }
  }
}

} // namespace
