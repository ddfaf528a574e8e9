#include "BlogRSSFeed.h"

#include "BlogSession.h"
#include "Post.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/Utils.h>

#include <ostream>

namespace {

constexpr int itemCount = 10;
constexpr const char* pubDateFormat = "ddd, d MMM yyyy hh:mm:ss UTC";

std::string withoutTrailingSlashes(std::string url)
{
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
  beingDeleted();
}

std::string BlogRSSFeed::blogUrl(const Wt::Http::Request& request) const
{
  if (!url_.empty())
    return url_;

  std::string url = request.urlScheme() + "://" + request.serverName();
  if (!request.serverPort().empty() && request.serverPort() != "80")
    url += ":" + request.serverPort();

  // The blog is the folder above the feed: "/wt/blog/feed/" gives "/wt/blog", also when the
  // request names something below the feed's own path.
  std::string path = withoutTrailingSlashes(
      request.path().substr(0, request.path().size() - request.pathInfo().size()));
  const auto lastSlash = path.rfind('/');
  path.resize(lastSlash == std::string::npos ? 0 : lastSlash);
  return url + path;
}

void BlogRSSFeed::handleRequest(const Wt::Http::Request& request, Wt::Http::Response& response)
{
  using Wt::Utils::htmlEncode;

  BlogSession session(connectionPool_);
  response.setMimeType("application/rss+xml");

  const std::string url = blogUrl(request);
  std::ostream& out = response.out();
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out << "<rss version=\"2.0\">\n";
  out << "  <channel>\n";
  out << "    <title>" << htmlEncode(title_) << "</title>\n";
  out << "    <link>" << htmlEncode(url) << "</link>\n";
  out << "    <description>" << htmlEncode(description_) << "</description>\n";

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

    out << "      <description><![CDATA[" << cdataContent(Wt::Utils::xmlCharacters(description))
        << "]]></description>\n";
    out << "    </item>\n";
  }

  out << "  </channel>\n";
  out << "</rss>\n";
  transaction.commit();
}
