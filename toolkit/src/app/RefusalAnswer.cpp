/*
 * Builds the whole answer to a refused first request without using a session. The language is
 * picked from the request, the locale made from it supplies the texts, and the entry point type
 * decides between a script that only writes a console warning and an HTML page. Both carry the
 * retry delay and forbid storing, so a later try reaches the server again.
 */
#include "app/RefusalAnswer.h"

#include <Wt/WString.h>

#include "core/Escaping.h"
#include "core/Localization.h"

namespace Wt::detail {

namespace {

// With `deployPath` "/" the path "/th/news" gives the segment "th"; failing that, "de-AT" from the
// header is cut to "de". An empty result means that neither is a toolkit locale, and the page then
// declares "en".
std::string languageOf(const Http::Request& request, const std::string& deployPath)
{
  const std::string& path = request.path();
  if (path.starts_with(deployPath)) {
    const std::string below = path.substr(deployPath.size());
    const std::string segment = below.substr(0, below.find('/'));
    if (hasToolkitLocale(segment))
      return segment;
  }
  const std::string tag = firstAcceptedLanguage(request.headerValue("Accept-Language"));
  const std::string primary = tag.substr(0, tag.find_first_of("-_"));
  return hasToolkitLocale(primary) ? primary : "";
}

std::string message(const WLocale& locale, const std::string& key)
{
  // A missing text shows up as its key between question marks instead of failing the answer.
  return resolveToolkitMessage(locale, key).value_or("??" + key + "??");
}

// The texts, the deployment path and the request path are escaped before they enter the markup.
// The button links to the path that was refused, so following it tries again.
std::string page(const WLocale& locale, const std::string& language, Refusal refusal,
                 const Http::Request& request, const std::string& deployPath)
{
  const std::string which = refusal == Refusal::TooManyNewSessions ? "busy-address" : "busy-server";
  const std::string title = escapeText(message(locale, "Wt.refusal." + which + ".title"));
  const std::string text = escapeText(message(locale, "Wt.refusal." + which + ".text"));
  const std::string again = escapeText(message(locale, "Wt.refusal.try-again"));
  return "<!DOCTYPE html>\n<html lang=\"" + (language.empty() ? std::string("en") : language) +
         "\"><head><meta charset=\"utf-8\" />"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"
         "<meta name=\"robots\" content=\"noindex\" />"
         "<title>" +
         title +
         "</title>"
         "<link rel=\"stylesheet\" href=\"" +
         escapeText(deployPath) +
         "resources/themes/bootstrap/3/bootstrap.min.css\" />"
         "</head><body><main class=\"container\"><div class=\"jumbotron\" style=\"margin-top:2em\">"
         "<h1>" +
         title + "</h1><p>" + text +
         "</p>"
         "<p><a class=\"btn btn-primary btn-lg\" href=\"" +
         escapeText(request.path()) + "\">" + again + "</a></p></div></main></body></html>\n";
}

} // namespace

Http::Response refusalAnswer(const Http::Request& request, EntryPointType type, Refusal refusal,
                             std::chrono::seconds retryAfter, const std::string& deployPath)
{
  const std::string language = languageOf(request, deployPath);
  const WLocale locale(language);
  Http::Response response;
  response.addHeader("Retry-After", std::to_string(retryAfter.count()));
  response.addHeader("Cache-Control", "no-store");
  if (type == EntryPointType::WidgetSet) {
    const std::string which =
        refusal == Refusal::TooManyNewSessions ? "busy-address" : "busy-server";
    response.setStatus(200);
    response.setMimeType("application/javascript; charset=utf-8");
    // The text becomes a JavaScript string literal, so quotes in a translation cannot break the
    // statement.
    response.setBody(
        "console.warn(" +
        WString::fromUTF8(message(locale, "Wt.refusal." + which + ".text")).jsStringLiteral() +
        ");\n");
    return response;
  }
  response.setStatus(refusal == Refusal::TooManyNewSessions ? 429 : 503);
  response.setMimeType("text/html; charset=utf-8");
  // The same URL can yield different languages.
  response.addHeader("Vary", "Accept-Language");
  response.setBody(page(locale, language, refusal, request, deployPath));
  return response;
}

} // namespace Wt::detail
