/*
 * Moves one session's chat between two views that replace each other in this container, a login
 * view and a chat view, with loggedIn_ telling which one is up. Entering claims a name at the
 * server, subscribes to its events and then builds the chat view; leaving undoes these steps and
 * rebuilds the login view. What the visitor types passes a length check and a rate check shared by
 * messages and renames. Sending draws nothing by itself: the visitor's own message comes back as
 * an event and takes the same path through the filter and the message list as everybody else's.
 */
#include "SimpleChatWidget.h"

#include <Wt/WApplication.h>
#include <Wt/WCheckBox.h>
#include <Wt/WHBoxLayout.h>
#include <Wt/WInPlaceEdit.h>
#include <Wt/WLabel.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WSound.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>
#include <Wt/WVBoxLayout.h>

namespace {

// The message list keeps this many items; older ones are destroyed.
constexpr int kMaxShownItems = 100;

const char* const kAlertSound = "sounds/message_received.mp3";

// A chat name shows in every viewer's messages and in the sender's title bar.
constexpr std::size_t kMaxNameLength = 64;

} // namespace

// The guest name is only a proposal, since freeGuestName reserves nothing: two visitors can both
// be offered "guest 1", and the second to submit it is told that it is taken.
SimpleChatWidget::SimpleChatWidget(SimpleChatServer& server)
    : server_(server), currentName_(server.freeGuestName()),
      rateLimiter_(server.limits().messagesPerSecond, server.limits().messageBurst)
{
  showLogin();
}

SimpleChatWidget::~SimpleChatWidget()
{
  alertSound_.reset();
  // The server knows this widget by its address, so the widget must be unregistered while that
  // address is still valid. The Logout event arrives during this call, and as a destructor is
  // running, the virtual calls in handleEvent reach this class's own versions, not those of a
  // subclass.
  leaveChat();
}

void SimpleChatWidget::showLogin()
{
  // Destroys whichever view is up. The raw pointers into it must be reset by hand, while the
  // observing ones (userList_, sendButton_, nameEdit_, refusal_) turn null by themselves.
  clear();
  messageList_ = nullptr;
  messageInput_ = nullptr;

  auto* vLayout = setLayout(std::make_unique<Wt::WVBoxLayout>());
  auto* hLayout = vLayout->addLayout(std::make_unique<Wt::WHBoxLayout>(), 0,
                                     Wt::AlignmentFlag::Left | Wt::AlignmentFlag::Top);

  auto* label =
      hLayout->addWidget(std::make_unique<Wt::WLabel>("User name:"), 0, Wt::AlignmentFlag::Middle);
  loginNameEdit_ = hLayout->addWidget(std::make_unique<Wt::WLineEdit>(currentName_), 0,
                                      Wt::AlignmentFlag::Middle);
  label->setBuddy(loginNameEdit_);
  loginNameEdit_->setFocus();
  auto* loginButton =
      hLayout->addWidget(std::make_unique<Wt::WPushButton>("Login"), 0, Wt::AlignmentFlag::Middle);

  loginButton->clicked().connect(this, &SimpleChatWidget::submitLogin);
  loginNameEdit_->enterPressed().connect(this, &SimpleChatWidget::submitLogin);

  loginStatus_ = vLayout->addWidget(std::make_unique<Wt::WText>());
  loginStatus_->setTextFormat(Wt::TextFormat::Plain);
}

void SimpleChatWidget::submitLogin()
{
  // After a login loginNameEdit_ is null, so a second submit has to stop before it reads the
  // field.
  if (loggedIn_)
    return;

  const Wt::WString name = loginNameEdit_->text();
  const SimpleChatServer::LoginResult result = enterChat(name);
  // After either refusal the login view is untouched and loginStatus_ still points to its line.
  // After a success it is null, and neither branch may run.
  if (result == SimpleChatServer::LoginResult::NameTaken)
    loginStatus_->setText("Sorry, name '" + Wt::WWebWidget::escapeText(name).toUTF8() +
                          "' is already taken.");
  else if (result == SimpleChatServer::LoginResult::Unreachable)
    loginStatus_->setText(tr("chat-unreachable"));
}

SimpleChatServer::LoginResult SimpleChatWidget::enterChat(const Wt::WString& name)
{
  // Made at the first attempt, whoever makes it: the login view's button or a subclass that
  // logs in by itself (the popup never shows the login view).
  if (!alertSound_)
    alertSound_ = std::make_unique<Wt::WSound>(kAlertSound);

  // The name is claimed before subscribing, so a widget that was not yet connected misses its own
  // Login event. The join line and the full refreshUserList at the end stand in for it.
  const SimpleChatServer::LoginResult result = server_.tryLogin(name);
  if (result != SimpleChatServer::LoginResult::LoggedIn)
    return result;

  loggedIn_ = true;
  subscribe();

  currentName_ = name;
  clear();
  loginNameEdit_ = nullptr;
  loginStatus_ = nullptr;

  auto messages = std::make_unique<Wt::WContainerWidget>();
  auto userList = std::make_unique<Wt::WContainerWidget>();
  auto messageInput = std::make_unique<Wt::WTextArea>();
  auto sendButton = std::make_unique<Wt::WPushButton>("Send");
  auto logoutButton = std::make_unique<Wt::WPushButton>("Logout");

  // The pointers are taken before ownership moves to layoutChatView. An override may drop the user
  // list and both buttons, which are therefore observed; the message list and the input are held
  // raw, so every layout has to keep those two.
  messageList_ = messages.get();
  userList_ = userList.get();
  messageInput_ = messageInput.get();
  sendButton_ = sendButton.get();
  Wt::Core::observing_ptr<Wt::WPushButton> logout = logoutButton.get();

  messageInput->setRows(2);
  messageInput->setAttributeValue("aria-label", tr("chat-message-input"));
  messageInput->setFocus();
  messages->setOverflow(Wt::Overflow::Auto);
  userList->setOverflow(Wt::Overflow::Auto);

  layoutChatView(std::move(messages), std::move(userList), std::move(messageInput),
                 std::move(sendButton), std::move(logoutButton));

  const std::string messagesRef = messageList_->jsRef();
  // The browser limits scrollTop to its maximum, so adding the whole height always ends at the
  // bottom: in a box 400 high with 1000 of content, scrolled to 300, this asks for 1300 and gets
  // 600.
  scrollToEnd_ = messagesRef + ".scrollTop += " + messagesRef + ".scrollHeight;";
  const std::string input = messageInput_->jsRef();
  // The browser empties the field itself, after the event that sends the text has left.
  clearInputSlot_.setJavaScript("function(o, e) { setTimeout(function() {" + input +
                                ".value='';}, 0); }");
  // Runs in the browser alone, because a page that has lost its connection can't be told so by the
  // server. The script names this particular text area, so it is installed anew with each chat
  // view.
  Wt::WApplication::instance()->setConnectionMonitor(
      "window.monitor={ 'onChange':function(type, newV) {var connected = "
      "window.monitor.status.connectionStatus != 0;if(connected) {" +
      input + ".disabled=false;" + input + ".placeholder='';} else { " + input + ".disabled=true;" +
      input + ".placeholder='connection lost';}}}");

  if (sendButton_) {
    sendButton_->clicked().connect(this, &SimpleChatWidget::sendCurrentMessage);
    sendButton_->clicked().connect(clearInputSlot_);
    sendButton_->clicked().connect(messageInput_, &Wt::WTextArea::setFocus);
  }

  messageInput_->enterPressed().connect(this, &SimpleChatWidget::sendCurrentMessage);
  messageInput_->enterPressed().connect(clearInputSlot_);
  messageInput_->enterPressed().connect(messageInput_, &Wt::WTextArea::setFocus);
  // Enter would otherwise also insert a line break into the text area.
  messageInput_->enterPressed().preventDefaultAction();

  if (logout)
    logout->clicked().connect(this, &SimpleChatWidget::leaveChat);

  auto nameEdit = std::make_unique<Wt::WInPlaceEdit>();
  nameEdit->addStyleClass("name-edit");
  nameEdit->setButtonsEnabled(false);
  nameEdit->setText(currentName_);
  nameEdit->lineEdit()->setAttributeValue("aria-label", tr("chat-name-input"));
  nameEdit->valueChanged().connect(this, &SimpleChatWidget::renameSelf);
  nameEdit_ = nameEdit.get();

  // The join line counts as an item of the message list, so addLine destroys it, and the name
  // editor with it, once enough lines have followed. That is why nameEdit_ is observed and checked
  // before use.
  auto* joinMessage = messageList_->addNew<Wt::WTemplate>(tr("join-msg.template"));
  joinMessage->bindWidget("name", std::move(nameEdit));
  joinMessage->addStyleClass("chat-msg");

  refreshUserList();
  return result;
}

void SimpleChatWidget::leaveChat()
{
  if (!loggedIn_)
    return;

  // Cleared before the logout, whose event returns synchronously to this still connected widget:
  // handleEvent then stops before adding a line. It also makes a second call, such as the
  // destructor's after a logout, do nothing.
  loggedIn_ = false;
  server_.logout(currentName_);
  if (server_.disconnect(this))
    Wt::WApplication::instance()->enableUpdates(false);

  showLogin();
}

void SimpleChatWidget::subscribe()
{
  // A posted event may still be queued in this session when the widget goes; it must then
  // find nobody instead of a destroyed widget.
  Wt::Core::observing_ptr<SimpleChatWidget> self(this);
  const bool connected = server_.connect(this, [self](const ChatEvent& event) {
    if (SimpleChatWidget* widget = self.get())
      widget->handleEvent(event);
  });
  // connect returns false for a client already registered, for instance by a subclass that
  // subscribed before the login. Push is thus switched on once per registration, matching the
  // single switch-off after disconnect in leaveChat.
  if (connected)
    Wt::WApplication::instance()->enableUpdates(true);
}

void SimpleChatWidget::sendCurrentMessage()
{
  const Wt::WString message = messageInput_->text();
  if (message.empty())
    return;

  const ChatLimits& limits = server_.limits();
  // Counts code points, not bytes: an accented letter that takes two bytes in UTF-8 counts as one.
  const std::size_t length = message.toUTF32().size();
  if (length > limits.maxMessageLength) {
    refuseMessage(message, tr("chat-message-too-long")
                               .arg(static_cast<unsigned long>(limits.maxMessageLength))
                               .arg(static_cast<unsigned long>(length)));
    return;
  }
  // A message refused for its length takes no share: the visitor sends it shortened.
  if (!rateLimiter_.tryTake(MessageRateLimiter::Clock::now())) {
    refuseMessage(message, tr("chat-message-too-fast"));
    return;
  }

  removeRefusal();
  server_.sendMessage(currentName_, message);
}

void SimpleChatWidget::refuseMessage(const Wt::WString& message, const Wt::WString& reason)
{
  showRefusal(reason);

  // The browser empties the input once the message has left (`clearInputSlot_`, a timeout
  // set before the event was sent); this one runs after it and gives the text back, unless
  // the visitor has started another.
  const std::string input = messageInput_->jsRef();
  // jsStringLiteral quotes and escapes the text, so quotes or line breaks in it don't end the
  // script's string early.
  Wt::WApplication::instance()->doJavaScript(
      "setTimeout(function() { var i = " + input +
      "; if (i && i.value === '') i.value = " + message.jsStringLiteral() + "; }, 0);");
}

void SimpleChatWidget::showRefusal(const Wt::WString& reason)
{
  // One reason at a time, the latest at the end of the list where the visitor looks.
  removeRefusal();
  Wt::WText* line = addLine();
  // The reason can contain a name as the visitor typed it, so the format is set before the text,
  // which would otherwise be parsed as XHTML.
  line->setTextFormat(Wt::TextFormat::Plain);
  line->setText(reason);
  line->addStyleClass("chat-refused");
  line->setAttributeValue("role", "alert");
  refusal_ = line;
}

void SimpleChatWidget::removeRefusal()
{
  // The widget handed back by removeWidget is dropped and so destroyed, which also empties
  // refusal_. It is already null when addLine has trimmed the line or the view was rebuilt.
  if (refusal_)
    messageList_->removeWidget(refusal_.get());
}

Wt::WText* SimpleChatWidget::addLine()
{
  auto* line = messageList_->addNew<Wt::WText>();
  line->setInline(false);
  line->addStyleClass("chat-msg");

  // Each call adds one item, so removing one is enough: the 101st pushes out the item at index 0,
  // never the new line at the end.
  if (messageList_->count() > kMaxShownItems)
    messageList_->removeWidget(messageList_->widget(0));

  Wt::WApplication::instance()->doJavaScript(scrollToEnd_, true);
  return line;
}

bool SimpleChatWidget::admitRename(const Wt::WString& newName)
{
  // A rename reaches every viewer as a message does: it is bounded in length and takes its
  // share of the same rate.
  const std::size_t length = newName.toUTF32().size();
  if (length > kMaxNameLength) {
    showRefusal(tr("chat-name-too-long")
                    .arg(static_cast<unsigned long>(kMaxNameLength))
                    .arg(static_cast<unsigned long>(length)));
    return false;
  }
  // Checked after the length, so a name that is too long costs no share. A share taken here stays
  // spent even if the server then refuses the name.
  if (!rateLimiter_.tryTake(MessageRateLimiter::Clock::now())) {
    showRefusal(tr("chat-name-too-fast"));
    return false;
  }
  removeRefusal();
  return true;
}

void SimpleChatWidget::renameSelf(const Wt::WString& newName)
{
  if (newName == currentName_)
    return;
  // An empty name skips both checks and falls through to the reset below, without a reason being
  // shown.
  if (!newName.empty() && admitRename(newName)) {
    // The Rename event arrives inside this call, so handleEvent has normally updated currentName_
    // before it returns.
    if (server_.rename(currentName_, newName)) {
      currentName_ = newName;
      return;
    }
    showRefusal(tr("chat-name-taken").arg(newName));
  }
  // Refused: the visitor reads the name he still has.
  if (nameEdit_)
    nameEdit_->setText(currentName_);
}

// Affects later messages only: lines already shown stay, and messages skipped while the box was
// cleared are not kept for later.
void SimpleChatWidget::userFilterToggled(Wt::WCheckBox* box, const Wt::WString& name)
{
  messageFilter_[name] = box->isChecked();
}

void SimpleChatWidget::handleEvent(const ChatEvent& event)
{
  if (event.type() != ChatEvent::Message) {
    // Must come before the list is rebuilt and the line rendered, as both compare names with
    // currentName_.
    if (event.type() == ChatEvent::Rename && event.user() == currentName_)
      currentName_ = event.newName();
    refreshUserList();
  }

  Wt::WApplication* app = Wt::WApplication::instance();
  app->triggerUpdate();

  eventArrived();

  // A subclass may subscribe without logging in; it gets eventArrived, but there is no message
  // list to add a line to.
  if (!loggedIn_)
    return;

  // With a user list, a message shows only if its sender has a checked box; a sender without a box
  // is skipped too. When the layout dropped the list, every message shows.
  if (event.type() == ChatEvent::Message && userList_) {
    const auto filter = messageFilter_.find(event.user());
    if (filter == messageFilter_.end() || !filter->second)
      return;
  }

  Wt::WText* line = addLine();
  // setText returns false when the rendered line is not well-formed XHTML, for example with an
  // unclosed tag. The message is then rendered as plain text, and the format is set back because
  // Wt switches the widget to plain text after such a failure.
  if (!line->setText(event.renderHtml(currentName_, Wt::TextFormat::XHTML))) {
    line->setText(event.renderHtml(currentName_, Wt::TextFormat::Plain));
    line->setTextFormat(Wt::TextFormat::XHTML);
  }

  // Logins and logouts of others sound as well, not just messages; a filtered message has already
  // returned above.
  if (event.user() != currentName_ && alertSound_)
    alertSound_->play();
}

void SimpleChatWidget::refreshUserList()
{
  if (!userList_)
    return;

  userList_->clear();
  const UserNameSet names = server_.userNames();
  // The choices are copied so the map can be rebuilt with current names only. With "guest 1"
  // hidden and "guest 2" shown before, and "guest 1" and "guest 3" present now, "guest 1" stays
  // hidden, "guest 2" is forgotten and "guest 3" starts shown.
  const std::map<Wt::WString, bool> oldFilter = messageFilter_;
  messageFilter_.clear();

  for (const Wt::WString& name : names) {
    auto* box = userList_->addNew<Wt::WCheckBox>(Wt::WWebWidget::escapeText(name));
    box->setInline(false);
    const auto old = oldFilter.find(name);
    box->setChecked(old == oldFilter.end() || old->second);
    messageFilter_[name] = box->isChecked();
    // The box is a descendant of this widget, so its signal never outlives `this`.
    box->changed().connect([this, box, name] { userFilterToggled(box, name); });
    if (name == currentName_)
      box->addStyleClass("chat-self");
  }
}

void SimpleChatWidget::eventArrived() {}

void SimpleChatWidget::layoutChatView(std::unique_ptr<Wt::WContainerWidget> messages,
                                      std::unique_ptr<Wt::WContainerWidget> userList,
                                      std::unique_ptr<Wt::WTextArea> messageInput,
                                      std::unique_ptr<Wt::WPushButton> sendButton,
                                      std::unique_ptr<Wt::WPushButton> logoutButton)
{
  auto vLayout = std::make_unique<Wt::WVBoxLayout>();

  auto hLayout = std::make_unique<Wt::WHBoxLayout>();
  hLayout->setPreferredImplementation(Wt::LayoutImplementation::JavaScript);
  messages->addStyleClass("chat-msgs");
  // The stretch of 1 gives the messages all spare width, while the user list keeps its own. As
  // item 0 they are also what setResizable refers to below, putting the drag handle between the
  // two.
  hLayout->addWidget(std::move(messages), 1);
  userList->addStyleClass("chat-users");
  hLayout->addWidget(std::move(userList));
  hLayout->setResizable(0, true, Wt::WLength::Auto);

  vLayout->addLayout(std::move(hLayout), 1);
  messageInput->addStyleClass("chat-noedit");
  vLayout->addWidget(std::move(messageInput));

  auto buttons = std::make_unique<Wt::WHBoxLayout>();
  buttons->addWidget(std::move(sendButton));
  buttons->addWidget(std::move(logoutButton));
  vLayout->addLayout(std::move(buttons), 0, Wt::AlignmentFlag::Left);

  setLayout(std::move(vLayout));
}

void SimpleChatWidget::render(Wt::WFlags<Wt::RenderFlag> flags)
{
  // A full rendering creates the page elements anew, with the list scrolled to its top. The input
  // is emptied because the browser clears it without telling the server, whose copy could bring
  // back a text already sent; the timeout lets the new elements appear before scrolling.
  if (flags.test(Wt::RenderFlag::Full) && loggedIn_) {
    messageInput_->setText(Wt::WString());
    const std::string messages = messageList_->jsRef();
    doJavaScript("setTimeout(function() { " + messages + ".scrollTop += " + messages +
                 ".scrollHeight;}, 0);");
  }
  Wt::WContainerWidget::render(flags);
}
