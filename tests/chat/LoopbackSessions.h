#pragma once

#include <Wt/WServer.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// A real server on a free loopback port whose entry point starts plain applications, for
/// tests that need code to run inside real, separate sessions.
///
/// Only one may exist at a time (the process has one `Wt::WServer`). Not thread safe: use it
/// from the test's thread.
class LoopbackSessions {
public:
  /// Creates a temporary document root and application root and starts the server on
  /// 127.0.0.1, its configuration holding `properties` (name, value; values without markup).
  /// Throws when the server cannot start.
  explicit LoopbackSessions(const std::map<std::string, std::string>& properties = {});

  /// Stops the server (every session is destroyed) and removes the temporary folders.
  ~LoopbackSessions();

  LoopbackSessions(const LoopbackSessions&) = delete;
  LoopbackSessions& operator=(const LoopbackSessions&) = delete;

  Wt::WServer& server() { return *server_; }

  /// Starts a new session with a page request, as a browser would, and returns its id.
  /// Throws when the page is not served.
  std::string openSession();

  /// Runs `task` inside session `sessionId` and waits until it has run; what it throws is
  /// rethrown here. Throws `std::runtime_error` when the session does not exist. Because a
  /// session runs its work one piece at a time in order, everything posted to the session
  /// before this call has run when it returns.
  void runIn(const std::string& sessionId, const std::function<void()>& task);

private:
  std::filesystem::path folder_;
  std::unique_ptr<Wt::WServer> server_;
  std::mutex mutex_;
  std::vector<std::string> startedSessions_;
};
