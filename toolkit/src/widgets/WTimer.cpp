/*
 * Tracks whether a timer runs and reports starts, stops and destruction to the session of the
 * current application. Without an application only the timer's own state changes.
 */
#include <Wt/WTimer.h>

#include <Wt/WApplication.h>

#include "app/WebSession.h"

namespace Wt {

namespace {
detail::WebSession* currentSession()
{
  WApplication* app = WApplication::instance();
  return app ? &app->session() : nullptr;
}
} // namespace

WTimer::WTimer() : timeout_(std::make_unique<EventSignal<WMouseEvent>>("timeout", nullptr)) {}

WTimer::~WTimer()
{
  if (auto* session = currentSession())
    session->timerGone(this);
}

void WTimer::setInterval(std::chrono::milliseconds interval) { interval_ = interval; }

void WTimer::start()
{
  active_ = true;
  if (auto* session = currentSession())
    session->timerStarted(this);
}

void WTimer::stop()
{
  if (!active_)
    return;
  active_ = false;
  if (auto* session = currentSession())
    session->timerGone(this);
}

void WTimer::fire()
{
  if (!active_)
    return;
  // Settled before the signal goes out, so a stop() or start() made by the handler has the last
  // word.
  if (singleShot_)
    stop();
  else
    start();
  // The handler may destroy this timer: nothing here touches it afterwards.
  timeout_->emit(WMouseEvent());
}

} // namespace Wt
