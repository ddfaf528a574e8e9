#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The site's own executable (build/orvanta) with the configuration it ships (approot's
// wt_config.xml) changed only in two places: the blog's administrator password is set and the
// log level is info, so that the server reports its sessions once a minute. It runs on a free
// port of 127.0.0.1 in a temporary application root with copies of the message bundles and a
// new blog database, removed again at destruction. Its log is read on a thread of its own: the
// session reports are kept, the rest is counted. Thread safe.
class ShippedSite {
public:
  using Clock = std::chrono::steady_clock;

  /// One "sessions: N open, M provisional" line of the server, with the time it was read.
  struct SessionReport {
    Clock::time_point at;
    long open = 0;
    long provisional = 0;
  };

  /// Starts `executable` from the sources in `sourceDir` and waits until it listens; throws
  /// std::runtime_error when it does not. With a `logCopy` path the whole log is written there.
  ShippedSite(const std::filesystem::path& executable, const std::filesystem::path& sourceDir,
              const std::filesystem::path& logCopy = {});
  /// Stops the server (SIGTERM) and removes the application root.
  ~ShippedSite();

  unsigned short port() const { return port_; }
  long residentKilobytes() const { return process_->residentKilobytes(); }
  std::vector<SessionReport> sessionReports() const;
  /// Log lines at level warning or error so far, and the first few of them.
  long problemLines() const;
  std::vector<std::string> firstProblems() const;

private:
  std::filesystem::path folder_;
  unsigned short port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  mutable std::mutex mutex_;
  std::vector<SessionReport> reports_;
  long problems_ = 0;
  std::vector<std::string> firstProblems_;
  std::ofstream logCopy_;
  std::jthread logReader_;

  void readLog();
};
