/*
 * Builds a Content-Security-Policy value around the caller's nonce. It admits the map script's
 * sources only when an API key is configured and the script's URL reduces to a plain origin;
 * settings are looked up on each call.
 */
#include "app/ContentSecurityPolicy.h"

#include <Wt/WServer.h>

#include <algorithm>
#include <string_view>

namespace Wt::detail {

namespace {

constexpr const char* kDefaultMapApiUrl = "https://maps.googleapis.com/maps/api/js";

bool configured(const std::string& name, std::string& value)
{
  const WServer* server = WServer::instance();
  return server && server->readConfigurationProperty(name, value) && !value.empty();
}

bool isHostChar(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '[' || c == ']';
}

} // namespace

// Cuts a URL down to scheme and host, with any port: the default map URL loses its /maps/api/js
// path. Returns an empty string for other schemes, including upper-case spellings, since the
// prefix match is exact.
std::string sourceOfUrl(const std::string& url)
{
  std::string_view rest(url);
  std::string_view scheme;
  for (std::string_view candidate : {"https://", "http://"})
    if (rest.substr(0, candidate.size()) == candidate)
      scheme = candidate;
  if (scheme.empty())
    return {};
  rest.remove_prefix(scheme.size());
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // A space or semicolon in the host would otherwise add a source or a directive to the policy.
  if (host.empty() ||
      !std::all_of(host.begin(), host.end(), [](unsigned char c) { return isHostChar(c); }))
    return {};
  return std::string(scheme) + std::string(host);
}

std::string contentSecurityPolicy(const std::string& nonce)
{
  std::string key;
  std::string mapApi;
  if (configured("google_api_key", key)) {
    std::string url = kDefaultMapApiUrl;
    configured("google_api_url", url);
    mapApi = sourceOfUrl(url);
  }
  // The vendor's own list for its map script, without 'unsafe-eval'.
  const bool map = !mapApi.empty();
  // Order matters from here on: each map addition extends the directive opened just before it, so
  // it starts with a space, while a semicolon starts a new directive.
  std::string policy =
      "default-src 'self'; script-src 'self' 'nonce-" + nonce + "' 'wasm-unsafe-eval'";
  if (map)
    policy += " " + mapApi + " https://*.googleapis.com https://*.gstatic.com https://*.google.com";
  policy += "; style-src 'self' 'unsafe-inline'";
  if (map)
    policy += " https://fonts.googleapis.com";
  policy += "; img-src 'self' data: https:; connect-src 'self'";
  if (map)
    policy += " " + mapApi + " https://*.googleapis.com https://*.gstatic.com https://*.google.com";
  policy += "; font-src 'self'";
  if (map)
    policy += " https://fonts.gstatic.com; worker-src blob:; frame-src 'self' https://*.google.com";
  policy += "; media-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'; "
            "frame-ancestors 'self'";
  return policy;
}

} // namespace Wt::detail
