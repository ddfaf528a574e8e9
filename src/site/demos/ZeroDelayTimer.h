#pragma once

#include <functional>

/// Runs `action` one event cycle later, after the page that is being built has reached the
/// browser: a single-shot 0 ms `Wt::WTimer`, child of the current application, that runs the
/// action and then removes itself. Must be called inside a session.
void startZeroDelayTimer(std::function<void()> action);
