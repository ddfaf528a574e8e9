#include "app/PageWriter.h"

#include <Wt/Utils.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WServer.h>
#include <Wt/WTheme.h>

#include "app/WebSession.h"
#include "core/Escaping.h"
#include "http/Configuration.h"
#include "widgets/RenderContext.h"

#include <boost/json.hpp>

#include <functional>
#include <map>
#include <sstream>

namespace Wt::detail {

const std::map<std::string, std::string_view>& runtimeFiles();

namespace {

std::string styleSheetLink(const std::string& url, const std::string& media)
{
  const bool conditional = media.find("IE") != std::string::npos;
  std::string link = "<link rel=\"stylesheet\" href=" + RenderContext::attribute(url) +
                     (conditional || media.empty() ? "" : " media=" + RenderContext::attribute(media)) +
                     " />";
  return conditional ? "<!--[if " + media + "]>" + link + "<![endif]-->" : link;
}

/// A link to a file of the document root with its version ("css/home.css?v=1f2e3d4c5b6a"), so
/// that browsers keep it for good and fetch it again only when it changed.
std::string versionedUrl(const WApplication& app, const std::string& url)
{
  const std::string resolved = app.resolveRelativeUrl(url);
  WServer* server = WServer::instance();
  if (!server || url.empty() || url.starts_with("//") || url.find(':') != std::string::npos ||
      url.find_first_of("?#") != std::string::npos)
    return resolved;
  const std::string version = server->staticFileVersion(url[0] == '/' ? url : "/" + url);
  return version.empty() ? resolved : resolved + "?v=" + version;
}

} // namespace

const std::string& RuntimePaths::source()
{
  static const std::string text(runtimeFiles().at("runtime.js"));
  return text;
}

std::string RuntimePaths::script()
{
  static const std::string path = [] {
    char version[17];
    std::snprintf(version, sizeof version, "%016zx", std::hash<std::string>()(source()));
    return std::string(kPrefix) + version + "/runtime.js";
  }();
  return path;
}

std::string documentLanguage(const WApplication& app)
{
  return app.locale().name().empty() ? "en" : app.locale().name();
}

std::string scriptSafeJson(const boost::json::value& value)
{
  const std::string text = boost::json::serialize(value);
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // "<" and ">" can end the script element or open a comment; escapes keep the JSON equal.
    if (c == '<')
      result += "\\u003c";
    else if (c == '>')
      result += "\\u003e";
    else
      result += c;
  }
  return result;
}

boost::json::object PageWriter::bootConfiguration(const std::string& base)
{
  WebSession& s = session_;
  WApplication& app = *s.application();
  boost::json::object boot;
  boot["app"] = app.WObject::id();
  boot["session"] = s.id();
  boot["ids"] = s.idPrefix();
  // Behind a load balancer the runtime's own requests name their process: an embedded widget
  // set posts its events without cookies, so the balancer's cookie cannot route them.
  std::string process;
  if (s.server() && !s.server()->configuration().serverId().empty())
    process = "?wt-server=" + s.server()->configuration().serverId();
  boot["event"] = base + RuntimePaths::kEvent + process;
  boot["ws"] = base + RuntimePaths::kWebSocket + process;
  boot["base"] = base;
  boot["path"] = app.internalPath();
  boot["keepAlive"] = std::max(1, s.settings().keepAliveSeconds);
  boot["maxEvent"] = s.settings().maxEventSize;
  boot["jsClass"] = app.javaScriptClass();
  boot["dialogs"] = "wt-dialogs-" + app.WObject::id();
  boost::json::array roots;
  if (app.root())
    roots.push_back(boost::json::value(app.root()->id()));
  for (const auto& bound : app.boundWidgets_)
    roots.push_back(boost::json::value(bound.domId));
  boot["roots"] = std::move(roots);
  return boot;
}

std::string PageWriter::page()
{
  WebSession& s = session_;
  WApplication& app = *s.application();
  RenderContext context(&app);
  std::ostringstream body;
  body << "<body>";
  context.write(*app.root(), body);
  body << "<div id=\"wt-dialogs-" << app.WObject::id() << "\">";
  for (WWidget* top : s.topLevelWidgets())
    context.writeTopLevel(*top, body);
  body << "</div>";

  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"" << escapeText(documentLanguage(app))
       << "\"><head><meta charset=\"utf-8\" />"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"
       << "<title>" << escapeText(app.title().toUTF8()) << "</title>";
  for (const auto& meta : app.metaHeaders_)
    html << "<meta name=" << RenderContext::attribute(meta.name)
         << " content=" << RenderContext::attribute(meta.content.toUTF8()) << " />";
  if (!s.settings().favicon.empty())
    html << "<link rel=\"icon\" href=" << RenderContext::attribute(app.resolveRelativeUrl(s.settings().favicon)) << " />";
  if (app.theme())
    for (const auto& sheet : app.theme()->styleSheets())
      html << styleSheetLink(versionedUrl(app, sheet), "all");
  for (const auto& sheet : app.styleSheets_)
    html << styleSheetLink(versionedUrl(app, sheet.url), sheet.media);
  for (const auto& link : app.metaLinks_) {
    html << "<link href=" << RenderContext::attribute(app.resolveRelativeUrl(link.href))
         << " rel=" << RenderContext::attribute(link.rel);
    if (!link.media.empty())
      html << " media=" << RenderContext::attribute(link.media);
    if (!link.hreflang.empty())
      html << " hreflang=" << RenderContext::attribute(link.hreflang);
    if (!link.type.empty())
      html << " type=" << RenderContext::attribute(link.type);
    if (!link.sizes.empty())
      html << " sizes=" << RenderContext::attribute(link.sizes);
    if (link.disabled)
      html << " disabled=\"disabled\"";
    html << " />";
  }
  html << "</head>" << body.str();
  const std::string base = s.settings().deployPath;
  boost::json::array scripts;
  for (const auto& script : app.scripts_)
    scripts.push_back(boost::json::value(versionedUrl(app, script.url)));
  scripts.push_back(boost::json::value(base + RuntimePaths::script()));

  boost::json::object boot = bootConfiguration(base);
  boot["update"] = boost::json::parse(s.firstUpdate(context.takeScripts(), true));
  // Letters and digits only: nothing to escape in the attribute or in the policy header.
  nonce_ = Utils::randomId(22);
  // The page reads and works as links without scripts, so the browser paints it first: the
  // scripts (jQuery, Bootstrap, the runtime: over a hundred kilobytes) are asked for once the
  // first contentful paint is out (a browser that does not report paints, or a hidden tab
  // that paints nothing, starts when the page has loaded; three seconds later at the latest),
  // fetched side by side, run in their order, and the last one boots the session. The boot
  // call is handed the nonce, since it runs without a current script.
  html << "<script nonce=\"" << nonce_ << "\">(function(){var boot=" << scriptSafeJson(boot)
       << ";boot.nonce=document.currentScript.nonce;var scripts=" << scriptSafeJson(scripts) << ";"
       << "function load(){scripts.forEach(function(url,i){var e=document.createElement('script');"
       << "e.src=url;e.async=false;if(i===scripts.length-1)e.onload=function(){Wt.boot(boot);};"
       << "document.body.appendChild(e);});}"
       << "var started=false;function start(){if(!started){started=true;load();}}"
       << "var P=window.PerformanceObserver,paints=!!(P&&P.supportedEntryTypes&&"
       << "P.supportedEntryTypes.indexOf('paint')>=0);"
       << "if(paints)new P(function(list){"
       << "if(list.getEntriesByName('first-contentful-paint').length)start();"
       << "}).observe({type:'paint',buffered:true});"
       << "addEventListener('load',function(){"
       << "if(!paints||document.visibilityState==='hidden')start();else setTimeout(start,3000);});"
       << "})();"
       << "</script></body></html>";
  return html.str();
}

std::string PageWriter::widgetSetScript()
{
  WebSession& s = session_;
  WApplication& app = *s.application();
  RenderContext context(&app);
  const std::string base = app.environment().urlScheme() + "://" + app.environment().hostName() + s.settings().deployPath;
  boost::json::object boot = bootConfiguration(base);
  boost::json::array bound;
  for (auto& b : app.boundWidgets_) {
    boost::json::object o;
    o["id"] = b.domId;
    o["html"] = context.html(*b.widget);
    bound.push_back(std::move(o));
  }
  boot["bind"] = std::move(bound);
  boot["update"] = boost::json::parse(s.firstUpdate(context.takeScripts(), false));
  boot["runtime"] = base + RuntimePaths::script();

  // The host page may already have the runtime (another widget set, or our own page). Under a
  // host page's nonce-based policy, the runtime and its update scripts carry the nonce of the
  // script element that loaded this one.
  std::ostringstream js;
  js << "(function(){var boot=" << scriptSafeJson(boot) << ";\n"
     << "function go(){window.Wt.boot(boot);}\n"
     << "var me=document.currentScript;boot.nonce=(me&&me.nonce)||'';\n"
     << "if(window.Wt&&window.Wt.boot){go();}else{var s=document.createElement('script');"
     << "s.nonce=boot.nonce;s.src=boot.runtime;s.onload=go;document.head.appendChild(s);}})();\n";
  return js.str();
}

} // namespace Wt::detail
