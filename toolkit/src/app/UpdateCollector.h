#pragma once

// Turns the changes of a session's widgets into the DOM operations of one update.

#include "widgets/RenderContext.h"

#include <boost/json/array.hpp>
#include <boost/json/storage_ptr.hpp>

namespace Wt {
class WContainerWidget;
class WWidget;
} // namespace Wt

namespace Wt::detail {

class WebSession;

/// Walks the widgets the browser shows, finds the topmost changed ones and writes one
/// operation per change: replace an element, show or hide it, append a child, remove one.
/// Widgets not yet in the page are left to their changed ancestor.
class UpdateCollector {
public:
  /// The operations are made in `storage`, which must outlive them.
  UpdateCollector(WebSession& session, RenderContext& context,
                  boost::json::storage_ptr storage = {})
      : session_(session), context_(context), storage_(std::move(storage)), ops_(storage_)
  {
  }

  /// The operations for every root of the session's application. Walks only the widgets
  /// marked as having pending changes (`WWidget::markUpdatePending`) and clears the marks
  /// where nothing is left to send.
  boost::json::array collect();

private:
  WebSession& session_;
  RenderContext& context_;
  boost::json::storage_ptr storage_;
  boost::json::array ops_;

  /// Sends the changes of `widget` and of the marked widgets below it; returns whether it is
  /// still marked afterwards.
  bool visit(WWidget& widget);
  /// Clears the marks below `widget`, whose contents are not in the page.
  static void clearBelow(WWidget& widget);
  /// Whether a child of `widget` may be marked.
  static bool childrenMarked(WWidget& widget);
  void sendStructureChanges(WContainerWidget& container);
  void replace(WWidget& widget);
  void flushScripts(WWidget& widget);
  boost::json::object op(const char* kind, const std::string& id) const;
};

} // namespace Wt::detail
