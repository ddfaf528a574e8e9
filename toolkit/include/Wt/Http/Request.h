#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Wt::Http {

/// The values of one parameter, in the order they appeared.
using ParameterValues = std::vector<std::string>;
/// All parameters of a request by name.
using ParameterMap = std::map<std::string, ParameterValues>;

/// One HTTP request as a plain value: the server fills it in and hands it to a resource or to
/// the application layer; tests build one with the setters. Copyable; not thread safe to
/// mutate while others read it.
///
/// Parameters come from the query string and, for an `application/x-www-form-urlencoded`
/// body, from the body too (query first). `clientAddress()`, `urlScheme()`, `serverName()` and
/// `serverPort()` already honour `X-Forwarded-*` headers when the peer is a trusted proxy.
class Request {
public:
  struct Header {
    std::string name;
    std::string value;
  };

  Request() = default;

  const std::string& method() const { return method_; }
  /// The decoded path, e.g. "/wt/blog/feed/".
  const std::string& path() const { return path_; }
  /// For a resource: the part of the path below the resource's own path ("" or "/...").
  const std::string& pathInfo() const { return pathInfo_; }
  /// The raw query string, without "?".
  const std::string& queryString() const { return queryString_; }

  /// The first value of parameter `name`, or null when there is none.
  const std::string* getParameter(const std::string& name) const;
  /// All values of parameter `name` (empty when there is none).
  const ParameterValues& getParameterValues(const std::string& name) const;
  const ParameterMap& getParameterMap() const { return parameters_; }

  /// The value of header `name` (case-insensitive), or "" when absent. Repeated headers are
  /// joined with ", ".
  std::string headerValue(const std::string& name) const;
  const std::vector<Header>& headers() const { return headers_; }

  /// The value of cookie `name` from the `Cookie` header, or null when absent.
  const std::string* getCookieValue(const std::string& name) const;
  const std::map<std::string, std::string>& cookies() const { return cookies_; }

  const std::string& body() const { return body_; }
  std::string contentType() const { return headerValue("Content-Type"); }
  std::int64_t contentLength() const { return static_cast<std::int64_t>(body_.size()); }

  const std::string& clientAddress() const { return clientAddress_; }
  /// "http" or "https".
  const std::string& urlScheme() const { return urlScheme_; }
  /// From the `Host` header (without port).
  const std::string& serverName() const { return serverName_; }
  /// From the `Host` header, or the listening port when it names none.
  const std::string& serverPort() const { return serverPort_; }

  /// True for a WebSocket upgrade request.
  bool isWebSocketUpgrade() const;

  void setMethod(std::string method) { method_ = std::move(method); }
  void setPath(std::string path) { path_ = std::move(path); }
  void setPathInfo(std::string pathInfo) { pathInfo_ = std::move(pathInfo); }
  /// Also parses the query's parameters (replacing earlier ones from a query).
  void setQueryString(std::string queryString);
  /// Adds a header; a `Cookie` header also fills the cookies.
  void addHeader(std::string name, std::string value);
  /// Sets the body; a form-encoded content type (set before) also adds its parameters.
  void setBody(std::string body);
  void setClientAddress(std::string address) { clientAddress_ = std::move(address); }
  void setUrlScheme(std::string scheme) { urlScheme_ = std::move(scheme); }
  void setServerName(std::string name) { serverName_ = std::move(name); }
  void setServerPort(std::string port) { serverPort_ = std::move(port); }

private:
  std::string method_ = "GET";
  std::string path_ = "/";
  std::string pathInfo_;
  std::string queryString_;
  std::vector<Header> headers_;
  std::map<std::string, std::string> cookies_;
  ParameterMap parameters_;
  ParameterMap bodyParameters_;
  std::string body_;
  std::string clientAddress_;
  std::string urlScheme_ = "http";
  std::string serverName_;
  std::string serverPort_;

  void mergeParameters(const ParameterMap& query);
};

} // namespace Wt::Http
