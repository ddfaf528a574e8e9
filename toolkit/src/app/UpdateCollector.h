#pragma once

// Turns the changes of a session's widgets into the DOM operations of one update.

#include "app/JsonWriter.h"
#include "widgets/RenderContext.h"

#include <string>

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
  /// The operations are written to `ops`, inside an array the caller has opened.
  UpdateCollector(WebSession& session, RenderContext& context, JsonWriter& ops)
      : session_(session), context_(context), ops_(ops)
  {
  }

  /// Writes the operations for every root of the session's application; returns whether
  /// there was any. Walks only the widgets marked as having pending changes
  /// (`WWidget::markUpdatePending`) and clears the marks where nothing is left to send.
  bool collect();

private:
  WebSession& session_;
  RenderContext& context_;
  JsonWriter& ops_;
  bool any_ = false;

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
  /// Opens the object of one operation on `id`; the caller adds its members and closes it.
  void open(const char* kind, const std::string& id);
  /// One operation with its element's `html`.
  void write(const char* kind, const std::string& id, const std::string& html);
};

} // namespace Wt::detail
