#pragma once

// A real server on a free loopback port for protocol tests, with a small client that speaks
// the browser runtime's protocol (pages, events, WebSocket pushes).

#include <Wt/WServer.h>

#include <boost/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace protocol {

struct Answer {
  int status = 0;
  std::string body;
  std::multimap<std::string, std::string> headers;  // lower-case names
  std::string header(const std::string& name) const;
};

/// docroot/ and approot/ in a temporary folder, a configuration with `sessionSettings` (the
/// inside of <session-management>), and a started server with the entry points that
/// `registerEntryPoints` adds.
class LoopbackSite {
public:
  LoopbackSite(const std::string& sessionSettings,
               const std::function<void(Wt::WServer&)>& registerEntryPoints);
  ~LoopbackSite();

  Wt::WServer& server() { return *server_; }
  int port() const { return port_; }

  using Headers = std::vector<std::pair<std::string, std::string>>;
  Answer get(const std::string& target, const std::string& origin = "", const Headers& headers = {});
  Answer post(const std::string& target, const std::string& body, const std::string& origin = "");

private:
  std::filesystem::path folder_;
  std::unique_ptr<Wt::WServer> server_;
  int port_ = 0;

  Answer send(const std::string& method, const std::string& target, const std::string& body,
              const std::string& origin, const Headers& headers = {});
};

/// The boot configuration of a page (the argument of `Wt.boot`).
boost::json::object bootOf(const std::string& page);

/// The id of the first element whose HTML contains `marker` after `id="`: the element that
/// carries `marker` in its attributes.
std::string idOfElementWith(const std::string& html, const std::string& marker);

/// A WebSocket to the site's push endpoint, opened for `session` (without an Origin header when
/// `origin` is empty).
class PushSocket {
public:
  PushSocket(int port, const std::string& session, const std::string& origin);
  ~PushSocket();
  /// The next message (blocks; the test's time-out guards it).
  std::string read();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace protocol
