#pragma once

#include <Wt/WWidget.h>

#include <functional>

/// Runs `action` once, in the session, when `watched` first comes within 200 pixels of
/// the visible part of the page (at once in a browser that cannot tell), so that a page puts
/// off costly demonstrations until the visitor scrolls towards them. The watch is a child of
/// `owner` and ends with it, so the action may replace `watched` but not destroy `owner`. Must
/// be called inside a session, after `watched` is in the widget tree of the page being built.
void whenInView(const Wt::WWidget& watched, Wt::WWidget& owner, std::function<void()> action);
