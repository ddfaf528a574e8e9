#include "PopupChatWidget.h"

#include <Wt/WApplication.h>
#include <Wt/WEnvironment.h>
#include <Wt/WLength.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>
#include <Wt/WVBoxLayout.h>

namespace {

Wt::WString numbered(const Wt::WString& name, int number)
{
  return Wt::WString::fromUTF8(name.toUTF8() + std::to_string(number));
}

bool isInternetExplorer(Wt::WEnvironment::UserAgent agent)
{
  const int value = static_cast<int>(agent);
  return value >= 1000 && value <= 2999;
}

// Swaps the box between open and closed in the browser. The bar tells screen readers at once
// whether the box is open.
std::string toggleScript(const std::string& id)
{
  return "{var s = $('#" + id +
         "');s.toggleClass('chat-maximized chat-minimized');s.find('.chat-bar')"
         ".attr('aria-expanded', String(s.hasClass('chat-maximized')));}";
}

// Taken names the first click tries before it gives up until the next: with other processes
// in the room, this one may not yet have heard of names claimed there, and may offer them
// again.
constexpr int kMaxNameTries = 20;

} // namespace

PopupChatWidget::PopupChatWidget(SimpleChatServer& server, const std::string& id)
    : SimpleChatWidget(server)
{
  setId(id);

  const Wt::WEnvironment::UserAgent agent = Wt::WApplication::instance()->environment().agent();
  if (isInternetExplorer(agent))
    setPositionScheme(agent == Wt::WEnvironment::UserAgent::IE6 ? Wt::PositionScheme::Absolute
                                                                : Wt::PositionScheme::Fixed);

  implementPrelearned(&PopupChatWidget::toggleMinimized, toggleScript(id));

  online_ = false;
  minimized_ = true;
  setStyleClass("chat-widget chat-minimized");

  clear();
  addWidget(buildTitleBar());

  refreshUserList();
  subscribe();
}

PopupChatWidget::~PopupChatWidget()
{
  // The base logs out and disconnects a logged-in box; one that never went online must not
  // stay in the server's registry.
  if (!isLoggedIn())
    chatServer().disconnect(this);
}

std::unique_ptr<Wt::WContainerWidget> PopupChatWidget::buildTitleBar()
{
  auto bar = std::make_unique<Wt::WContainerWidget>();
  bar->addStyleClass("chat-bar");
  // A button that opens and closes the box, for the keyboard and screen readers too.
  bar->setPressableByKeyboard();
  bar->setAttributeValue("aria-expanded", minimized_ ? "false" : "true");

  auto mark = std::make_unique<Wt::WText>();
  mark->setInline(false);
  mark->addStyleClass("chat-minmax");

  bar->clicked().connect(this, &PopupChatWidget::toggleMinimized);
  bar->clicked().connect(this, &PopupChatWidget::ensureOnline);

  bar->addWidget(std::move(mark));
  titleText_ = bar->addNew<Wt::WText>();
  titleBar_ = bar.get();
  return bar;
}

void PopupChatWidget::toggleMinimized()
{
  minimized_ = !minimized_;
  // The browser has swapped the classes already. The box leaves its own as they were: a
  // changed class would send the whole box again (the bar with the focus on it, the messages,
  // the input with what the visitor is typing), and as the box never changes them, rendering
  // it again (going online does) leaves the browser's swap alone. The bar's state is only
  // an attribute of the bar, whose node stays.
  titleBar_->setAttributeValue("aria-expanded", minimized_ ? "false" : "true");
}

void PopupChatWidget::ensureOnline()
{
  if (!online_)
    goOnline();

  unseenCount_ = 0;
  titleBar_->removeStyleClass("alert");
}

void PopupChatWidget::goOnline()
{
  unreachable_ = false;
  Wt::WString name = preferredName_.empty() ? chatServer().freeGuestName() : preferredName_;
  for (int tries = 1;; ++tries) {
    const SimpleChatServer::LoginResult result = enterChat(name);
    if (result == SimpleChatServer::LoginResult::LoggedIn) {
      online_ = true;
      preferredName_ = name;
      return;
    }
    if (result == SimpleChatServer::LoginResult::Unreachable || tries == kMaxNameTries)
      break;
    name =
        preferredName_.empty() ? chatServer().freeGuestName() : numbered(preferredName_, tries + 1);
  }

  // The click that opened the box is undone: an open box would show nothing but its bar,
  // which now says why. The next click tries again.
  unreachable_ = true;
  refreshUserList();
  if (!minimized_) {
    doJavaScript(toggleScript(id()));
    toggleMinimized();
  }
}

void PopupChatWidget::hostLogin(const Wt::WString& name)
{
  if (name.empty())
    return;

  if (!online_) {
    preferredName_ = name;
    return;
  }

  // The box renames the name it holds itself, never `preferredName_`: after a rename in the
  // name editor that one is free, and another visitor may have claimed it since.
  // A refusal is either a taken candidate (the next number may be free) or a name of ours
  // that is no longer logged in, which no candidate can change: the tries end there.
  if (name != chatName() && !admitRename(name))
    return;
  Wt::WString candidate = name;
  int tries = 1;
  while (!chatServer().rename(chatName(), candidate)) {
    if (!chatServer().isLoggedIn(chatName()))
      return;
    candidate = numbered(name, ++tries);
  }
  preferredName_ = candidate;
}

void PopupChatWidget::layoutChatView(std::unique_ptr<Wt::WContainerWidget> messages,
                                     std::unique_ptr<Wt::WContainerWidget> userList,
                                     std::unique_ptr<Wt::WTextArea> messageInput,
                                     std::unique_ptr<Wt::WPushButton> sendButton,
                                     std::unique_ptr<Wt::WPushButton> logoutButton)
{
  auto layout = std::make_unique<Wt::WVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = layout->addWidget(buildTitleBar());
  bar->setMinimumSize(Wt::WLength::Auto, Wt::WLength(20, Wt::LengthUnit::Pixel));

  layout->addWidget(std::move(messages), 1);
  layout->addWidget(std::move(messageInput));
  setLayout(std::move(layout));

  // The box has no user list and no buttons: without them the chat shows every message,
  // sends on Enter only and logs out when the box is destroyed.
  userList.reset();
  sendButton.reset();
  logoutButton.reset();
}

void PopupChatWidget::refreshUserList()
{
  SimpleChatWidget::refreshUserList();

  const int users = static_cast<int>(chatServer().userCount());
  Wt::WString title;
  if (isLoggedIn())
    // The name is the visitor's own text: escaped, so that markup characters show as typed.
    title = Wt::WString("Chat: <span class=\"self\">{1}</span> <span class=\"online\">({2} "
                        "user{3})</span>")
                .arg(Wt::WWebWidget::escapeText(chatName()))
                .arg(users)
                .arg(users == 1 ? "" : "s");
  else if (unreachable_)
    title = tr("chat-unreachable");
  else if (users == 0)
    title = "Chat with us";
  else if (users == 1)
    title = "Chat: 1 user online";
  else
    title = Wt::WString("Chat: {1} users online").arg(users);

  titleText_->setText(title);
}

void PopupChatWidget::eventArrived()
{
  if (isLoggedIn() && minimized_ && ++unseenCount_ == 1)
    titleBar_->addStyleClass("alert");
}
