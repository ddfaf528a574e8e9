/*
 * Captures what the first request tells about the browser and the address it used, and answers
 * questions about it later. init() copies the request's data into members, so the environment does
 * not depend on the request staying alive. Lookups then read these copies, and agentOf() reduces
 * the user agent string to one enumerator by testing tokens in a fixed order.
 */
#include <Wt/WEnvironment.h>

#include "core/Localization.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace Wt {

namespace {

bool iequals(const std::string& a, const std::string& b)
{
  // The sizes are compared first because this form of std::equal reads as many characters of b as
  // a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

WEnvironment::WEnvironment(detail::WebSession& session) : session_(session) {}

WEnvironment::~WEnvironment() = default;

void WEnvironment::init(const Http::Request& request, const std::string& deploymentPath,
                        EntryPointType type, WServer* server)
{
  parameters_ = request.getParameterMap();
  headers_ = request.headers();
  cookies_ = request.cookies();
  userAgent_ = request.headerValue("User-Agent");
  agent_ = agentOf(userAgent_);
  locale_ = WLocale(detail::firstAcceptedLanguage(request.headerValue("Accept-Language")));
  clientAddress_ = request.clientAddress();
  urlScheme_ = request.urlScheme();
  hostName_ = request.serverName();
  const std::string& port = request.serverPort();
  // Only a port that differs from the scheme's default joins the host name: http on 8080 gives
  // "host:8080", while https on 443 gives "host".
  const bool defaultPort = port.empty() || (urlScheme_ == "http" && port == "80") ||
                           (urlScheme_ == "https" && port == "443");
  if (!defaultPort)
    hostName_ += ":" + port;
  deploymentPath_ = deploymentPath;
  entryPointType_ = type;
  server_ = server;
  if (type == EntryPointType::Application) {
    internalPath_ = request.pathInfo().empty() ? "/" : request.pathInfo();
    if (internalPath_[0] != '/')
      internalPath_ = "/" + internalPath_;
  }
}

// Returns the first value, or null when the name is missing or has no values. The pointer refers
// into parameters_.
const std::string* WEnvironment::getParameter(const std::string& name) const
{
  auto i = parameters_.find(name);
  return i == parameters_.end() || i->second.empty() ? nullptr : &i->second.front();
}

const Http::ParameterValues& WEnvironment::getParameterValues(const std::string& name) const
{
  // Static, so that the reference returned for an unknown name stays valid after the call.
  static const Http::ParameterValues none;
  auto i = parameters_.find(name);
  return i == parameters_.end() ? none : i->second;
}

// Repeated headers are joined in their order: "a" and "b" give "a, b". A missing header gives an
// empty string.
std::string WEnvironment::headerValue(const std::string& name) const
{
  std::string result;
  for (const auto& header : headers_)
    if (iequals(header.name, name))
      result += (result.empty() ? "" : ", ") + header.value;
  return result;
}

const std::string* WEnvironment::getCookie(const std::string& name) const
{
  auto i = cookies_.find(name);
  return i == cookies_.end() ? nullptr : &i->second;
}

// Depends on the numeric values of the enumerators: whatever lies from 1000 to 2999 counts as IE.
bool WEnvironment::agentIsIE() const
{
  const int value = static_cast<int>(agent_);
  return value >= 1000 && value < 3000;
}

// The order of the tests matters because browsers repeat each other's tokens: Edge also names
// Chrome and Safari, and Chrome also names Safari, so the more specific token is tested first.
WEnvironment::UserAgent WEnvironment::agentOf(const std::string& userAgent)
{
  static const std::regex msie(R"(MSIE (\d+))");
  std::smatch match;
  if (std::regex_search(userAgent, match, msie)) {
    const int version = std::stoi(match[1]);
    if (version <= 6)
      return UserAgent::IE6;
    if (version >= 10)
      return UserAgent::IE10;
    // Needs IE6 to IE9 to be consecutive enumerators: version 8 gives IE6 + 2.
    return static_cast<UserAgent>(static_cast<int>(UserAgent::IE6) + (version - 6));
  }
  if (userAgent.find("Trident/") != std::string::npos)
    return UserAgent::IE11;
  if (userAgent.find("Edge/") != std::string::npos)
    return UserAgent::Edge;
  if (userAgent.find("bot") != std::string::npos || userAgent.find("Bot") != std::string::npos ||
      userAgent.find("crawler") != std::string::npos)
    return UserAgent::BotAgent;
  if (userAgent.find("Opera") != std::string::npos || userAgent.find("OPR/") != std::string::npos)
    return UserAgent::Opera;
  if (userAgent.find("Chrome/") != std::string::npos)
    return UserAgent::Chrome;
  if (userAgent.find("Safari/") != std::string::npos)
    return UserAgent::Safari;
  if (userAgent.find("AppleWebKit") != std::string::npos)
    return UserAgent::WebKit;
  if (userAgent.find("Firefox/") != std::string::npos)
    return UserAgent::Firefox;
  if (userAgent.find("Gecko/") != std::string::npos)
    return UserAgent::Gecko;
  return UserAgent::Unknown;
}

} // namespace Wt
