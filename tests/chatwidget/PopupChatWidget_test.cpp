/*
 * Tests the popup chat box inside a test application: its title, the name it joins under, renames
 * from the host page, the alert mark on its bar, its removal and its sound. The fixture holds one
 * session and one chat server, and each test adds the boxes it needs. The visitor's own clicks and
 * keys go in through the environment, while actions of other visitors run on the chat server in
 * posted tasks. A box follows the server from the start, but joins as a user only at the first
 * click on its bar.
 */
#include "PopupChatWidget.h"

#include "ChatTestHost.h"

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WCheckBox.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WInPlaceEdit.h>
#include <Wt/WLineEdit.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// The caller passes the count with its noun, such as 1 user or 2 users. The name is inserted as it
// is, so this suits names without markup characters.
std::string onlineTitle(const std::string& name, const std::string& users)
{
  return "Chat: <span class=\"self\">" + name + "</span> <span class=\"online\">(" + users +
         ")</span>";
}

} // namespace

class PopupChatWidgetTest : public testing::Test {
protected:
  PopupChatWidgetTest()
  {
    app_->messageResourceBundle().use(Wt::WApplication::appRoot() + "simplechat");
    // The page is rendered while it holds no box, so boxes reach the browser later as updates.
    env_.renderPage();
  }

  // First: the environment takes its application root from the server.
  Wt::WServer& webServer_ = chatTestWebServer();
  Wt::Test::WTestEnvironment env_;
  SimpleChatServer chat_{webServer_};
  // Comes after the environment it is built from, and is ready before the constructor body
  // registers the texts.
  std::unique_ptr<Wt::WApplication> app_ = std::make_unique<Wt::WApplication>(env_);

  // The root container owns the box, so the pointer is good until removePopup or the end of the
  // session. Boxes that exist side by side need different ids.
  PopupChatWidget* addPopup(SimpleChatServer& chat, const std::string& id = "chat")
  {
    auto* popup = app_->root()->addNew<PopupChatWidget>(chat, id);
    // The browser learns of the new box before anyone clicks it.
    fromElsewhere([this] { app_->triggerUpdate(); });
    return popup;
  }

  // The container hands ownership back, and as the result is dropped here, the box is destroyed
  // before this returns.
  void removePopup(PopupChatWidget* popup) { app_->root()->removeWidget(popup); }

  static Wt::WContainerWidget* bar(PopupChatWidget* popup)
  {
    return widgetBelow<Wt::WContainerWidget>(popup, "chat-bar");
  }

  static std::string title(PopupChatWidget* popup)
  {
    // The title is the second child of the bar. The cast to a reference throws if that child is
    // not a text, so a changed layout fails the test.
    return dynamic_cast<Wt::WText&>(*bar(popup)->widget(1)).text().toUTF8();
  }

  void clickBar(PopupChatWidget* popup) { env_.click(bar(popup)); }

  // Runs `action` as a task posted into the session, the way events of other sessions arrive.
  void fromElsewhere(const std::function<void()>& action)
  {
    // The action has run by the time the helper returns, so callers may capture their locals by
    // reference and check the outcome straight away.
    env_.post(action);
    env_.runPostedTasks();
  }
};

TEST_F(PopupChatWidgetTest, BeforeGoingOnlineTheTitleCountsTheUsers)
{
  PopupChatWidget* popup = addPopup(chat_);
  struct Case {
    std::vector<std::string> logins;
    const char* title;
  };
  // The cases add up on one server: nobody, then ann, then bob and carl as well, which makes 3
  // users.
  const Case cases[] = {
      {{}, "Chat with us"},
      {{"ann"}, "Chat: 1 user online"},
      {{"bob", "carl"}, "Chat: 3 users online"},
  };
  for (const Case& c : cases) {
    fromElsewhere([&] {
      for (const std::string& name : c.logins)
        chat_.login(name);
    });
    EXPECT_EQ(title(popup), c.title);
  }

  // A box made while users are online counts them at once.
  EXPECT_EQ(title(addPopup(chat_, "other")), "Chat: 3 users online");
  EXPECT_EQ(widgetsBelow<Wt::WContainerWidget>(popup).size(), 2u) << "the box and its bar only";
  EXPECT_TRUE(popup->hasStyleClass("chat-widget"));
  EXPECT_TRUE(popup->hasStyleClass("chat-minimized"));
  EXPECT_EQ(popup->id(), "chat");
}

TEST_F(PopupChatWidgetTest, OnlineTheTitleNamesTheVisitorAndCountsTheUsers)
{
  PopupChatWidget* popup = addPopup(chat_);
  // Before the first click this only stores the preferred name; the click then logs in with it.
  popup->hostLogin("ann");
  clickBar(popup);
  EXPECT_EQ(title(popup), onlineTitle("ann", "1 user"));

  fromElsewhere([this] { chat_.login("bob"); });
  EXPECT_EQ(title(popup), onlineTitle("ann", "2 users"));

  // The compact chat: bar, messages and input; no user list and no buttons.
  EXPECT_THAT(widgetsBelow<Wt::WPushButton>(popup), IsEmpty());
  EXPECT_THAT(widgetsBelow<Wt::WCheckBox>(popup), IsEmpty());
  ASSERT_NE(widgetBelow<Wt::WTextArea>(popup), nullptr);

  // Enter sends; every message is shown, also one of a sender nobody could filter.
  env_.setValue(widgetBelow<Wt::WTextArea>(popup), "hello");
  env_.fire(widgetBelow<Wt::WTextArea>(popup), "enter");
  fromElsewhere([this] { chat_.sendMessage("nobody", "psst"); });
  // The newest lines come last in tree order: the visitor's own message is second to last and the
  // other sender's is last.
  const auto lines = widgetsBelow<Wt::WText>(popup);
  EXPECT_EQ(lines[lines.size() - 2]->text(), "<span class='chat-self'>ann:</span>hello");
  EXPECT_EQ(lines.back()->text(), "<span class='chat-user'>nobody:</span>psst");
}

TEST_F(PopupChatWidgetTest, TheFirstClickLogsInUnderAFreeVariantOfThePreferredName)
{
  struct Case {
    std::vector<std::string> taken;
    std::vector<std::string> hostLogins;
    const char* name;
  };
  // A taken name gets the first free number from 2 on: with ann and ann2 in use the box becomes
  // ann3. Without a preferred name it takes the first free guest number. A later host login
  // replaces an earlier one, but an empty one does not.
  const Case cases[] = {
      {{}, {"ann"}, "ann"},     {{"ann"}, {"ann"}, "ann2"},     {{"ann", "ann2"}, {"ann"}, "ann3"},
      {{}, {}, "guest 1"},      {{"guest 1"}, {}, "guest 2"},   {{}, {"ann", "bob"}, "bob"},
      {{}, {"ann", ""}, "ann"}, {{"guest 1"}, {""}, "guest 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.hostLogins) + " with " + testing::PrintToString(c.taken));
    // Each case has its own server, so names taken in one do not count in the next.
    SimpleChatServer chat(webServer_);
    for (const std::string& name : c.taken)
      chat.login(name);
    PopupChatWidget* popup = addPopup(chat);
    for (const std::string& name : c.hostLogins)
      popup->hostLogin(Wt::WString::fromUTF8(name));
    clickBar(popup);

    std::vector<std::string> expected = c.taken;
    expected.push_back(c.name);
    // The server's names are read in set order, so the expected ones are sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_THAT(namesOf(chat.userNames()), ElementsAreArray(expected));
    EXPECT_EQ(title(popup), onlineTitle(c.name, std::to_string(expected.size()) +
                                                    (expected.size() == 1 ? " user" : " users")));
    // The box was given a reference to this case's server, so it has to go before that server
    // leaves scope. This also frees the id chat for the next round.
    removePopup(popup);
  }
}

TEST_F(PopupChatWidgetTest, AHostLoginWhileOnlineRenamesTheVisitor)
{
  PopupChatWidget* popup = addPopup(chat_);
  popup->hostLogin("ann");
  clickBar(popup);
  fromElsewhere([this] { chat_.login("carl"); });

  struct Case {
    const char* hostLogin;
    std::vector<std::string> names;
    const char* self;
  };
  // The cases run in sequence on one box. An empty name changes nothing, carl belongs to someone
  // else and so becomes carl2, and asking for carl2 while holding it keeps it instead of moving on
  // to another number.
  const Case cases[] = {
      {"bob", {"bob", "carl"}, "bob"},
      {"", {"bob", "carl"}, "bob"},
      {"carl", {"carl", "carl2"}, "carl2"},
      {"carl2", {"carl", "carl2"}, "carl2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostLogin);
    popup->hostLogin(c.hostLogin);
    EXPECT_THAT(namesOf(chat_.userNames()), ElementsAreArray(c.names));
    EXPECT_EQ(title(popup), onlineTitle(c.self, "2 users"));
  }
}

TEST_F(PopupChatWidgetTest, AHostLoginRenamesOnlyTheNameTheBoxHolds)
{
  PopupChatWidget* popup = addPopup(chat_);
  popup->hostLogin("ann");
  clickBar(popup);

  // The visitor picks another name in the editor; someone else then takes the first one.
  auto* editor = widgetBelow<Wt::WInPlaceEdit>(popup);
  // The click on the text opens the editor; Enter then confirms the typed name.
  env_.click(editor->textWidget());
  env_.setValue(editor->lineEdit(), "zed");
  env_.fire(editor->lineEdit(), "enter");
  fromElsewhere([this] { chat_.login("ann"); });

  // The box now holds zed, so zed becomes bob. Renaming from the remembered ann would hit the
  // other visitor who has taken that name since.
  popup->hostLogin("bob");
  EXPECT_THAT(namesOf(chat_.userNames()), ElementsAre("ann", "bob"));

  // A name of the box that is no longer logged in cannot be renamed: the tries end.
  fromElsewhere([this] { chat_.logout("bob"); });
  popup->hostLogin("carl");
  // The failed rename must not log carl in as a new user either.
  EXPECT_THAT(namesOf(chat_.userNames()), ElementsAre("ann"));
}

TEST_F(PopupChatWidgetTest, EventsWhileMinimizedAndOnlineMarkTheBarUntilTheNextClick)
{
  PopupChatWidget* popup = addPopup(chat_);
  fromElsewhere([this] { chat_.login("before"); });
  EXPECT_FALSE(bar(popup)->hasStyleClass("alert")) << "not counted before going online";

  clickBar(popup); // online and open
  // The browser swapped the box's classes; the server only tells screen readers.
  EXPECT_EQ(bar(popup)->attributeValue("aria-expanded"), "true");
  fromElsewhere([this] { chat_.login("bob"); });
  EXPECT_FALSE(bar(popup)->hasStyleClass("alert")) << "not counted while open";

  clickBar(popup); // minimized
  EXPECT_EQ(bar(popup)->attributeValue("aria-expanded"), "false");
  // Nothing but the bar's attribute goes: the box's contents (the focused bar among them, and
  // the input) stay the nodes they are.
  EXPECT_THAT(env_.updates().back(), testing::Not(testing::HasSubstr("\"id\":\"chat\"")));
  EXPECT_THAT(env_.updates().back(), testing::HasSubstr("\"aria-expanded\":\"false\""));
  // Remembered so that the pushes of the next two events can be picked out by position.
  const std::size_t pushesBefore = env_.pushes().size();
  fromElsewhere([this] { chat_.sendMessage("bob", "one"); });
  EXPECT_TRUE(bar(popup)->hasStyleClass("alert"));
  fromElsewhere([this] { chat_.logout("bob"); });
  EXPECT_TRUE(bar(popup)->hasStyleClass("alert"));
  // Each event arrives in one push of its own, the logout included, although the bar is already
  // marked by then.
  ASSERT_EQ(env_.pushes().size(), pushesBefore + 2);
  EXPECT_THAT(env_.pushes()[pushesBefore], testing::HasSubstr("alert"));
  EXPECT_THAT(env_.pushes()[pushesBefore + 1], testing::Not(testing::HasSubstr("alert")))
      << "the mark is set once, at the first event";

  clickBar(popup); // open again: the mark goes
  EXPECT_FALSE(bar(popup)->hasStyleClass("alert"));
  clickBar(popup); // minimized: counting starts from zero
  fromElsewhere([this] { chat_.login("carl"); });
  EXPECT_TRUE(bar(popup)->hasStyleClass("alert"));
}

TEST_F(PopupChatWidgetTest, ADestroyedBoxLeavesTheServer)
{
  // Both states matter, because a box that never went online is still connected to the server to
  // keep its user count current.
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "never online");
    PopupChatWidget* popup = addPopup(chat_);
    // Converted to the base class while the box still exists; after the removal the test passes it
    // only to connect and disconnect.
    SimpleChatServer::Client* client = popup;
    if (online)
      clickBar(popup);
    removePopup(popup);

    EXPECT_THAT(namesOf(chat_.userNames()), IsEmpty());
    // No registration is left under the box's address.
    EXPECT_TRUE(chat_.connect(client, {}));
    EXPECT_TRUE(chat_.disconnect(client));
  }
}

TEST_F(PopupChatWidgetTest, OtherVisitorsEventsPlayTheSound)
{
  PopupChatWidget* popup = addPopup(chat_);
  popup->hostLogin("ann");
  clickBar(popup);

  // Looks only at the newest script sent, so it has to be called right after the event in
  // question.
  const auto playsSound = [this] {
    const auto scripts = env_.scripts();
    return !scripts.empty() && scripts.back().find("Wt.playSound(") != std::string::npos &&
           scripts.back().find("sounds/message_received.mp3") != std::string::npos;
  };
  fromElsewhere([this] { chat_.sendMessage("bob", "hello"); });
  EXPECT_TRUE(playsSound()) << "another visitor's message";
  env_.setValue(widgetBelow<Wt::WTextArea>(popup), "mine");
  env_.fire(widgetBelow<Wt::WTextArea>(popup), "enter");
  EXPECT_FALSE(playsSound()) << "the visitor's own message";
}
