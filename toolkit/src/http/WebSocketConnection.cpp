/*
 * Compares a WebSocket's Origin header with the origin its own request was addressed to.
 */
#include "http/WebSocketConnection.h"

namespace Wt::detail {

bool WebSocketConnection::originMatchesHost() const
{
  const std::string wanted = origin();
  if (wanted.empty() || wanted == "null")
    return false;
  const auto& own = request();
  const std::string base = own.urlScheme() + "://" + own.serverName();
  const bool defaultPort = (own.urlScheme() == "http" && own.serverPort() == "80") ||
                           (own.urlScheme() == "https" && own.serverPort() == "443");
  // On https port 443 an origin matches with or without ":443"; on port 8443 it must name the
  // port.
  return wanted == base + ":" + own.serverPort() || (defaultPort && wanted == base);
}

} // namespace Wt::detail
