#pragma once

#include <Wt/WApplication.h>
#include <Wt/WJavaScript.h>
#include <Wt/WString.h>

#include <string>

class SimpleChatServer;

namespace Wt {
class WEnvironment;
}

/// The application behind the widget-set script "/chat.js": it puts a `PopupChatWidget` into
/// the host page's element whose id is the request parameter "div" and moves it to the end of
/// the page body. The same value names the browser object `window[div]`, through which the
/// page passes the visitor's name: `div.emit(div, 'login', name)`, or a global `divUser` set
/// before the script runs.
///
/// A "div" value that is not a plain JavaScript identifier (ASCII letters, digits and `_`, not
/// starting with a digit, not a reserved word) is replaced by "div", as is a missing one: the
/// value is pasted into scripts, a jQuery selector and the element id. (`$` would be an
/// identifier too, but it is no element id and a metacharacter in selectors.)
///
/// Ownership: the toolkit owns the application; the chat server must outlive every session.
class ChatWidget : public Wt::WApplication {
public:
  ChatWidget(const Wt::WEnvironment& environment, SimpleChatServer& server);
  ~ChatWidget() override;

  /// The value of "div" this application uses: `value` when it is a plain identifier, else
  /// "div".
  static std::string javaScriptClassFor(const std::string* value);

private:
  Wt::JSignal<Wt::WString> loginSignal_;
};
