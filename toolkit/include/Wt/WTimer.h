#pragma once

#include <Wt/WEvent.h>
#include <Wt/WEventSignal.h>
#include <Wt/WObject.h>

#include <chrono>
#include <memory>

namespace Wt {

/// A timer that runs in the browser: the update that starts it sets a `setTimeout` there, and
/// its expiry comes back as an event that emits `timeout()`. A 0 ms timer therefore fires
/// after the page that started it has arrived.
///
/// Owned like any `WObject` (typically a child of the application or of a widget). A timer
/// may remove itself from its parent inside its own timeout handler. Destroying a timer stops it.
class WTimer : public WObject {
public:
  WTimer();
  ~WTimer() override;

  void setInterval(std::chrono::milliseconds interval);
  std::chrono::milliseconds interval() const { return interval_; }

  /// A single-shot timer stops after it fired once; others fire again every interval.
  void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
  bool isSingleShot() const { return singleShot_; }

  void start();
  void stop();
  bool isActive() const { return active_; }

  EventSignal<WMouseEvent>& timeout() { return *timeout_; }

  /// Toolkit-internal: the browser reported the expiry.
  void fire();

private:
  std::chrono::milliseconds interval_{0};
  bool singleShot_ = false;
  bool active_ = false;
  std::unique_ptr<EventSignal<WMouseEvent>> timeout_;
};

} // namespace Wt
