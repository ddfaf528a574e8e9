/*
 * Sends a request to the first part of the server that claims its path and turns the outcome into
 * an Answer for the completion callback. Resources are tried first, then widget set entry points,
 * static files and finally application entry points. The routeTo functions that return bool have
 * taken over the completion when they return true; on false it is untouched and the next one may
 * use it. Resources and the application host get an Http::Request built by toHttpRequest, while
 * static files are answered from the parsed request directly.
 */
#include "http/RequestRouter.h"

#include "core/Log.h"
#include "http/ApplicationHost.h"
#include "http/ByteRange.h"
#include "http/RequestHeaders.h"
#include "http/ResourceGate.h"
#include "http/ServerImpl.h"
#include "http/StaticFiles.h"
#include "http/UrlCoding.h"

#include <Wt/Http/ContentEncoding.h>
#include <Wt/Http/Response.h>
#include <Wt/WResource.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/verb.hpp>

#include <atomic>

namespace Wt::detail {

namespace http = boost::beast::http;

namespace {

/// The page an application entry point shows when no application layer is linked in.
constexpr const char* kPlaceholderPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Orvanta</title></head>"
    "<body><p>Orvanta</p></body></html>\n";

/// Every method some path of the server takes (resources take them all).
constexpr const char* kServerMethods = "GET, HEAD, POST, PUT, DELETE, PATCH, OPTIONS";

// Must accept the same methods as kServerMethods lists, since that text is the Allow header of the
// refusal.
bool isResourceMethod(http::verb verb)
{
  switch (verb) {
  case http::verb::get:
  case http::verb::head:
  case http::verb::post:
  case http::verb::put:
  case http::verb::delete_:
  case http::verb::patch:
  case http::verb::options:
    return true;
  default:
    return false;
  }
}

// Must agree with the Allow text that routeToHost sends when this is false.
bool isEntryPointMethod(http::verb verb)
{
  return verb == http::verb::get || verb == http::verb::head || verb == http::verb::post ||
         verb == http::verb::options;
}

Answer methodNotAllowed(const char* allow)
{
  Answer answer = Answer::error(405);
  answer.headers.push_back({"Allow", allow});
  return answer;
}

/// True when `path` is `prefix` or lies below it; `rest` gets what follows.
bool pathIsBelow(const std::string& path, const std::string& prefix, std::string& rest)
{
  if (prefix == "/") {
    rest = path;
    return true;
  }
  if (path.compare(0, prefix.size(), prefix) != 0)
    return false;
  // The next character must be a slash: "/app" takes "/app" (rest empty) and "/app/x" (rest "/x"),
  // but not "/apple".
  if (path.size() == prefix.size() || path[prefix.size()] == '/') {
    rest = path.substr(prefix.size());
    return true;
  }
  return false;
}

// Splits "[::1]:8080" into "[::1]" and "8080"; the brackets stay with the name, and the colons
// inside them are not taken for the port's. Without a port, `port` is left as the caller passed
// it.
void splitHost(const std::string& host, std::string& name, std::string& port)
{
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    name = host.substr(0, close == std::string::npos ? host.size() : close + 1);
    if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':')
      port = host.substr(close + 2);
    return;
  }
  const auto colon = host.rfind(':');
  name = host.substr(0, colon);
  if (colon != std::string::npos)
    port = host.substr(colon + 1);
}

std::string trimmed(std::string_view text)
{
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string headerValue(const BeastRequest& request, http::field field)
{
  const auto found = request.find(field);
  return found == request.end() ? std::string() : std::string(found->value());
}

// The view points into the request and must not outlive it. An absent header gives an empty view.
std::string_view headerView(const BeastRequest& request, http::field field)
{
  const auto found = request.find(field);
  return found == request.end() ? std::string_view() : std::string_view(found->value());
}

/// True when the link names the file's version ("?v=" of `StaticFiles::File::version`, as pages
/// write it): such an answer may be kept for good, anything else is checked again after a few
/// minutes.
bool namesVersion(const BeastRequest& request, const StaticFiles::File& file)
{
  const std::string_view target = request.target();
  const auto mark = target.find('?');
  if (mark == std::string_view::npos)
    return false;
  const std::string_view query = target.substr(mark + 1);
  const auto v = query.find("v=");
  // The parameter must start the query or follow '&', and its value must end where the version
  // ends. For version ab12, "v=ab12" and "x=1&v=ab12&y" match; "rev=ab12" and "v=ab123" do not.
  return v != std::string_view::npos && (v == 0 || query[v - 1] == '&') &&
         query.substr(v + 2, file.version.size()) == file.version &&
         (v + 2 + file.version.size() == query.size() || query[v + 2 + file.version.size()] == '&');
}

/// A page or a resource's answer is made for one request: it is compressed on the fly when the
/// client takes it and the body is large enough to gain. An answer that chose its encoding
/// itself (a resource that keeps compressed copies) is left alone.
void compressBody(Answer& answer, Http::ContentEncoding encoding)
{
  constexpr std::size_t kWorthCompressing = 1024;
  // Only a plain 200 is compressed: in a partial answer, for one, Content-Range would no longer
  // fit the bytes sent.
  if (answer.status != 200 || answer.body.size() < kWorthCompressing)
    return;
  std::string_view type;
  for (const auto& header : answer.headers) {
    if (boost::beast::iequals(header.name, "Content-Type"))
      type = header.value;
    else if (boost::beast::iequals(header.name, "Content-Encoding") ||
             (boost::beast::iequals(header.name, "Vary") &&
              header.value.find("Accept-Encoding") != std::string::npos))
      return;
  }
  // `type` points into the headers, so it is read before push_back below can move them.
  if (!Http::isCompressibleType(type))
    return;
  // Added even when this client gets the plain body: another client may get a compressed one from
  // the same address, and a cache has to keep the two apart.
  answer.headers.push_back({"Vary", "Accept-Encoding"});
  if (encoding == Http::ContentEncoding::Identity)
    return;
  answer.body = Http::compress(answer.body, encoding, Http::CompressionEffort::OnTheFly);
  answer.headers.push_back({"Content-Encoding", Http::contentEncodingName(encoding)});
}

} // namespace

RequestRouter::RequestRouter(ServerImpl& server) : server_(server) {}

// Splits the target at the first '?' and decodes only the part before it; the query is handed out
// raw, as a view into `target`. The query is set even when the path is refused with an empty
// optional.
std::optional<std::string> RequestRouter::safePath(std::string_view target, std::string_view* query)
{
  const auto mark = target.find('?');
  if (query)
    *query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  return decodeSafePath(target.substr(0, mark));
}

void RequestRouter::route(const BeastRequest& request, const ConnectionInfo& connection,
                          Completion done)
{
  // Beast reports a method name it does not know as `unknown`.
  if (request.method() == http::verb::unknown)
    return done(Answer::error(501));
  // "OPTIONS *" asks about the server as a whole rather than about one path.
  if (request.target() == "*") {
    if (request.method() != http::verb::options)
      return done(Answer::error(400));
    Answer answer;
    answer.headers.push_back({"Allow", kServerMethods});
    return done(std::move(answer));
  }
  const auto path = safePath(request.target(), nullptr);
  if (!path)
    return done(Answer::error(400));

  // `done` is passed by reference here and moved only in the calls that end the routing, because a
  // false result means that it is still needed.
  if (routeToResource(request, *path, connection, done))
    return;
  const WServer::EntryPoint* entryPoint = entryPointFor(*path);
  // Widget sets match their exact path only, so they can go before the static files. Applications
  // match whatever lies below their path, and one at "/" would hide the files if it were asked
  // first.
  if (entryPoint && entryPoint->type == EntryPointType::WidgetSet)
    return routeToHost(request, *path, connection, entryPoint, std::move(done));
  if (routeToStaticFile(request, *path, done))
    return;
  routeToHost(request, *path, connection, entryPoint, std::move(done));
}

bool RequestRouter::routeToResource(const BeastRequest& request, const std::string& path,
                                    const ConnectionInfo& connection, const Completion& done)
{
  // The first resource whose path covers the request wins, in the order of the list; a longer
  // match further on is not looked for.
  for (const auto& entry : server_.resources()) {
    std::string rest;
    if (!pathIsBelow(path, entry.path, rest))
      continue;
    if (!isResourceMethod(request.method())) {
      done(methodNotAllowed(kServerMethods));
      return true;
    }
    Http::Request httpRequest = toHttpRequest(request, path, connection);
    // "/feed/" and "/feed" look the same to the resource: both have an empty path info.
    httpRequest.setPathInfo(rest == "/" ? std::string() : rest);
    const auto encoding =
        Http::preferredEncoding(headerView(request, http::field::accept_encoding));
    // What a resource holds in memory (a kept feed) is answered here, without a hand-over.
    {
      // This pass ends with the block, before any hand-over, so a request waiting in the queue
      // does not hold it. The posted handler asks for one of its own.
      const ResourceGate::Pass pass(*entry.gate);
      if (!pass.admitted()) {
        done(Answer::error(503));
        return true;
      }
      Http::Response response;
      bool answered = false;
      try {
        // False means that the resource could not answer at once; `response` is then dropped and
        // the posted handler starts with a new one.
        answered = entry.resource->handleRequestAtOnce(httpRequest, response);
      } catch (const std::exception& e) {
        log(LogLevel::Error, "resource " + entry.path + " failed: " + e.what());
        done(Answer::error(500));
        return true;
      }
      if (answered) {
        Answer answer = Answer::fromResponse(std::move(response));
        compressBody(answer, encoding);
        done(std::move(answer));
        return true;
      }
    }
    // Otherwise resources run application code that may block (a database query): on the
    // application threads, so that a network thread never stalls the other connections it
    // serves.
    boost::asio::post(server_.io(), [&entry, httpRequest = std::move(httpRequest), done, encoding] {
      const ResourceGate::Pass pass(*entry.gate);
      if (!pass.admitted())
        return done(Answer::error(503));
      Http::Response response;
      try {
        entry.resource->handleRequest(httpRequest, response);
      } catch (const std::exception& e) {
        log(LogLevel::Error, "resource " + entry.path + " failed: " + e.what());
        return done(Answer::error(500));
      }
      Answer answer = Answer::fromResponse(std::move(response));
      compressBody(answer, encoding);
      done(std::move(answer));
    });
    return true;
  }
  return false;
}

bool RequestRouter::routeToStaticFile(const BeastRequest& request, const std::string& path,
                                      const Completion& done)
{
  auto file = server_.staticFiles().find(path);
  if (!file) {
    // A missing file below a static path ends here with 404; other paths may still belong to an
    // application.
    if (!server_.staticFiles().isStaticPath(path))
      return false;
    done(Answer::error(404));
    return true;
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    done(methodNotAllowed("GET, HEAD"));
    return true;
  }
  // A Range asks for bytes of the file itself, so it is answered uncompressed.
  const auto rangeHeader = request.find(http::field::range);
  auto encoding = file->compressible && rangeHeader == request.end()
                      ? Http::preferredEncoding(headerView(request, http::field::accept_encoding))
                      : Http::ContentEncoding::Identity;
  // A form not worth keeping is sent as the file is: the client may not take the other one.
  if ((encoding == Http::ContentEncoding::Brotli && !file->brotli) ||
      (encoding == Http::ContentEncoding::Gzip && !file->gzip))
    encoding = Http::ContentEncoding::Identity;
  // The tag has to match the form that is sent, because the compressed forms are different bytes.
  // With a Range header the encoding is Identity, so this is the plain file's tag.
  const std::string& etag = encoding == Http::ContentEncoding::Brotli ? file->brotliEtag
                            : encoding == Http::ContentEncoding::Gzip ? file->gzipEtag
                                                                      : file->etag;
  const bool forGood = namesVersion(request, *file);

  Answer answer;
  const auto ifNoneMatch = request.find(http::field::if_none_match);
  const auto ifModifiedSince = request.find(http::field::if_modified_since);
  // The header strings are built only when one of the two conditions was sent.
  if ((ifNoneMatch != request.end() || ifModifiedSince != request.end()) &&
      StaticFiles::notModified(*file, etag, headerValue(request, http::field::if_none_match),
                               headerValue(request, http::field::if_modified_since))) {
    answer.status = 304;
    // At most four headers follow: ETag, Last-Modified, Cache-Control and Vary.
    answer.headers.reserve(4);
    answer.headers.push_back({"ETag", etag});
    answer.headers.push_back({"Last-Modified", file->lastModified});
    answer.headers.push_back(
        {"Cache-Control", forGood ? StaticFiles::kCacheForGood : StaticFiles::kCacheBriefly});
    if (file->compressible)
      answer.headers.push_back({"Vary", "Accept-Encoding"});
    done(std::move(answer));
    return true;
  }
  // The header lines are stored per file, indexed by the value of the encoding and then by 0 for
  // brief or 1 for lasting caching. The array must follow the order of the ContentEncoding
  // enumerators. The answer only points to them, which is why it also takes the file as `owner`
  // below.
  answer.headerLines = &file->headerLines[static_cast<std::size_t>(encoding)][forGood ? 1 : 0];
  if (encoding != Http::ContentEncoding::Identity) {
    const auto& compressed = encoding == Http::ContentEncoding::Brotli ? file->brotli : file->gzip;
    answer.sharedBody = compressed;
    answer.sliceLength = compressed->size();
    // Moved last, since `etag` and `compressed` refer into the file; from here on the answer keeps
    // it alive.
    answer.owner = std::move(file);
    done(std::move(answer));
    return true;
  }
  // A file without contents in memory is named by its path, to be read while the answer is sent.
  if (file->contents)
    answer.sharedBody = file->contents;
  else
    answer.streamPath = file->realPath;
  answer.sliceLength = file->size;
  const auto ifRange = request.find(http::field::if_range);
  // With If-Range the part is sent only if the client's copy has the current tag. Any other value,
  // a date included, gives the whole file with 200.
  if (rangeHeader != request.end() &&
      (ifRange == request.end() || ifRange->value() == file->etag)) {
    // A Range header that gives no range is ignored and the whole file is sent; a range of length
    // 0 is answered with 416 and the file's size.
    if (const auto range = ByteRange::parse(rangeHeader->value(), file->size)) {
      const std::string total = std::to_string(file->size);
      if (range->length == 0) {
        Answer refusal = Answer::error(416);
        refusal.headers.push_back({"Content-Range", "bytes */" + total});
        done(std::move(refusal));
        return true;
      }
      answer.status = 206;
      answer.sliceOffset = range->offset;
      answer.sliceLength = range->length;
      // The last position is inclusive: offset 200 and length 100 in a file of 1000 bytes give
      // "bytes 200-299/1000".
      answer.headers.push_back(
          {"Content-Range", "bytes " + std::to_string(range->offset) + "-" +
                                std::to_string(range->offset + range->length - 1) + "/" + total});
    }
  }
  answer.owner = std::move(file);
  done(std::move(answer));
  return true;
}

void RequestRouter::routeToHost(const BeastRequest& request, const std::string& path,
                                const ConnectionInfo& connection,
                                const WServer::EntryPoint* entryPoint, Completion done)
{
  if (!isEntryPointMethod(request.method()))
    return done(methodNotAllowed("GET, HEAD, POST, OPTIONS"));
  ApplicationHost* host = server_.host();
  // Without an application layer only application entry points have something to show; widget sets
  // and unclaimed paths get 404.
  if (!host) {
    if (!entryPoint || entryPoint->type != EntryPointType::Application)
      return done(Answer::error(404));
    Answer answer;
    answer.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
    answer.body = kPlaceholderPage;
    return done(std::move(answer));
  }
  Http::Request httpRequest = toHttpRequest(request, path, connection);
  if (entryPoint) {
    std::string rest;
    // entryPointFor has already matched this path, so the result is not needed; the call is made
    // for `rest`.
    pathIsBelow(path, entryPoint->path, rest);
    httpRequest.setPathInfo(rest);
  }
  // The host must not throw; if it does anyway, the client still gets an answer, once.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // The callback and the catch block below share one flag through the copies of `complete`. The
  // exchange lets the first of them through and drops later answers, even when they come from
  // different threads.
  auto complete = [done = std::move(done), answered](Answer&& answer) {
    if (!answered->exchange(true))
      done(std::move(answer));
  };
  // Worked out now and captured by value, so that the callback needs nothing from `request` when
  // it runs later.
  const auto encoding = Http::preferredEncoding(headerView(request, http::field::accept_encoding));
  try {
    host->handleRequest(entryPoint, std::move(httpRequest),
                        [complete, encoding](Http::Response&& response) {
                          Answer answer = Answer::fromResponse(std::move(response));
                          compressBody(answer, encoding);
                          complete(std::move(answer));
                        });
  } catch (const std::exception& e) {
    log(LogLevel::Error, std::string("application host failed: ") + e.what());
    complete(Answer::error(500));
  }
}

// Finds the entry point for a path, or null. A widget set with exactly this path is returned at
// once, even if an application matched before it. Among applications the longest path wins: with
// "/" and "/shop", "/shop/cart" goes to "/shop" whatever their order in the list.
const WServer::EntryPoint* RequestRouter::entryPointFor(const std::string& path) const
{
  const WServer::EntryPoint* best = nullptr;
  for (const auto& entryPoint : server_.entryPoints()) {
    if (entryPoint.type == EntryPointType::WidgetSet) {
      if (entryPoint.path == path)
        return &entryPoint;
      continue;
    }
    std::string rest;
    if (pathIsBelow(path, entryPoint.path, rest) &&
        (!best || entryPoint.path.size() > best->path.size()))
      best = &entryPoint;
  }
  return best;
}

Http::Request RequestRouter::toHttpRequest(const BeastRequest& request, const std::string& path,
                                           const ConnectionInfo& connection) const
{
  Http::Request result;
  result.setMethod(std::string(request.method_string()));
  result.setPath(path);
  std::string_view query;
  // Called for the query alone; the decoded path came in as `path`.
  safePath(request.target(), &query);
  // The headers go in before the body, because setBody needs the content type to decide whether to
  // parse form parameters.
  for (const auto& field : request)
    result.addHeader(std::string(field.name_string()), std::string(field.value()));
  result.setQueryString(std::string(query));
  result.setBody(request.body());

  std::string clientAddress = connection.peerAddress;
  std::string scheme = connection.tls ? "https" : "http";
  std::string host = result.headerValue("Host");
  bool forwardedHostUsed = false;
  const Configuration& configuration = server_.configuration();
  // Forwarding headers count only when the connection comes from a configured proxy; otherwise a
  // client could choose its own address, scheme and host name.
  if (configuration.isTrustedProxy(connection.peerAddress)) {
    const std::string forwardedFor = result.headerValue("X-Forwarded-For");
    std::vector<std::string> chain;
    // `<=` lets the loop run once for an empty header and once after a trailing comma; both give
    // an empty hop, which is left out. After the last hop `start` is size + 1, which ends the
    // loop.
    for (std::size_t start = 0; start <= forwardedFor.size();) {
      auto comma = forwardedFor.find(',', start);
      if (comma == std::string::npos)
        comma = forwardedFor.size();
      if (auto hop = trimmed(std::string_view(forwardedFor).substr(start, comma - start));
          !hop.empty())
        chain.push_back(std::move(hop));
      start = comma + 1;
    }
    // The nearest hop that is not one of our proxies is the client; proxies only append.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      boost::system::error_code ec;
      boost::asio::ip::make_address(*it, ec);
      // A hop that is not an IP address ends the walk, and the nearer address found so far stays.
      if (ec)
        break;
      // Set before the test, so that if all hops are our proxies the farthest one is the client.
      // With the chain "a, b, p" and only p trusted, p is taken first, b replaces it and the loop
      // stops; a, which the client may have written itself, is not read.
      clientAddress = *it;
      if (!configuration.isTrustedProxy(*it))
        break;
    }
    const std::string proto = trimmed(result.headerValue("X-Forwarded-Proto"));
    // Only these two exact words are taken; with anything else the scheme of the connection stays.
    if (proto == "http" || proto == "https")
      scheme = proto;
    // A proxy passes on what its client sent: the name counts only when it is a valid one.
    const std::string forwardedHost = trimmed(result.headerValue("X-Forwarded-Host"));
    if (const std::string first = trimmed(forwardedHost.substr(0, forwardedHost.find(',')));
        isValidHostHeader(first)) {
      host = first;
      forwardedHostUsed = true;
    }
  }
  std::string name;
  std::string port;
  splitHost(host, name, port);
  // Behind a proxy our own port means nothing to the client, so a forwarded name without a port
  // gets the default of its scheme, 443 for https. A plain Host without a port gets the port we
  // listen on.
  if (port.empty())
    port = forwardedHostUsed ? (scheme == "https" ? "443" : "80")
                             : std::to_string(connection.listeningPort);
  result.setClientAddress(clientAddress);
  result.setUrlScheme(scheme);
  result.setServerName(name);
  result.setServerPort(port);
  return result;
}

} // namespace Wt::detail
