#pragma once

// What the session host keeps for one session: its strand, the session itself, its push socket
// and the bookkeeping that the host's tables and sweep read from other threads.

#include "app/WebSession.h"
#include "http/WebSocketConnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Wt::detail {

/// Milliseconds on the steady clock: what `SessionEntry`'s times are measured in.
inline std::int64_t steadyNowMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/// A session's life as the host counts it. A first page's session is provisional until the
/// page's runtime confirms it (any event, keep-alive or WebSocket); only open sessions count
/// against `max-sessions`. A session ends exactly once, whatever asks for it.
enum class SessionState : std::uint8_t { Provisional, Open, Ended };

struct SessionEntry {
  explicit SessionEntry(boost::asio::io_context& io) : strand(boost::asio::make_strand(io)) {}

  boost::asio::strand<boost::asio::io_context::executor_type> strand;
  // Touched only on the strand.
  std::unique_ptr<WebSession> session;
  std::shared_ptr<WebSocketConnection> socket;

  // Read and written from any thread.
  const std::int64_t createdMs = steadyNowMs();
  std::atomic<std::int64_t> lastActivity{createdMs};
  std::atomic<SessionState> state{SessionState::Provisional};
  /// The push socket is connected (kept by the strand, read by the sweep).
  std::atomic<bool> socketOpen{false};
  // The highest update number the push socket acknowledged. A busy chat room brings
  // acknowledgements from every session (browsers send them in batches): they are only noted
  // here, on the network thread, and the session applies them before its next work instead
  // of being woken for each.
  std::atomic<long long> socketAck{0};

  // Fixed before the entry is shared.
  EntryPointType type = EntryPointType::Application;
  // A widget set's host page, fixed by its first request (guarded by the host).
  std::string origin;

  /// The id the host's table holds this entry under (changes when the id rotates).
  std::string id() const
  {
    std::lock_guard lock(idMutex_);
    return id_;
  }
  void setId(std::string id)
  {
    std::lock_guard lock(idMutex_);
    id_ = std::move(id);
  }

  bool ended() const { return state.load(std::memory_order_acquire) == SessionState::Ended; }

  void noteActivity() { lastActivity.store(steadyNowMs(), std::memory_order_relaxed); }

  void noteSocketAck(long long ack)
  {
    long long known = socketAck.load(std::memory_order_relaxed);
    while (ack > known && !socketAck.compare_exchange_weak(known, ack, std::memory_order_relaxed)) {
    }
  }
  // On the strand, with the session alive.
  void applySocketAck() { session->acknowledge(socketAck.load(std::memory_order_relaxed)); }

private:
  mutable std::mutex idMutex_;
  std::string id_;
};

} // namespace Wt::detail
