#pragma once

#include <Wt/WFlags.h>
#include <Wt/WGlobal.h>

#include <string>

namespace Wt {

/// Keys by their key codes (the browser's `keyCode`), for the keys widgets test for.
enum class Key {
  Unknown = 0,
  Backspace = 8,
  Tab = 9,
  Enter = 13,
  Shift = 16,
  Control = 17,
  Alt = 18,
  Escape = 27,
  Space = 32,
  PageUp = 33,
  PageDown = 34,
  End = 35,
  Home = 36,
  Left = 37,
  Up = 38,
  Right = 39,
  Down = 40,
  Insert = 45,
  Delete = 46
};

/// Mouse buttons.
enum class MouseButton { None = 0x0, Left = 0x1, Middle = 0x2, Right = 0x4 };

/// 2D coordinates of an event, in pixels.
struct Coordinates {
  int x = 0;
  int y = 0;
};

/// What the browser reported about a mouse event. A plain value; default-constructed for
/// events emitted from server code.
class WMouseEvent {
public:
  WMouseEvent() = default;

  MouseButton button() const { return button_; }
  WFlags<KeyboardModifier> modifiers() const { return modifiers_; }
  /// Relative to the browser window.
  Coordinates clientPosition() const { return client_; }
  /// Relative to the document.
  Coordinates documentPosition() const { return document_; }
  /// Relative to the widget's element.
  Coordinates widget() const { return widget_; }

  /// Toolkit-internal: filled from the event the browser sent.
  void setFromBrowser(MouseButton button, WFlags<KeyboardModifier> modifiers, Coordinates client,
                      Coordinates document, Coordinates widget);

private:
  MouseButton button_ = MouseButton::None;
  WFlags<KeyboardModifier> modifiers_;
  Coordinates client_, document_, widget_;
};

/// What the browser reported about a key event. A plain value.
class WKeyEvent {
public:
  WKeyEvent() = default;

  Key key() const { return key_; }
  int keyCode() const { return keyCode_; }
  WFlags<KeyboardModifier> modifiers() const { return modifiers_; }
  /// The typed text (UTF-8) for key presses that produce a character, else "".
  const std::string& text() const { return text_; }

  /// Toolkit-internal: filled from the event the browser sent.
  void setFromBrowser(int keyCode, WFlags<KeyboardModifier> modifiers, std::string text);

private:
  Key key_ = Key::Unknown;
  int keyCode_ = 0;
  WFlags<KeyboardModifier> modifiers_;
  std::string text_;
};

/// An event that carries nothing but the fact that it happened (change, focus, blur, timeout).
class NoClass {
public:
  NoClass() = default;
};

} // namespace Wt
