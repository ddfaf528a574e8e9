#pragma once

#include "SimpleChatWidget.h"

#include <Wt/WString.h>

#include <memory>
#include <string>

namespace Wt {
class WText;
class WWidget;
} // namespace Wt

/// The chat as a small box pinned to the page: a title bar that counts the users online and,
/// once clicked, a compact chat (the bar, the messages and the input; no user list and no
/// buttons: Enter sends). The first click logs in under the name the host page gave
/// (`hostLogin`), a numbered variant of it when it is taken, or a free guest name. When the
/// room cannot be reached (its database is down), or a few names in a row are taken, the box
/// closes again and its title says "chat-unreachable" (the "simplechat" bundle) until the
/// next click tries again.
///
/// The box connects to the server when it is built, so the title follows the number of users
/// before the visitor joins. It logs out only when it is destroyed, and disconnects then
/// whether it went online or not.
///
/// The browser side swaps the classes "chat-minimized" and "chat-maximized" on the box's
/// element with jQuery's `$` and `toggleClass`, which the host page must provide.
///
/// Threads: like `SimpleChatWidget`, all of it runs in its own session.
class PopupChatWidget : public SimpleChatWidget {
public:
  /// `id` becomes the element id of the box and is used in its browser-side script: it must
  /// be a plain identifier (letters, digits and `_`). Throws what `setId` throws for an id the
  /// toolkit refuses. Must be called inside the session (it reads the browser's agent).
  PopupChatWidget(SimpleChatServer& server, const std::string& id);
  ~PopupChatWidget() override;

  /// Takes `name` as the visitor's chat name: before going online it only becomes the name
  /// to log in with; once online the box renames itself to it (or to name2, name3, ... when
  /// it is taken). The empty name is ignored.
  void hostLogin(const Wt::WString& name);

protected:
  void layoutChatView(std::unique_ptr<Wt::WContainerWidget> messages,
                      std::unique_ptr<Wt::WContainerWidget> userList,
                      std::unique_ptr<Wt::WTextArea> messageInput,
                      std::unique_ptr<Wt::WPushButton> sendButton,
                      std::unique_ptr<Wt::WPushButton> logoutButton) override;

  /// Sets the title: the number of users online, and the visitor's name once logged in.
  void refreshUserList() override;

  /// Counts events while logged in and minimized; the first one marks the bar with "alert".
  void eventArrived() override;

private:
  Wt::WString preferredName_;
  Wt::WText* titleText_ = nullptr;
  Wt::WWidget* titleBar_ = nullptr;
  bool online_ = false;
  bool unreachable_ = false; // the last try to go online failed
  bool minimized_ = true;
  int unseenCount_ = 0;

  std::unique_ptr<Wt::WContainerWidget> buildTitleBar();
  void toggleMinimized();
  void ensureOnline();
  void goOnline();
};
