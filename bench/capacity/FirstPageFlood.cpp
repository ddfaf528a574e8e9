/*
 * Sends GET requests at a fixed overall rate from several threads, each on a new connection. The
 * threads draw request numbers from one shared counter, and the number alone sets the due time,
 * source address and path. Outcomes are tallied by status until stop() ends the threads.
 */
#include "FirstPageFlood.h"

#include "LoopbackHttp.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;

FirstPageFlood::FirstPageFlood(unsigned short port, std::vector<asio::ip::address> addresses,
                               std::vector<std::string> paths, int perMinute, int threads)
    : port_(port), addresses_(std::move(addresses)), paths_(std::move(paths)),
      spacing_(60.0 / perMinute), start_(std::chrono::steady_clock::now())
{
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] { run(); });
}

FirstPageFlood::~FirstPageFlood()
{
  stop();
}

void FirstPageFlood::stop()
{
  stopping_ = true;
  threads_.clear();
}

std::map<int, long> FirstPageFlood::statuses() const
{
  std::lock_guard lock(mutex_);
  return statuses_;
}

void FirstPageFlood::run()
{
  asio::io_context io;
  const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port_);
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  while (!stopping_) {
    const long n = next_++;
    // At 10,000 a minute, request 1,000 is due 6 s after the start; a thread that is late sends at
    // once, so delays are made up.
    const auto due =
        start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(spacing_ * n);
    while (!stopping_ && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), std::chrono::milliseconds(100)));
    if (stopping_)
      break;
    const auto index = static_cast<std::size_t>(n);
    int status = 0;
    try {
      beast::tcp_stream stream(io);
      connectFrom(stream, server, addresses_[index % addresses_.size()]);
      beast::flat_buffer buffer;
      // With 100 addresses, requests 0 to 99 take the first path, one from each address, and
      // request 100 starts the second.
      status = exchange(stream, buffer, beast::http::verb::get,
                        paths_[(index / addresses_.size()) % paths_.size()], host, "",
                        "orvanta-bench-crawler")
                   .result_int();
    } catch (const boost::system::system_error&) {
      status = 0;
    }
    // Status 0 stands for a failed exchange: tallied, but not served. A 429 or 503 does count as
    // served.
    if (status != 0)
      ++served_;
    std::lock_guard lock(mutex_);
    ++statuses_[status];
  }
}
