#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace Wt::Auth::detail {

/// The login attempts of one OAuth service that wait for their redirect: which session
/// started the attempt with each `state` value. The redirect arrives as a request outside any
/// session (session ids never travel in URLs), so this is how it finds its session.
///
/// Bounded: an attempt is forgotten after `kLifetime`, and beyond `kMaxAttempts` the oldest
/// go first. Thread safe: sessions start attempts while redirects are being looked up.
class OAuthAttempts {
public:
  static constexpr std::chrono::minutes kLifetime{10};
  static constexpr std::size_t kMaxAttempts = 10000;

  void add(const std::string& state, const std::string& sessionId);

  /// The session of `state`, which is forgotten; empty when unknown or expired.
  std::string take(const std::string& state);

  void forget(const std::string& state);

private:
  using Clock = std::chrono::steady_clock;
  using AgeIndex = std::multimap<Clock::time_point, std::string>;
  struct Attempt {
    std::string sessionId;
    AgeIndex::iterator age;
  };

  void erase(std::map<std::string, Attempt>::iterator attempt);

  std::mutex mutex_;
  std::map<std::string, Attempt> attempts_;
  AgeIndex byAge_; // start time -> state, oldest first
};

} // namespace Wt::Auth::detail
