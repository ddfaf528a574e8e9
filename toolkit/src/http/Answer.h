#pragma once

#include <Wt/Http/Response.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Wt::detail {

/// What the connection writes back for one request: the status, the headers that are not the
/// connection's own, and a body that is owned, shared (a cached file) or streamed from a file.
struct Answer {
  struct Header {
    std::string name;
    std::string value;
  };

  unsigned status = 200;
  /// Header lines made ahead, in wire form (a cached file's), written before `headers`; `owner`
  /// keeps them alive.
  const std::string* headerLines = nullptr;
  std::shared_ptr<const void> owner;
  std::vector<Header> headers;
  std::string body;
  std::shared_ptr<const std::string> sharedBody;
  /// When not empty, the body is read from this file.
  std::string streamPath;
  /// The part of `sharedBody` or of the file that is sent: all of it, or a byte range.
  std::size_t sliceOffset = 0;
  std::size_t sliceLength = 0;
  /// Close the connection after this answer.
  bool close = false;

  std::size_t bodySize() const
  {
    return sharedBody || !streamPath.empty() ? sliceLength : body.size();
  }

  /// A short plain-text answer such as 404 "Not Found".
  static Answer error(unsigned status, bool close = false);

  /// The answer of a resource or of the application host.
  static Answer fromResponse(Http::Response&& response);
};

} // namespace Wt::detail
