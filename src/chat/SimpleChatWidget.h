#pragma once

#include "MessageRateLimiter.h"
#include "SimpleChatServer.h"

#include <Wt/Core/observing_ptr.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WJavaScriptSlot.h>
#include <Wt/WString.h>

#include <map>
#include <memory>
#include <string>

namespace Wt {
class WCheckBox;
class WInPlaceEdit;
class WLineEdit;
class WPushButton;
class WSound;
class WText;
class WTextArea;
} // namespace Wt

/// The chat room as a widget of one session: a login view that asks for a name, then a chat
/// view with the events of the shared `SimpleChatServer`, a message input, the visitor's name
/// as an in-place editor and (in this class's own layout) a list of users whose messages can be
/// hidden, a Send and a Logout button.
///
/// Subclasses rearrange the chat view with `layoutChatView` and may drop the user list and the
/// two buttons: they are only observed, and every later use checks that they still exist.
///
/// Every message goes through the server's `limits()`: one longer than allowed, or sent faster
/// than the session's share, is not sent; a line in the message list says why (texts
/// "chat-message-too-long" and "chat-message-too-fast" of the "simplechat" bundle) and the
/// input gets the text back.
///
/// Lifetime: the chat server must outlive the widget. Destroying the widget logs its name out
/// and disconnects it from the server when it is logged in.
///
/// Threads: all of it runs in its own session. Events of other sessions reach it through tasks
/// the server posts into this session; events this session causes arrive synchronously, under
/// the server's lock, before the server call returns.
class SimpleChatWidget : public Wt::WContainerWidget, public SimpleChatServer::Client {
public:
  /// Starts with the login view, the name field holding a free guest name.
  explicit SimpleChatWidget(SimpleChatServer& server);
  ~SimpleChatWidget() override;

  /// Builds the login view: "User name:", the name field and the Login button, and an empty
  /// status line.
  void showLogin();

  /// Logs in as `name` and shows the chat view; changes nothing unless the result is
  /// `LoggedIn`. Connects to the server unless already connected (switching server push on).
  SimpleChatServer::LoginResult enterChat(const Wt::WString& name);

protected:
  void render(Wt::WFlags<Wt::RenderFlag> flags) override;

  /// Arranges the chat view. Takes the five widgets; whatever it does not place is destroyed.
  virtual void layoutChatView(std::unique_ptr<Wt::WContainerWidget> messages,
                              std::unique_ptr<Wt::WContainerWidget> userList,
                              std::unique_ptr<Wt::WTextArea> messageInput,
                              std::unique_ptr<Wt::WPushButton> sendButton,
                              std::unique_ptr<Wt::WPushButton> logoutButton);

  /// Rebuilds the user list (when there is one) from the server's names, keeping the show or
  /// hide choice of every user still logged in.
  virtual void refreshUserList();

  /// Called once for every event received, before it is shown; does nothing here.
  virtual void eventArrived();

  bool isLoggedIn() const { return loggedIn_; }
  const Wt::WString& chatName() const { return currentName_; }
  SimpleChatServer& chatServer() { return server_; }

  /// Whether the visitor may take the name `newName` now: at most 64 characters, and a share
  /// of the message rate (a rename reaches every viewer as a message does). When not, the
  /// chat view shows why. Needs the chat view (logged in).
  bool admitRename(const Wt::WString& newName);

  /// Connects to the server without logging in, so that events arrive from now on; switches
  /// server push on when the connection is new.
  void subscribe();

private:
  std::map<Wt::WString, bool> messageFilter_;
  SimpleChatServer& server_;
  bool loggedIn_ = false;
  Wt::JSlot clearInputSlot_;
  Wt::WString currentName_;
  Wt::WLineEdit* loginNameEdit_ = nullptr;
  Wt::WText* loginStatus_ = nullptr;
  Wt::WContainerWidget* messageList_ = nullptr;
  // Scrolls the message list to its end; made with the list, as every line sends it.
  std::string scrollToEnd_;
  Wt::WTextArea* messageInput_ = nullptr;
  Wt::Core::observing_ptr<Wt::WPushButton> sendButton_;
  Wt::Core::observing_ptr<Wt::WContainerWidget> userList_;
  std::unique_ptr<Wt::WSound> alertSound_;
  MessageRateLimiter rateLimiter_;
  Wt::Core::observing_ptr<Wt::WText> refusal_;
  Wt::Core::observing_ptr<Wt::WInPlaceEdit> nameEdit_;

  void submitLogin();
  void sendCurrentMessage();
  void refuseMessage(const Wt::WString& message, const Wt::WString& reason);
  /// Shows `reason` (plain text, an alert) as the last line, replacing an earlier reason.
  void showRefusal(const Wt::WString& reason);
  void removeRefusal();
  /// A new block line "chat-msg" at the end of the message list, which keeps its last items.
  Wt::WText* addLine();
  void leaveChat();
  void renameSelf(const Wt::WString& newName);
  void userFilterToggled(Wt::WCheckBox* box, const Wt::WString& name);
  void handleEvent(const ChatEvent& event);
};
