#pragma once

#include "http/Answer.h"
#include "http/ConnectionInfo.h"

#include <Wt/Http/Request.h>
#include <Wt/WServer.h>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <functional>
#include <optional>
#include <string>

namespace Wt::detail {

class ServerImpl;

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

/// Decides what answers a request, in this order: a registered resource, a widget-set entry
/// point, a static file (a missing one is 404 and never reaches an application), and then the
/// application host with the matching application entry point. Also refuses what is malformed
/// or not allowed on the path (400, 405, 501). Thread safe once the server has started.
class RequestRouter {
public:
  using Completion = std::function<void(Answer&&)>;

  explicit RequestRouter(ServerImpl& server);

  /// Answers `request`. `done` is called exactly once, at once or later from any thread
  /// (resources run on the application threads; the application host answers when it can).
  void route(const BeastRequest& request, const ConnectionInfo& connection, Completion done);

  /// The entry point a WebSocket upgrade for `path` belongs to (null: none).
  const WServer::EntryPoint* entryPointFor(const std::string& path) const;

  /// The request as the toolkit's plain value, with proxy headers honoured as configured.
  Http::Request toHttpRequest(const BeastRequest& request, const std::string& path,
                              const ConnectionInfo& connection) const;

  /// Splits a target into its decoded, checked path (nothing when unsafe) and raw query.
  static std::optional<std::string> safePath(std::string_view target, std::string_view* query);

private:
  ServerImpl& server_;

  bool routeToResource(const BeastRequest& request, const std::string& path,
                       const ConnectionInfo& connection, const Completion& done);
  bool routeToStaticFile(const BeastRequest& request, const std::string& path,
                         const Completion& done);
  void routeToHost(const BeastRequest& request, const std::string& path,
                   const ConnectionInfo& connection, const WServer::EntryPoint* entryPoint,
                   Completion done);
};

} // namespace Wt::detail
