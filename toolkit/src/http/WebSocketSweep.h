#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace Wt::detail {

/// The time-outs of all WebSockets of one execution context, kept by one timer that looks at every
/// socket now and then instead of one armed timer per socket: thousands of idle sockets then
/// cost a few bytes each, not a timer and a pending wait each.
///
/// Lifetime: shared by its sockets (`forExecutor`); it goes with the last of them.
/// Threads: everything is thread safe; `Watched::due` runs on the context's threads.
class WebSocketSweep {
public:
  using Clock = std::chrono::steady_clock;

  /// Time between two looks: the precision of every WebSocket time-out.
  static constexpr std::chrono::seconds kInterval{2};

  /// A socket that has a time-out: base of the WebSocket session. It is on its sweep's list
  /// from `watch` until it is destroyed.
  class Watched {
  public:
    Watched() = default;
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

  protected:
    ~Watched();

    /// Joins `sweep` (once) and asks for `due` at `when` (it may come a little later).
    void watch(const std::shared_ptr<WebSocketSweep>& sweep, Clock::time_point when);
    /// Leaves the sweep. The derived class calls it first in its destructor, so that the sweep
    /// never calls `keepAlive` on an object already half destroyed.
    void unwatch();
    /// Asks for `due` at `when` instead; callable from any thread.
    void dueAt(Clock::time_point when);

    /// The time asked for has passed. Runs on a thread of the sweep's context with no lock
    /// held; the socket checks its own state (on its strand) and asks for its next time.
    virtual void due() = 0;
    /// A strong reference to the socket, or null while it is being destroyed.
    virtual std::shared_ptr<Watched> keepAlive() = 0;

  private:
    friend class WebSocketSweep;
    std::shared_ptr<WebSocketSweep> sweep_;
    Watched* previous_ = nullptr;
    Watched* next_ = nullptr;
    std::atomic<Clock::rep> dueAt_{0};
  };

  /// The sweep of the WebSockets of `executor`'s context, made on first use; its timer runs on
  /// `executor`.
  static std::shared_ptr<WebSocketSweep> forExecutor(const boost::asio::any_io_executor& executor);

  explicit WebSocketSweep(const boost::asio::any_io_executor& executor);

private:
  boost::asio::steady_timer timer_;
  std::mutex mutex_;
  Watched* first_ = nullptr;
  std::weak_ptr<WebSocketSweep> self_;

  void add(Watched& watched);
  void remove(Watched& watched);
  void arm();
  void look();
};

} // namespace Wt::detail
