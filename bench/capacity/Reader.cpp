/*
 * Speaks the browser's side of the protocol for one page. open() takes the session id, update
 * number and keep-alive interval from the page's boot data; each send() carries the latest id and
 * number and takes newer ones from the answer, so open() has to come first. click() and
 * keepAlive() go through send(), and all traffic passes request(), which alone decides when to
 * connect. The free functions at the end find element ids in HTML by text search.
 */
#include "Reader.h"

#include "PageBoot.h"

#include "LoopbackHttp.h"

#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <regex>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

Reader::Reader(unsigned short port, const asio::ip::address& from)
    : server_(asio::ip::make_address("127.0.0.1"), port), from_(from),
      host_("127.0.0.1:" + std::to_string(port)), stream_(io_)
{
}

std::pair<int, std::string> Reader::request(bool post, const std::string& target,
                                            const std::string& body)
{
  // At most two rounds: the first system_error, from a reused or a new connection alike, leads to
  // one fresh connection; the second goes to the caller.
  for (int attempt = 0;; ++attempt) {
    try {
      if (!connected_) {
        boost::system::error_code ignored;
        stream_.socket().close(ignored);
        // Bytes left from the old connection would otherwise be read as the beginning of the next
        // answer.
        buffer_.clear();
        connectFrom(stream_, server_, from_);
        connected_ = true;
      }
      auto response = exchange(stream_, buffer_, post ? http::verb::post : http::verb::get, target,
                               host_, body, "orvanta-bench-reader");
      if (!response.keep_alive())
        connected_ = false;
      return {response.result_int(), std::move(response.body())};
    } catch (const boost::system::system_error&) {
      // A kept connection the server closed in the meantime; a browser opens another one.
      connected_ = false;
      if (attempt > 0)
        throw;
    }
  }
}

std::string Reader::open(const std::string& path)
{
  const auto [status, page] = request(false, path, "");
  if (status == 429 || status == 503)
    throw Refused(path + " answered " + std::to_string(status));
  const auto started = pageBoot(page);
  if (!started)
    throw Refused(path + " answered " + std::to_string(status) + " without the runtime's start");
  const boost::json::object& boot = *started;
  session_ = std::string(boot.at("session").as_string());
  applied_ = boot.at("update").as_object().at("n").to_number<std::int64_t>();
  keepAliveInterval_ = std::chrono::seconds(boot.at("keepAlive").to_number<int>());
  // The runtime's first keep-alive confirms that the page is open.
  send({{"type", "ping"}});
  return page;
}

std::string Reader::send(boost::json::object event)
{
  event["session"] = session_;
  event["ack"] = applied_;
  // The time includes serializing the event and a possible reconnect, but not parsing the answer.
  const auto start = Clock::now();
  lastSent_ = start;
  const auto [status, body] = request(true, "/wt-runtime/event", boost::json::serialize(event));
  lastRoundTrip_ = Clock::now() - start;
  boost::system::error_code invalid;
  const boost::json::value answer = boost::json::parse(body, invalid);
  if (status != 200 || invalid || !answer.is_object())
    throw Refused("an event answered " + std::to_string(status) + ": " + body.substr(0, 200));
  if (answer.as_object().contains("reload"))
    throw Refused("an event's answer asks the page to reload");
  std::string html;
  for (const auto& item : answer.at("updates").as_array()) {
    const auto& update = item.as_object();
    if (update.contains("reload"))
      throw Refused("an update asks the page to reload");
    // The number never goes back: at 7, updates numbered 6 and 8 leave 7 and then 8, though the
    // HTML of both is collected.
    applied_ = std::max(applied_, update.at("n").as_int64());
    if (const auto* rotated = update.if_contains("session"))
      session_ = std::string(rotated->as_string());
    if (const auto* ops = update.if_contains("ops"))
      for (const auto& op : ops->as_array())
        if (const auto* part = op.as_object().if_contains("html"))
          html += part->as_string();
  }
  return html;
}

std::string Reader::click(const std::string& id, boost::json::object values)
{
  return send(
      {{"type", "signal"}, {"target", id}, {"name", "click"}, {"values", std::move(values)}});
}

void Reader::keepAlive()
{
  if (Clock::now() - lastSent_ >= keepAliveInterval_)
    send({{"type", "ping"}});
}

std::string idBefore(const std::string& html, const std::string& marker)
{
  const auto at = html.find(marker);
  if (at == std::string::npos || at == 0 || html[at - 1] != '"')
    return {};
  const auto start = html.rfind(" id=\"", at - 1);
  if (start == std::string::npos)
    return {};
  // For id="x1" class="link" with its leading space at 0 and the marker at 8, start is 0 and the
  // two characters from 5 are taken.
  const std::string id = html.substr(start + 5, at - 1 - (start + 5));
  // When the quote before the marker closes some other attribute, the text reaching back to the id
  // holds a quote, and the result is empty.
  return id.find_first_of("\"<> ") == std::string::npos ? id : std::string();
}

std::vector<std::string> fieldIds(const std::string& html)
{
  // The space before id keeps names such as data-id out, and the match cannot run past the tag's
  // closing bracket.
  static const std::regex field("<(?:input|textarea)[^>]*? id=\"([^\"]+)\"");
  std::vector<std::string> ids;
  for (std::sregex_iterator it(html.begin(), html.end(), field), end; it != end; ++it)
    ids.push_back((*it)[1].str());
  return ids;
}
