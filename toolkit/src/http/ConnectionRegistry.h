#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Wt::detail {

/// A connection the server can close when it stops.
class Closeable {
public:
  virtual ~Closeable() = default;
  /// Closes the socket. Called only while no worker thread runs, so without a strand.
  virtual void closeNow() = 0;
};

/// The open connections, so that stopping the server can close them all (a keep-alive or
/// WebSocket client would otherwise hold its socket until the process ends). Thread safe.
class ConnectionRegistry {
public:
  std::uint64_t add(std::weak_ptr<Closeable> connection);
  void remove(std::uint64_t id);
  /// Calls `closeNow` on every connection still alive.
  void closeAll();

private:
  std::mutex mutex_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<Closeable>> connections_;
};

} // namespace Wt::detail
