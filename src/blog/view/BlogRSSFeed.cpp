/*
 * Serves the newest published posts as an RSS document that is rendered once per blog address and
 * then reused. A request is first reduced to its blog address; that address finds a kept document,
 * or one is rendered from the database, compressed and stored. The generation count of
 * `PostChanges` decides whether a kept document is still current. The map of documents is shared
 * by concurrent requests under `mutex_`, while a stored document is never altered, so answers read
 * it without the lock.
 */
#include "BlogRSSFeed.h"

#include "BlogSession.h"
#include "Post.h"
#include "PostChanges.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/Http/Conditional.h>
#include <Wt/Http/ContentEncoding.h>
#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/Utils.h>

#include <ctime>
#include <mutex>
#include <sstream>
#include <tuple>

namespace {

constexpr int itemCount = 10;
// Gives for example "Tue, 3 Mar 2020 09:05:00 UTC": the day has no leading zero, the hours do and
// run to 23.
constexpr const char* pubDateFormat = "ddd, d MMM yyyy hh:mm:ss UTC";

std::string withoutTrailingSlashes(std::string url)
{
  // Drops every trailing slash, so "/blog//" becomes "/blog" and a text of slashes alone becomes
  // empty.
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

/// Text that may contain "]]>" placed inside a CDATA section: each "]]>" is split across two
/// sections, so the text reads back unchanged and cannot end the section early.
std::string cdataContent(const std::string& text)
{
  static const std::string end = "]]>";
  std::string result;
  result.reserve(text.size());
  std::string::size_type from = 0;
  // For "a]]>b" the match is at 1: "a" and the split marker are appended, `from` becomes 4, and
  // the final append adds "b".
  for (auto at = text.find(end); at != std::string::npos; at = text.find(end, from)) {
    result.append(text, from, at - from).append("]]]]><![CDATA[>");
    from = at + end.size();
  }
  return result.append(text, from, std::string::npos);
}

} // namespace

BlogRSSFeed::BlogRSSFeed(Wt::Dbo::SqlConnectionPool& pool, const std::string& title,
                         const std::string& url, const std::string& description)
    : connectionPool_(pool), title_(title), url_(withoutTrailingSlashes(url)),
      description_(description)
{
}

BlogRSSFeed::~BlogRSSFeed()
{
  // Has to run here and not in the base destructor: requests in flight still use this class's
  // members, which are destroyed before the base is.
  beingDeleted();
}

std::string BlogRSSFeed::blogUrl(const Wt::Http::Request& request) const
{
  // A configured address wins over the request, so all requests then share one kept document.
  if (!url_.empty())
    return url_;

  std::string url = request.urlScheme() + "://" + request.serverName();
  if (!request.serverPort().empty() && request.serverPort() != "80")
    url += ":" + request.serverPort();

  // The blog is the folder above the feed: "/wt/blog/feed/" gives "/wt/blog", also when the
  // request names something below the feed's own path.
  std::string path = withoutTrailingSlashes(
      request.path().substr(0, request.path().size() - request.pathInfo().size()));
  // "/wt/blog/feed" is cut to "/wt/blog". For "/feed" the path becomes empty, and links start
  // right after the host and port, since `render` adds the slash itself.
  const auto lastSlash = path.rfind('/');
  path.resize(lastSlash == std::string::npos ? 0 : lastSlash);
  return url + path;
}

void BlogRSSFeed::handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response)
{
  answer(request, response, renderedFor(blogUrl(request)));
}

bool BlogRSSFeed::handleRequestAtOnce(const Wt::Http::Request& request,
                                      Wt::Http::Response& response)
{
  // The shared pointer keeps the document alive while it is sent, even if another thread replaces
  // it or clears the map meanwhile.
  const std::shared_ptr<const Rendered> rendered = keptFor(blogUrl(request));
  if (!rendered)
    return false;
  answer(request, response, rendered);
  return true;
}

void BlogRSSFeed::answer(const Wt::Http::Request& request, Wt::Http::Response& response,
                         const std::shared_ptr<const Rendered>& rendered)
{
  response.setMimeType("application/rss+xml");
  response.addHeader("Last-Modified", rendered->lastModified);
  response.addHeader("Cache-Control", "public, max-age=60");
  // The body depends on the request's accepted encodings, so shared caches must store one answer
  // per encoding.
  response.addHeader("Vary", "Accept-Encoding");
  const Wt::Http::ContentEncoding encoding = Wt::Http::preferredEncoding(request);
  const Variant& variant = encoding == Wt::Http::ContentEncoding::Brotli ? rendered->brotli
                           : encoding == Wt::Http::ContentEncoding::Gzip ? rendered->gzip
                                                                         : rendered->plain;
  // Set before the check below, so that a 304 carries the tag and caching headers as well.
  response.addHeader("ETag", variant.etag);
  if (Wt::Http::notModified(request.headerValue("If-None-Match"),
                            request.headerValue("If-Modified-Since"), variant.etag,
                            rendered->modified)) {
    response.setStatus(304);
    return;
  }
  // Reached only when a body follows; the plain form goes out without this header.
  if (encoding != Wt::Http::ContentEncoding::Identity)
    response.addHeader("Content-Encoding", Wt::Http::contentEncodingName(encoding));
  response.setBody(variant.body);
}

std::shared_ptr<const BlogRSSFeed::Rendered> BlogRSSFeed::keptFor(const std::string& url)
{
  const std::uint64_t generation = PostChanges::generation();
  // Readers share the lock, so concurrent requests for current documents do not hold each other
  // up.
  std::shared_lock lock(mutex_);
  const auto found = rendered_.find(url);
  if (found != rendered_.end() && found->second->generation == generation)
    return found->second;
  return nullptr;
}

std::shared_ptr<const BlogRSSFeed::Rendered> BlogRSSFeed::renderedFor(const std::string& url)
{
  // Read before building: a post committed while the document is built moves the count past
  // this one, so the next request builds again.
  const std::uint64_t generation = PostChanges::generation();
  // `keptFor` reads the count itself. If a post changes between the two reads, the counts differ
  // and the document is built here after all.
  if (auto kept = keptFor(url); kept && kept->generation == generation)
    return kept;
  // No lock is held from here to the store below, so two threads may build the same address at
  // once; each answers with its own result.
  auto rendered = std::make_shared<Rendered>();
  rendered->generation = generation;
  // This is the time of building, so unlike the tag it changes when an identical document is built
  // again.
  rendered->modified = std::time(nullptr);
  rendered->lastModified = Wt::Http::httpDate(rendered->modified);
  rendered->plain.body = render(url);
  // The tag names the document, so that it stays valid across restarts while nothing changed.
  const std::string tag = Wt::Utils::hexEncode(Wt::Utils::sha1(rendered->plain.body)).substr(0, 20);
  // The tag is the first 20 hex digits of the hash, which are 10 of its 20 bytes.
  rendered->plain.etag = "\"" + tag + "\"";
  // Each encoding is a different sequence of bytes and so needs its own tag: a digest "ab12" would
  // give "ab12", "ab12-gz" and "ab12-br".
  for (auto [variant, encoding, suffix] :
       {std::tuple{&rendered->gzip, Wt::Http::ContentEncoding::Gzip, "-gz"},
        std::tuple{&rendered->brotli, Wt::Http::ContentEncoding::Brotli, "-br"}}) {
    variant->body =
        Wt::Http::compress(rendered->plain.body, encoding, Wt::Http::CompressionEffort::Kept);
    variant->etag = "\"" + tag + suffix + "\"";
  }

  // With 16 addresses kept, a seventeenth empties the map and is then stored alone, while a new
  // document for a kept address just takes its slot.
  std::unique_lock lock(mutex_);
  // Each host name a request gives builds its own links; a bounded number of them is kept.
  if (rendered_.size() >= kKeptUrls && !rendered_.count(url))
    rendered_.clear();
  // A new address gets a null slot here, hence the null test that follows.
  auto& slot = rendered_[url];
  // A slow build must not replace a newer one: if generation 6 is already stored, a build begun at
  // 5 is used for its own request only.
  if (!slot || slot->generation <= generation)
    slot = rendered;
  return rendered;
}

std::string BlogRSSFeed::render(const std::string& url)
{
  using Wt::Utils::htmlEncode;

  BlogSession session(connectionPool_);
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out << "<rss version=\"2.0\">\n";
  out << "  <channel>\n";
  out << "    <title>" << htmlEncode(title_) << "</title>\n";
  out << "    <link>" << htmlEncode(url) << "</link>\n";
  out << "    <description>" << htmlEncode(description_) << "</description>\n";

  // Stays open over the whole loop, because the posts and what they refer to are loaded while it
  // runs. If a query throws, the exception leaves before `renderedFor` stores anything.
  Wt::Dbo::Transaction transaction(session);
  Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts =
      session.find<Post>("where state = ? order by date desc limit " + std::to_string(itemCount))
          .bind(Post::Published);

  for (const Wt::Dbo::ptr<Post>& post : posts) {
    const std::string permalink = url + "/" + post->permalinkPath();

    out << "    <item>\n";
    out << "      <title>" << htmlEncode(post->title.toUTF8()) << "</title>\n";
    out << "      <pubDate>" << post->date.toString(pubDateFormat, true).toUTF8() << "</pubDate>\n";
    out << "      <guid isPermaLink=\"true\">" << htmlEncode(permalink) << "</guid>\n";

    std::string description = post->briefHtml.toUTF8();
    // The link stands in an HTML attribute; the host and path of a request could carry quotes.
    if (!post->bodySrc.empty())
      description += "<p><a href=\"" + htmlEncode(permalink) + "\">Read the rest...</a></p>";

    // The brief goes in as HTML without encoding, since CDATA content is not unescaped by the XML
    // parser; only the end marker needs care.
    out << "      <description><![CDATA[" << cdataContent(Wt::Utils::xmlCharacters(description))
        << "]]></description>\n";
    out << "    </item>\n";
  }

  out << "  </channel>\n";
  out << "</rss>\n";
  transaction.commit();
  return std::move(out).str();
}
