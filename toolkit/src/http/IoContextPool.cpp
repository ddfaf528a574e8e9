/*
 * Runs a set of I/O contexts, each on its own thread, and hands them out in turn. Work guards keep
 * idle threads running until stop drops them, stops the contexts and joins.
 */
#include "http/IoContextPool.h"

#include "core/Log.h"

namespace Wt::detail {

namespace {

void runLogged(boost::asio::io_context& io)
{
  // After an exception, run may be called again without a restart, so one failing handler does not
  // end the thread.
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      log(LogLevel::Error, std::string("uncaught exception in a worker thread: ") + e.what());
    }
  }
}

} // namespace

IoContextPool::IoContextPool(std::size_t size)
{
  for (std::size_t i = 0; i < std::max<std::size_t>(size, 1); ++i)
    contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
}

IoContextPool::~IoContextPool()
{
  stop();
}

boost::asio::io_context& IoContextPool::next()
{
  return *contexts_[next_++ % contexts_.size()];
}

void IoContextPool::start()
{
  for (auto& context : contexts_) {
    // A stopped context returns from run at once until restarted.
    context->restart();
    work_.emplace_back(context->get_executor());
    threads_.emplace_back([&io = *context] { runLogged(io); });
  }
}

void IoContextPool::stop()
{
  work_.clear();
  for (auto& context : contexts_)
    context->stop();
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
}

void IoContextPool::drain()
{
  for (auto& context : contexts_) {
    context->restart();
    context->poll();
  }
}

} // namespace Wt::detail
