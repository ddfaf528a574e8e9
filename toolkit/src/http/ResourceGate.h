#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Wt::detail {

/// Counts the requests inside one resource so that the resource can wait for them before it
/// is destroyed. Shared between the resource and the server's table, so a request that looked
/// the resource up just before its destruction finds the gate closed instead of a dangling
/// object. Thread safe.
class ResourceGate {
public:
  /// Admits one request; false once the gate is closed.
  bool enter();
  void leave();
  /// Closes the gate and waits until every admitted request has left.
  void closeAndWait();

  /// Admits a request for the lifetime of the pass (`admitted()` tells whether it was).
  class Pass {
  public:
    explicit Pass(ResourceGate& gate) : gate_(gate), admitted_(gate.enter()) {}
    ~Pass()
    {
      if (admitted_)
        gate_.leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool admitted() const { return admitted_; }

  private:
    ResourceGate& gate_;
    bool admitted_;
  };

private:
  // The requests inside, plus kClosed once closed: one atomic, so that the requests of a busy
  // resource (the feed) never queue on a lock of their own.
  static constexpr std::uint64_t kClosed = std::uint64_t(1) << 62;
  std::atomic<std::uint64_t> state_{0};
};

} // namespace Wt::detail
