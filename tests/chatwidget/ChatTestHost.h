#pragma once

#include "SimpleChatServer.h"

#include <Wt/WWidget.h>

#include <memory>
#include <string>
#include <vector>

namespace Wt {
class WServer;
}

/// The process's one web server for the chat widget tests: configured with the site's
/// application root and document root, never started (the chat server only needs it to post
/// into sessions, and test sessions receive their events directly).
Wt::WServer& chatTestWebServer();

/// Every widget of type `W` at or below `top`, depth first, in tree order.
template <class W> std::vector<W*> widgetsBelow(Wt::WWidget* top)
{
  std::vector<W*> found;
  if (auto* match = dynamic_cast<W*>(top))
    found.push_back(match);
  for (Wt::WWidget* child : top->children()) {
    std::vector<W*> below = widgetsBelow<W>(child);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

/// The first widget of type `W` at or below `top` that carries `styleClass` (any when empty),
/// or null.
template <class W> W* widgetBelow(Wt::WWidget* top, const std::string& styleClass = "")
{
  for (W* widget : widgetsBelow<W>(top))
    if (styleClass.empty() || widget->hasStyleClass(styleClass))
      return widget;
  return nullptr;
}

/// The names of `names` as UTF-8, in set order (for matchers).
std::vector<std::string> namesOf(const UserNameSet& names);

/// The count of an object id (the objects of one session are counted in order of construction).
long long objectNumber(const std::string& id);
