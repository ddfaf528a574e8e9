#pragma once

#include <boost/asio/ip/address.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// First pages read without scripts, as crawlers, curl and link previews read them: each one a
// new connection from the next of `addresses`, one GET of the next of `paths`, the answer read
// whole and the connection closed. They go out evenly at `perMinute` from the construction on,
// on a few threads, until `stop()` or destruction; when the server is slower the schedule
// slips and `served()` tells what it did. Thread safe.
class FirstPageFlood {
public:
  FirstPageFlood(unsigned short port, std::vector<boost::asio::ip::address> addresses,
                 std::vector<std::string> paths, int perMinute, int threads);
  ~FirstPageFlood();

  void stop();

  /// Answers read so far (of any status).
  long served() const { return served_; }

  /// Answers by status (0: the connection failed), so far.
  std::map<int, long> statuses() const;

private:
  unsigned short port_;
  std::vector<boost::asio::ip::address> addresses_;
  std::vector<std::string> paths_;
  std::chrono::duration<double> spacing_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<long> next_{0};
  std::atomic<long> served_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<int, long> statuses_;
  std::vector<std::jthread> threads_;

  void run();
};
