/*
 * Runs the OAuth authorization-code flow for one login. authorizationUrl creates a fresh state
 * value, registers it with the service's attempts and builds the URL to send the user to. When the
 * provider redirects back, processRedirect consumes that state, trades the code for an access
 * token in requestToken and asks the subclass's getIdentity who the user is; getWithToken is there
 * for requests made with that token. Network failures and refusals by the provider are reported as
 * Error. state_ is non-empty only while an answer is awaited, and the service must outlive the
 * process.
 */
#include "Wt/Auth/OAuthProcess.h"

#include "Wt/Auth/OAuthService.h"
#include "auth/Crypto.h"
#include "auth/HttpClient.h"
#include "auth/JsonFields.h"
#include "auth/OAuthAttempts.h"

namespace Wt::Auth {

namespace {

constexpr std::size_t kMaxErrorCode = 64;

// Error codes come from outside (the redirect's query, the provider's answer) and end up in
// messages that may be shown or logged: only the characters of a plain code are kept.
std::string plainCode(const std::string& text)
{
  // Unwanted characters are dropped, not replaced: "access denied<b>" becomes "accessdeniedb". If
  // nothing remains, a fixed text is used.
  std::string code;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (plain && code.size() < kMaxErrorCode)
      code += c;
  }
  return code.empty() ? "unknown error" : code;
}

} // namespace

OAuthProcess::OAuthProcess(const OAuthService& service, const std::string& scope)
    : service_(service), scope_(scope)
{
}

OAuthProcess::~OAuthProcess()
{
  // An abandoned login gives up its entry now instead of holding it until it expires.
  if (!state_.empty())
    service_.attempts_->forget(state_);
}

std::string OAuthProcess::authorizationUrl(const std::string& sessionId)
{
  const std::string endpoint = service_.authorizationEndpoint();
  try {
    // Checked before anything changes, so an unusable endpoint leaves an earlier attempt as it
    // was.
    detail::Url::parse(endpoint).requireSecure();
  } catch (const std::invalid_argument& e) {
    throw Error(std::string("Unusable authorization endpoint: ") + e.what());
  }
  // Starting again replaces the earlier attempt: a late redirect carrying the old state no longer
  // finds a session.
  if (!state_.empty())
    service_.attempts_->forget(state_);
  state_ = detail::randomToken(kStateBytes);
  service_.attempts_->add(state_, sessionId);
  // A token from an earlier login must not be taken for the result of this one.
  token_ = OAuthAccessToken();
  const std::string query = detail::formEncode({{"client_id", service_.clientId()},
                                                {"redirect_uri", service_.redirectEndpoint()},
                                                {"scope", scope_},
                                                {"response_type", "code"},
                                                {"state", state_}});
  // An endpoint that already has a query, such as one ending in /auth?x=1, is continued with '&'.
  return endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + query;
}

Identity OAuthProcess::processRedirect(const std::string& state, const std::string& code,
                                       const std::string& error)
{
  // The state is good for one answer, whatever that answer is.
  const std::string expected = std::move(state_);
  // A moved-from string has no guaranteed value; clear() makes sure that a second redirect finds
  // no state.
  state_.clear();
  // Harmless when sessionOfState has already taken the entry, because forget ignores unknown
  // states.
  if (!expected.empty())
    service_.attempts_->forget(expected);
  if (!error.empty())
    throw Error("The sign-in provider did not authorize the login (" + plainCode(error) + ")");
  // Must come before the comparison: with no login started, an empty state would equal the empty
  // expected value.
  if (expected.empty())
    throw Error("No login with the sign-in provider was started in this session");
  if (!detail::constantTimeEquals(state, expected))
    throw Error("The answer of the sign-in provider does not belong to this session's login "
                "(state mismatch)");
  if (code.empty())
    throw Error("The sign-in provider sent no authorization code");

  OAuthAccessToken token = requestToken(code);
  Identity identity = getIdentity(token);
  if (!identity.isValid())
    throw Error("The sign-in provider did not tell who the account belongs to");
  // Stored only once the identity is known, so a failure in either step above leaves token_
  // without a token.
  token_ = std::move(token);
  return identity;
}

OAuthAccessToken OAuthProcess::requestToken(const std::string& code) const
{
  // OAuth wants the redirect_uri of the authorization request repeated unchanged; both requests
  // take it from redirectEndpoint().
  const std::string body = detail::formEncode({{"grant_type", "authorization_code"},
                                               {"code", code},
                                               {"redirect_uri", service_.redirectEndpoint()},
                                               {"client_id", service_.clientId()},
                                               {"client_secret", service_.clientSecret()}});
  detail::HttpReply reply;
  try {
    // httpRequest applies the https-or-loopback rule to this endpoint too, and a refusal there
    // also surfaces as the Error below.
    reply = detail::httpRequest("POST", service_.tokenEndpoint(), {}, body,
                                "application/x-www-form-urlencoded", kRequestTimeout);
  } catch (const std::exception& e) {
    throw Error(std::string("Could not reach the sign-in provider's token endpoint: ") + e.what());
  }
  if (reply.status != 200) {
    std::string reason;
    try {
      reason = detail::jsonString(detail::parseJsonObject(reply.body, "error answer"), "error");
    } catch (const Error&) {
      // The status alone tells what happened.
    }
    throw Error("The sign-in provider refused the authorization code (HTTP " +
                std::to_string(reply.status) + (reason.empty() ? "" : ", " + plainCode(reason)) +
                ")");
  }
  const boost::json::object answer = detail::parseJsonObject(reply.body, "token answer");
  std::string accessToken = detail::jsonString(answer, "access_token");
  if (accessToken.empty())
    throw Error("The sign-in provider's token answer holds no access token");

  WDateTime expires;
  // expires_in is optional and counts seconds from now: 3600 gives a time one hour ahead. When it
  // is absent or not an integer, expires stays default-constructed.
  if (const auto* seconds = answer.if_contains("expires_in"); seconds && seconds->is_int64())
    expires = WDateTime::currentDateTime().addSecs(seconds->as_int64());
  return OAuthAccessToken(std::move(accessToken), expires,
                          detail::jsonString(answer, "refresh_token"),
                          detail::jsonString(answer, "id_token"));
}

std::string OAuthProcess::getWithToken(const std::string& url, const OAuthAccessToken& token) const
{
  detail::HttpReply reply;
  try {
    // The token travels in a header, which keeps it out of the URL.
    reply = detail::httpRequest("GET", url, {{"Authorization", "Bearer " + token.accessToken()}},
                                "", "", kRequestTimeout);
  } catch (const std::exception& e) {
    throw Error(std::string("Could not reach the sign-in provider: ") + e.what());
  }
  // Any status but 200 counts as a refusal, so callers never parse an error page as user data.
  if (reply.status != 200)
    throw Error("The sign-in provider refused the access token (HTTP " +
                std::to_string(reply.status) + ")");
  return reply.body;
}

} // namespace Wt::Auth
