/*
 * Parks the action in a timer owned by the application, which keeps it until the timeout.
 */
#include "ZeroDelayTimer.h"

#include <Wt/WApplication.h>
#include <Wt/WTimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

void startZeroDelayTimer(std::function<void()> action)
{
  Wt::WApplication* app = Wt::WApplication::instance();
  if (!app)
    throw std::logic_error("a zero-delay timer needs the session of an application");
  auto* timer = app->addChild(std::make_unique<Wt::WTimer>());
  timer->setSingleShot(true);
  timer->setInterval(std::chrono::milliseconds(0));
  // Removal comes last because it destroys the timer and the action stored in its handler.
  timer->timeout().connect([app, timer, action = std::move(action)] {
    action();
    app->removeChild(timer);
  });
  timer->start();
}
