#pragma once

#include "http/WebSocketConnection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

/// Counts pushes as they reach the visitors' sockets, so that a caller can wait until a
/// broadcast has reached every one. Thread safe.
class PushCount {
public:
  /// The next `expected` pushes are awaited; `await` returns once they have all arrived.
  void expect(std::int64_t expected);
  void await();
  void arrived();
  /// Every push that reached a socket so far.
  std::int64_t total() const { return total_.load(std::memory_order_relaxed); }

private:
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> awaited_{0};
  std::mutex mutex_;
  std::condition_variable done_;
};

/// The push socket of a visitor, kept in memory: what the session host sends arrives here, is
/// counted and acknowledged as a browser's runtime does in a busy room, once 16 pushes wait.
/// No bytes go through the kernel, so what a broadcast costs is the server's own work.
///
/// Threads: the host calls `send` on the session's strand; `open` and `close` come from the
/// caller's thread while the session is idle.
class MemorySocket : public Wt::detail::WebSocketConnection {
public:
  MemorySocket(Wt::Http::Request upgrade, PushCount& pushes);

  const Wt::Http::Request& request() const override { return upgrade_; }
  void start(MessageHandler onMessage, CloseHandler onClose) override;
  void send(std::shared_ptr<const std::string> text) override;
  void close() override;

  /// Names the session, as the runtime's first message on a new socket does.
  void open(const std::string& sessionId);

  /// The text of the last push (for checks outside the measured part).
  std::string lastPush() const;

  /// The highest update number the page has applied: the pushes' and those of event answers
  /// noted with `applied(number)`, which the next event acknowledges.
  long long applied() const { return applied_.load(std::memory_order_acquire); }
  void applied(long long number);

private:
  Wt::Http::Request upgrade_;
  PushCount& pushes_;
  MessageHandler onMessage_;
  CloseHandler onClose_;
  std::atomic<bool> closed_{false};
  std::atomic<long long> applied_{0};
  long long acknowledged_ = 0;  // on the session's strand only
  // Written on the session's strand only; read by the caller while the session is idle.
  std::shared_ptr<const std::string> lastPush_;
};
