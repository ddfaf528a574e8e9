#pragma once

#include "http/AccessLog.h"
#include "http/ApplicationHost.h"
#include "http/Configuration.h"
#include "http/ConnectionRegistry.h"
#include "http/IoContextPool.h"
#include "http/RequestRouter.h"
#include "http/StaticFiles.h"

#include <Wt/WServer.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Wt {
class WResource;
}

namespace Wt::detail {

class Listener;
class ResourceGate;

/// Everything behind `WServer`: settings, registrations, the threads, the listener, the
/// application host. The registrations are written before `start()` and only read while
/// running.
///
/// Threads: `--threads` network threads, each running its own I/O context with the
/// connections bound to it, and as many application threads running one shared I/O context
/// (`io()`, where the application layer keeps session strands and timers). A request for a
/// session therefore hops once to the application context and its answer once back.
class ServerImpl {
public:
  struct ResourceEntry {
    std::string path;
    WResource* resource;
    std::shared_ptr<ResourceGate> gate;
  };

  ServerImpl(WServer& owner, Configuration configuration);
  ~ServerImpl();

  /// Creates the application host through the installed factory (if any).
  void createHost();

  const Configuration& configuration() const { return configuration_; }
  const std::vector<WServer::EntryPoint>& entryPoints() const { return entryPoints_; }
  const std::vector<ResourceEntry>& resources() const { return resources_; }
  void addEntryPoint(WServer::EntryPoint entryPoint);
  void addResource(WResource* resource, const std::string& path);

  StaticFiles& staticFiles() { return staticFiles_; }
  ApplicationHost* host() const { return host_.get(); }
  AccessLog* accessLog() const { return accessLog_.get(); }
  RequestRouter& router() { return router_; }
  ConnectionRegistry& connections() { return connections_; }
  boost::asio::io_context& io() { return io_; }

  bool start();
  void stop();
  void run();
  bool isRunning() const { return running_; }
  /// True from the moment a stop is under way: answers then close their connections.
  bool stopping() const { return stopping_; }
  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }

private:
  WServer& owner_;
  Configuration configuration_;
  std::vector<WServer::EntryPoint> entryPoints_;
  std::vector<ResourceEntry> resources_;
  // Before the contexts: handlers still queued in them unregister their connection when destroyed.
  ConnectionRegistry connections_;
  boost::asio::io_context io_;
  IoContextPool network_;
  StaticFiles staticFiles_;
  RequestRouter router_;
  std::unique_ptr<AccessLog> accessLog_;
  std::unique_ptr<ApplicationHost> host_;

  std::mutex lifecycle_;
  std::mutex stopMutex_;
  std::condition_variable stopRequested_;
  bool stopWanted_ = false;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> httpPort_{0};
  std::atomic<int> httpsPort_{0};
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::shared_ptr<Listener> listener_;
  std::shared_ptr<Listener> tlsListener_;

  void requestStop();
  void waitForHangUp(boost::asio::signal_set& hangUps);
};

} // namespace Wt::detail
