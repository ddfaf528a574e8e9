/*
 * Builds an Answer either from a bare status code or from a response, in both cases filling only
 * the owned body and leaving the shared and streamed ones empty.
 */
#include "http/Answer.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

namespace Wt::detail {

Answer Answer::error(unsigned status, bool close)
{
  Answer answer;
  answer.status = status;
  answer.close = close;
  answer.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
  answer.body =
      std::string(boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status))) +
      "\n";
  return answer;
}

Answer Answer::fromResponse(Http::Response&& response)
{
  Answer answer;
  // A status line has room for three digits, so a status outside 100 to 999, such as 0, goes out
  // as 500.
  answer.status = response.status() >= 100 && response.status() <= 999
                      ? static_cast<unsigned>(response.status())
                      : 500;
  // The MIME type is only a fallback: adding it beside an explicit Content-Type would send the
  // field twice.
  if (!response.mimeType().empty() && response.headerValue("Content-Type").empty())
    answer.headers.push_back({"Content-Type", response.mimeType()});
  for (const auto& header : response.headers()) {
    // The connection frames the message itself; a second opinion would make it ambiguous.
    if (boost::beast::iequals(header.name, "Content-Length") ||
        boost::beast::iequals(header.name, "Transfer-Encoding") ||
        boost::beast::iequals(header.name, "Connection") ||
        boost::beast::iequals(header.name, "Date"))
      continue;
    answer.headers.push_back({header.name, header.value});
  }
  answer.body = response.takeBody();
  return answer;
}

} // namespace Wt::detail
