#pragma once

#include <Wt/WEventSignal.h>
#include <Wt/WWebWidget.h>

namespace Wt {

/// A web widget that reports mouse and keyboard events. Each signal is created on first use;
/// the browser reports an event only while a server-side slot is connected to it.
class WInteractWidget : public WWebWidget {
public:
  EventSignal<WMouseEvent>& clicked();
  EventSignal<WMouseEvent>& doubleClicked();
  EventSignal<WMouseEvent>& mouseWentOver();
  EventSignal<WMouseEvent>& mouseWentOut();
  /// Enter pressed while the widget (or an element inside it) has the focus.
  EventSignal<NoClass>& enterPressed();
  /// Escape pressed.
  EventSignal<NoClass>& escapePressed();
  EventSignal<WKeyEvent>& keyWentDown();
  EventSignal<WKeyEvent>& keyWentUp();
  EventSignal<WKeyEvent>& keyPressed();

  /// Lets the keyboard press this widget as it would a button: the element joins the tab
  /// order (tabindex 0), is announced as a button (role "button"), and Enter or Space on it
  /// click it in the browser, so that every `clicked` slot runs, browser-side ones first.
  /// Sends nothing to the server by itself.
  void setPressableByKeyboard();

protected:
  WInteractWidget();

  /// The signal of DOM event `name`, created with this widget as owner when missing.
  template <class E> EventSignal<E>& eventSignalOf(const char* name)
  {
    if (auto* existing = findEventSignal(name))
      return static_cast<EventSignal<E>&>(*existing);
    return static_cast<EventSignal<E>&>(
        registerEventSignal(std::make_unique<EventSignal<E>>(name, this)));
  }
};

} // namespace Wt
