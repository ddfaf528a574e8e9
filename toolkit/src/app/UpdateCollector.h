#pragma once

// Turns the changes of a session's widgets into the DOM operations of one update.

#include "widgets/RenderContext.h"

#include <boost/json/array.hpp>

namespace Wt {
class WWidget;
}

namespace Wt::detail {

class WebSession;

/// Walks the widgets the browser shows, finds the topmost changed ones and writes one
/// operation per change: replace an element, show or hide it, append a child, remove one.
/// Widgets not yet in the page are left to their changed ancestor.
class UpdateCollector {
public:
  UpdateCollector(WebSession& session, RenderContext& context) : session_(session), context_(context) {}

  /// The operations for every root of the session's application.
  boost::json::array collect();

  /// Whether any widget the browser shows has changes (without writing anything).
  static bool hasChanges(const WWidget& widget);

private:
  WebSession& session_;
  RenderContext& context_;
  boost::json::array ops_;

  void visit(WWidget& widget);
  void replace(WWidget& widget);
  void flushScripts(WWidget& widget);
};

} // namespace Wt::detail
