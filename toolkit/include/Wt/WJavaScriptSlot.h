#pragma once

#include <string>

namespace Wt {

class WWidget;

/// A slot implemented in JavaScript: a function `function(o, e) { ... }` that runs in the
/// browser, where `o` is the element the event happened on and `e` the DOM event. Connect it
/// to a widget's `EventSignal`; it runs at once, without a round trip to the server.
///
/// The script may be set or changed after connecting; it takes effect when the connected
/// widget is next rendered. Not copyable; the signals it is connected to must not outlive it.
class JSlot {
public:
  /// A slot without a script (set it with `setJavaScript`). `parent` is accepted for
  /// compatibility and not used.
  explicit JSlot(WWidget* parent = nullptr);
  explicit JSlot(const std::string& javaScript, WWidget* parent = nullptr);
  JSlot(int nbArgs, WWidget* parent) : JSlot(parent) { (void)nbArgs; }

  JSlot(const JSlot&) = delete;
  JSlot& operator=(const JSlot&) = delete;

  void setJavaScript(const std::string& javaScript, int nbArgs = 0);
  const std::string& javaScript() const { return javaScript_; }

  /// A JavaScript statement that calls the function with `object` and `event` (expressions).
  std::string execJs(const std::string& object = "null", const std::string& event = "null") const;

private:
  std::string javaScript_;
};

} // namespace Wt
