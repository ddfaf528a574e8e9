#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Wt::Http {

/// The answer to one request as a plain value: status, MIME type, headers and the body written
/// to `out()`. Movable, not copyable (it holds a stream); used by one thread at a time.
///
/// The server adds `Content-Length`, `Date` and the security headers itself
/// (`X-Content-Type-Options: nosniff`, `Referrer-Policy: strict-origin-when-cross-origin`,
/// `X-Frame-Options: SAMEORIGIN`), so a handler never needs to.
class Response {
public:
  struct Header {
    std::string name;
    std::string value;
  };

  Response() = default;
  Response(Response&&) = default;
  Response& operator=(Response&&) = default;

  /// 200 unless set.
  void setStatus(int status) { status_ = status; }
  int status() const { return status_; }

  /// "text/html; charset=utf-8" unless set.
  void setMimeType(const std::string& mimeType) { mimeType_ = mimeType; }
  const std::string& mimeType() const { return mimeType_; }

  /// Adds a header, keeping others of the same name (e.g. several `Set-Cookie`).
  void addHeader(const std::string& name, const std::string& value);
  /// Replaces every header of that name (case-insensitive) by this one.
  void setHeader(const std::string& name, const std::string& value);
  /// The first value of header `name` (case-insensitive), or "" when absent.
  std::string headerValue(const std::string& name) const;
  const std::vector<Header>& headers() const { return headers_; }

  /// The body stream.
  std::ostream& out() { return body_; }
  /// The body written so far.
  std::string body() const { return body_.str(); }
  /// Moves the body out, leaving it empty.
  std::string takeBody() { return std::move(body_).str(); }
  /// Replaces the body.
  void setBody(const std::string& body)
  {
    body_.str(body);
    body_.seekp(0, std::ios::end);
  }

private:
  int status_ = 200;
  std::string mimeType_ = "text/html; charset=utf-8";
  std::vector<Header> headers_;
  std::ostringstream body_;
};

} // namespace Wt::Http
