#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace Wt::detail {

/// The network threads: one I/O context per thread, each connection bound to one context for
/// its whole life (so the context is its strand, with no locking and no hand-over between
/// threads on the hot path). Connections are spread over the contexts in turn.
class IoContextPool {
public:
  explicit IoContextPool(std::size_t size);
  ~IoContextPool();

  IoContextPool(const IoContextPool&) = delete;
  IoContextPool& operator=(const IoContextPool&) = delete;

  /// The context for the next connection. Thread safe.
  boost::asio::io_context& next();
  boost::asio::io_context& first() { return *contexts_.front(); }

  /// Starts one thread per context.
  void start();
  /// Stops every context and joins the threads; pending operations stay queued.
  void stop();
  /// Runs what is ready (the completions of operations aborted after `stop`).
  void drain();

private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<WorkGuard> work_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> next_{0};
};

} // namespace Wt::detail
