#include "MemorySocket.h"

#include <charconv>

namespace {

// The runtime acknowledges pushes in batches: at once when this many wait (else a while after
// the first, which a room busy with messages never reaches).
constexpr long long kAcknowledgedTogether = 16;

} // namespace

void PushCount::expect(std::int64_t expected)
{
  awaited_.store(expected, std::memory_order_release);
}

void PushCount::await()
{
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return awaited_.load(std::memory_order_acquire) <= 0; });
}

void PushCount::arrived()
{
  total_.fetch_add(1, std::memory_order_relaxed);
  // Read-modify-writes in one chain: the waiter that sees the last one sees what every
  // earlier arrival wrote before it.
  if (awaited_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    std::lock_guard lock(mutex_);
    done_.notify_all();
  }
}

MemorySocket::MemorySocket(Wt::Http::Request upgrade, PushCount& pushes)
    : upgrade_(std::move(upgrade)), pushes_(pushes)
{
}

void MemorySocket::start(MessageHandler onMessage, CloseHandler onClose)
{
  onMessage_ = std::move(onMessage);
  onClose_ = std::move(onClose);
}

void MemorySocket::open(const std::string& sessionId)
{
  onMessage_("{\"session\":\"" + sessionId + "\",\"ack\":0}");
}

void MemorySocket::send(std::shared_ptr<const std::string> text)
{
  if (closed_.load(std::memory_order_acquire))
    return;
  // Every update ends with its number (`..."n":17}`); what has none (the reload a closing
  // session sends) is no update.
  const std::string& push = *text;
  const std::size_t colon = push.rfind(':');
  long long number = 0;
  if (colon == std::string::npos || push.size() < colon + 2 ||
      std::from_chars(push.data() + colon + 1, push.data() + push.size() - 1, number).ec !=
          std::errc())
    return;
  lastPush_ = std::move(text);
  applied(number);
  pushes_.arrived();
  if (number - acknowledged_ >= kAcknowledgedTogether) {
    acknowledged_ = number;
    onMessage_("{\"ack\":" + std::to_string(number) + "}");
  }
}

void MemorySocket::applied(long long number)
{
  long long known = applied_.load(std::memory_order_relaxed);
  while (number > known && !applied_.compare_exchange_weak(known, number, std::memory_order_acq_rel)) {
  }
}

void MemorySocket::close()
{
  if (closed_.exchange(true, std::memory_order_acq_rel))
    return;
  if (onClose_)
    onClose_();
}

std::string MemorySocket::lastPush() const { return lastPush_ ? *lastPush_ : std::string(); }
