#pragma once

#include <Wt/WEvent.h>
#include <Wt/WSignal.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Wt {

class JSlot;
class WWidget;

namespace detail {
class EventData;
}

/// The signal of one DOM event of a widget ("click", "enter", "keydown", "change", ...).
/// Server-side slots run when the browser reports the event (or on `emit`); JavaScript slots
/// (`JSlot`, prelearned member functions) run in the browser at once, before the report.
///
/// Owned by its widget. A connection to a member function of an object that has been
/// destroyed never fires. Changes made by slots during an emission behave as for `Signal`.
///
/// Memory: the name is not copied; what only some signals have (JavaScript slots, a prevented
/// default action) lives in one block made on first use.
class EventSignalBase {
public:
  /// `name` must outlive the signal (a string literal).
  EventSignalBase(const char* name, WWidget* owner);
  virtual ~EventSignalBase();

  EventSignalBase(const EventSignalBase&) = delete;
  EventSignalBase& operator=(const EventSignalBase&) = delete;

  /// The DOM event's name ("click", "enter", ...).
  std::string_view name() const { return name_; }
  WWidget* owner() const { return owner_; }

  /// Keeps the browser from doing what it does by default for the event (e.g. Enter adding
  /// a line to a text area).
  void preventDefaultAction(bool prevent = true);
  bool defaultActionPrevented() const;

  /// Runs `slot`'s JavaScript in the browser whenever the event happens. The slot must
  /// outlive the signal or be disconnected first.
  void connect(JSlot& slot);

  /// True when a server-side slot is connected (the browser then reports the event).
  virtual bool hasServerSlots() const = 0;

  /// The JavaScript functions `function(o, e) {...}` to run in the browser, in connection
  /// order.
  std::vector<std::string> javaScriptFunctions() const;

  /// Toolkit-internal: emits the signal for an event the browser reported. Throws
  /// `std::invalid_argument` for event data of the wrong shape.
  virtual void emitFromBrowser(const detail::EventData& data) = 0;

protected:
  void addJavaScript(const std::string& function);
  /// The owner must render the event hook into its element.
  void ownerChanged();

private:
  struct BrowserSide;

  const char* name_;
  WWidget* owner_;
  std::unique_ptr<BrowserSide> browserSide_; // null until a script or prevention is added

  BrowserSide& browserSide();
};

/// An `EventSignalBase` whose slots receive an `E` (`WMouseEvent`, `WKeyEvent`, `NoClass`),
/// or nothing.
template <class E> class EventSignal : public EventSignalBase {
public:
  using EventSignalBase::connect;
  using EventSignalBase::EventSignalBase;

  /// Connects a callable taking `const E&` or nothing.
  template <class F>
  requires(!std::is_base_of_v<JSlot, std::remove_cvref_t<F>>) Signals::connection
      connect(F&& function)
  {
    ownerChanged();
    return slots_.add(std::forward<F>(function), std::weak_ptr<const void>(), false);
  }

  /// Connects a member function of `target` taking nothing or the event. A member function
  /// given a script with `implementPrelearned` also runs that script in the browser.
  template <class T, class V> Signals::connection connect(T* target, void (V::*method)())
  {
    if constexpr (std::is_base_of_v<WWidget, T>) {
      const std::string script = target->prelearnedScript(method);
      if (!script.empty())
        addJavaScript("function(o, e) {" + script + "}");
    }
    return connectTracked(target, [target, method] { (target->*method)(); });
  }
  template <class T, class V> Signals::connection connect(T* target, void (V::*method)(const E&))
  {
    return connectTracked(target, [target, method](const E& e) { (target->*method)(e); });
  }

  /// Runs the server-side slots.
  void emit(const E& event = E()) const { slots_.emit(event); }
  void operator()(const E& event = E()) const { emit(event); }

  bool hasServerSlots() const override { return slots_.isConnected(); }
  void emitFromBrowser(const detail::EventData& data) override;

private:
  Signals::detail::SlotList<const E> slots_;

  template <class T, class F> Signals::connection connectTracked(T* target, F&& function)
  {
    static_assert(std::is_base_of_v<Core::observable, std::remove_cv_t<T>>,
                  "connect(object, &Class::method) needs an object derived from "
                  "Wt::Core::observable (e.g. WObject); otherwise connect a callable");
    ownerChanged();
    return slots_.add(std::forward<F>(function), target->observerToken(), true);
  }
};

} // namespace Wt

namespace Wt {
template <> void EventSignal<WMouseEvent>::emitFromBrowser(const detail::EventData& data);
template <> void EventSignal<WKeyEvent>::emitFromBrowser(const detail::EventData& data);
template <> void EventSignal<NoClass>::emitFromBrowser(const detail::EventData& data);
} // namespace Wt
