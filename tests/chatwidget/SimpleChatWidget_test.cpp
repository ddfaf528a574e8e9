/*
 * Drives a chat widget through a simulated browser session and checks what the user would see,
 * what the chat server then holds and what is pushed to the page. Input takes two paths: field
 * values, clicks and key events go through the environment as from a browser, while actions of
 * other users are called on the shared chat server inside a posted task. Widgets are found by
 * type, text or style class at the moment of use, because login, logout and changes of the user
 * list replace parts of the tree. Many case tables run against one session, so their rows depend
 * on order.
 */
#include "SimpleChatWidget.h"

#include "ChatTestHost.h"

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WCheckBox.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WInPlaceEdit.h>
#include <Wt/WLineEdit.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WPushButton.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

namespace {

} // namespace

// One session whose widget has been rendered but not logged in. The framework builds a new fixture
// for each test, so every test starts with a chat server of its own that has no users; only the
// web server is shared.
class SimpleChatWidgetTest : public testing::Test {
protected:
  SimpleChatWidgetTest()
  {
    app_->messageResourceBundle().use(Wt::WApplication::appRoot() + "simplechat");
    widget_ = app_->root()->addNew<SimpleChatWidget>(chat_);
    env_.renderPage();
  }

  // First: the environment takes its application root from the server.
  Wt::WServer& webServer_ = chatTestWebServer();
  Wt::Test::WTestEnvironment env_;
  // Declared before the application, so that it is destroyed after it: the widget belongs to the
  // application's tree and works with this server.
  SimpleChatServer chat_{webServer_};
  std::unique_ptr<Wt::WApplication> app_ = std::make_unique<Wt::WApplication>(env_);
  SimpleChatWidget* widget_ = nullptr;

  // Matches the visible text exactly and returns null when no button has it. The tests use that
  // null to tell the chat view from the login view.
  Wt::WPushButton* button(const std::string& text)
  {
    for (auto* candidate : widgetsBelow<Wt::WPushButton>(widget_))
      if (candidate->text() == text)
        return candidate;
    return nullptr;
  }

  // Works only while the login view is shown, where the first line edit is the name field and a
  // "Login" button exists. The name may be refused, so callers check the outcome themselves.
  void login(const std::string& name)
  {
    env_.setValue(widgetBelow<Wt::WLineEdit>(widget_), name);
    env_.click(button("Login"));
  }

  // Looked up at each call, since a new login brings a new list; a pointer kept across a logout
  // would dangle.
  Wt::WContainerWidget* messageList()
  {
    return widgetBelow<Wt::WContainerWidget>(widget_, "chat-msgs");
  }

  // One entry per item of the message list: "join" for the join line, else the text.
  std::vector<std::string> shownItems()
  {
    // Walks the direct children only, so the name editor nested in the join line adds no entry. An
    // item of another type becomes "?", which makes an exact comparison fail instead of going
    // unnoticed. The chat view must be present, as the list is used without a null check.
    std::vector<std::string> items;
    Wt::WContainerWidget* list = messageList();
    for (int i = 0; i < list->count(); ++i) {
      if (auto* text = dynamic_cast<Wt::WText*>(list->widget(i)))
        items.push_back(text->text().toUTF8());
      else if (dynamic_cast<Wt::WTemplate*>(list->widget(i)))
        items.push_back("join");
      else
        items.push_back("?");
    }
    return items;
  }

  // Null when the name has no box. Ask again after a join, rename or logout, because the boxes are
  // rebuilt then.
  Wt::WCheckBox* userBox(const std::string& name)
  {
    for (auto* box : widgetsBelow<Wt::WCheckBox>(widget_))
      if (box->text() == Wt::WString::fromUTF8(name))
        return box;
    return nullptr;
  }

  // Runs `action` as a task posted into the session, the way events of other sessions arrive,
  // and pushes what it changed.
  void fromElsewhere(const std::function<void()>& action)
  {
    // The action is only queued here; the next call runs it, so the caller can check widgets and
    // scripts right after this method returns.
    env_.post(action);
    env_.runPostedTasks();
  }

  // Whether the last update sent to the browser plays a sound.
  bool lastUpdatePlaysSound()
  {
    // Reads only the newest script, so a sound from an earlier update counts until another update
    // follows it.
    const auto scripts = env_.scripts();
    return !scripts.empty() && scripts.back().find("Wt.playSound(") != std::string::npos;
  }
};

TEST_F(SimpleChatWidgetTest, LogsInUnderTheTypedNameAndShowsTheChatView)
{
  EXPECT_EQ(widgetBelow<Wt::WLineEdit>(widget_)->text(), "guest 1");
  login("ann");

  EXPECT_THAT(namesOf(chat_.userNames()), ElementsAre("ann"));
  EXPECT_THAT(shownItems(), ElementsAre("join"));
  auto* nameEdit = widgetBelow<Wt::WInPlaceEdit>(widget_);
  ASSERT_NE(nameEdit, nullptr);
  EXPECT_EQ(nameEdit->text(), "ann");
  EXPECT_TRUE(nameEdit->hasStyleClass("name-edit"));
  auto* joinLine = widgetBelow<Wt::WTemplate>(widget_);
  EXPECT_TRUE(joinLine->hasStyleClass("chat-msg"));
  // The editor's markup must occur inside that of the join line, which shows that the template
  // really renders it.
  EXPECT_THAT(env_.html(joinLine), HasSubstr(env_.html(nameEdit)));
  EXPECT_THAT(env_.html(joinLine), Not(HasSubstr("??")));
  EXPECT_TRUE(userBox("ann")->hasStyleClass("chat-self"));
  EXPECT_TRUE(app_->updatesEnabled());
  EXPECT_EQ(widgetBelow<Wt::WTextArea>(widget_)->rows(), 2);
}

TEST_F(SimpleChatWidgetTest, ASecondLoginClickDoesNothing)
{
  // Taken before logging in, because the button is gone afterwards and the repeated click can then
  // be sent only by its id.
  const std::string loginButton = button("Login")->id();
  login("ann");
  // The browser sent a second click before the chat view reached it.
  env_.sendEvent(R"({"type":"signal","target":")" + loginButton + R"(","name":"click"})");

  EXPECT_THAT(namesOf(chat_.userNames()), ElementsAre("ann"));
  EXPECT_THAT(shownItems(), ElementsAre("join"));
  EXPECT_EQ(button("Login"), nullptr);
}

TEST_F(SimpleChatWidgetTest, ATakenNameIsReportedEscaped)
{
  struct Case {
    const char* name;
    const char* status;
    const char* html; // how the page carries it
  };
  // The name is escaped twice on its way to the page. "Tom & Jerry" becomes "Tom &amp; Jerry" in
  // the status text, and rendering that as plain text escapes the ampersand again, giving "Tom
  // &amp;amp; Jerry".
  const Case cases[] = {
      {"ann", "Sorry, name 'ann' is already taken.", "'ann'"},
      {"Tom & Jerry", "Sorry, name 'Tom &amp; Jerry' is already taken.", "Tom &amp;amp; Jerry"},
      {"<b>x</b>", "Sorry, name '&lt;b&gt;x&lt;/b&gt;' is already taken.",
       "&amp;lt;b&amp;gt;x&amp;lt;/b&amp;gt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the name directly at the server, so the widget's own attempt below is refused and the
    // login view stays for the next case.
    ASSERT_TRUE(chat_.login(Wt::WString::fromUTF8(c.name)));
    login(c.name);

    // The status line is the last text of the login view in tree order.
    auto* status = widgetsBelow<Wt::WText>(widget_).back();
    EXPECT_EQ(status->text().toUTF8(), c.status);
    EXPECT_EQ(status->textFormat(), Wt::TextFormat::Plain);
    // Shown as plain text: the entities of the escaped name are visible as such.
    EXPECT_THAT(env_.html(status), HasSubstr(c.html));
    EXPECT_NE(button("Login"), nullptr);
  }
}

TEST_F(SimpleChatWidgetTest, TheSoundIsCreatedAtTheFirstAttemptEvenWhenItFails)
{
  ASSERT_TRUE(chat_.login("ann"));
  login("ann");
  // Objects are numbered as they are made: a sound made at the failed attempt has a lower
  // number than this marker, one made later a higher one.
  const Wt::WObject marker;
  login("bob");
  ASSERT_THAT(namesOf(chat_.userNames()), ElementsAre("ann", "bob"));

  fromElsewhere([this] { chat_.sendMessage("ann", "hello"); });
  const std::string play = env_.scripts().back();
  const std::string prefix = "Wt.playSound('";
  const auto at = play.find(prefix);
  ASSERT_NE(at, std::string::npos) << play;
  // Cuts out the id between the prefix and the next quote. With the prefix at 0, its 14 characters
  // put the start of 'o7' at 14 and the closing quote at 16, so the length is 16 - 0 - 14 = 2.
  const std::string soundId =
      play.substr(at + prefix.size(), play.find('\'', at + prefix.size()) - at - prefix.size());
  EXPECT_LT(objectNumber(soundId), objectNumber(marker.id()));
  EXPECT_THAT(play, HasSubstr("sounds/message_received.mp3"));
}

TEST_F(SimpleChatWidgetTest, The101stItemRemovesTheOldestJoinLineFirst)
{
  login("ann");
  // Fills the list exactly: ann's join line, bob's join and 98 messages make 100 items, so nothing
  // has been removed yet.
  fromElsewhere([this] {
    chat_.login("bob");
    for (int i = 1; i <= 98; ++i)
      chat_.sendMessage("bob", "message " + std::to_string(i));
  });
  ASSERT_EQ(messageList()->count(), 100);
  EXPECT_EQ(shownItems().front(), "join");

  fromElsewhere([this] { chat_.sendMessage("bob", "message 99"); });
  ASSERT_EQ(messageList()->count(), 100);
  // The name editor sits in ann's join line and disappears with it.
  EXPECT_EQ(widgetBelow<Wt::WInPlaceEdit>(widget_), nullptr);
  EXPECT_THAT(shownItems().front(), HasSubstr("bob joined."));

  fromElsewhere([this] { chat_.sendMessage("bob", "message 100"); });
  ASSERT_EQ(messageList()->count(), 100);
  // Matching the end matters: "message 10" also contains "message 1", so a substring match could
  // not tell them apart.
  EXPECT_THAT(shownItems().front(), EndsWith("message 1"));
  EXPECT_THAT(shownItems().back(), HasSubstr("message 100"));
}

TEST_F(SimpleChatWidgetTest, MessagesAreFilteredByTheUserListOtherEventsAlwaysShow)
{
  login("ann");
  fromElsewhere([this] { chat_.login("bob"); });
  // Bob must be logged in by now, since his box exists only once he is in the user list. The state
  // is set first and the change event then reports it.
  env_.setChecked(userBox("bob"), false);
  env_.fire(userBox("bob"), "change");

  struct Case {
    const char* what;
    std::function<void(SimpleChatServer&)> act;
    const char* shown; // what the new item contains, or null when nothing is added
  };
  // The rows build on each other: carl has to join before his message can show, and bob stays
  // hidden until his rename gives him a new, checked box as rob.
  const Case cases[] = {
      {"a sender without a filter entry",
       [](SimpleChatServer& chat) { chat.sendMessage("nobody", "psst"); }, nullptr},
      {"a hidden sender", [](SimpleChatServer& chat) { chat.sendMessage("bob", "hi"); }, nullptr},
      {"the user's own message", [](SimpleChatServer& chat) { chat.sendMessage("ann", "me"); },
       "chat-self"},
      {"a join", [](SimpleChatServer& chat) { chat.login("carl"); }, "carl joined."},
      {"a message of a new user", [](SimpleChatServer& chat) { chat.sendMessage("carl", "yo"); },
       "yo"},
      {"a hidden sender after the list was rebuilt",
       [](SimpleChatServer& chat) { chat.sendMessage("bob", "again"); }, nullptr},
      {"a rename of a hidden user", [](SimpleChatServer& chat) { chat.rename("bob", "rob"); },
       "bob is now known as rob."},
      {"a logout", [](SimpleChatServer& chat) { chat.logout("carl"); }, "carl logged out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = shownItems();
    fromElsewhere([&] { c.act(chat_); });
    const std::vector<std::string> after = shownItems();
    // Comparing the whole list also catches an item that was replaced. The list stays far below
    // 100 items here, so a shown event makes it exactly one longer.
    if (!c.shown) {
      EXPECT_EQ(after, before);
    } else {
      ASSERT_EQ(after.size(), before.size() + 1);
      EXPECT_THAT(after.back(), HasSubstr(c.shown));
    }
  }
  // A user seen for the first time is shown.
  EXPECT_TRUE(userBox("rob")->isChecked());
}

TEST_F(SimpleChatWidgetTest, ARenameOfTheOwnNameUpdatesItBeforeTheListIsRebuilt)
{
  struct Case {
    const char* how;
    std::function<void()> rename;
  };
  const Case cases[] = {
      {"through the name editor",
       [this] {
         auto* editor = widgetBelow<Wt::WInPlaceEdit>(widget_);
         env_.click(editor->textWidget());
         env_.setValue(editor->lineEdit(), "anna");
         env_.fire(editor->lineEdit(), "enter");
       }},
      {"by the server", [this] { fromElsewhere([this] { chat_.rename("ann", "anna"); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The second round can use the name again because the first one ended with a logout.
    login("ann");
    c.rename();

    EXPECT_THAT(namesOf(chat_.userNames()), ElementsAre("anna"));
    ASSERT_NE(userBox("anna"), nullptr);
    // Own entries are marked by comparing names, so a list rebuilt while the widget still held
    // "ann" would leave "anna" unmarked.
    EXPECT_TRUE(userBox("anna")->hasStyleClass("chat-self"));
    EXPECT_THAT(shownItems().back(), HasSubstr("You are now known as anna."));

    // The widget sends under its new name, and logs that name out.
    env_.setValue(widgetBelow<Wt::WTextArea>(widget_), "hi");
    env_.fire(widgetBelow<Wt::WTextArea>(widget_), "enter");
    EXPECT_THAT(shownItems().back(), HasSubstr("<span class='chat-self'>anna:</span>hi"));
    env_.click(button("Logout"));
    // A logout under the old name would leave "anna" in the set.
    EXPECT_TRUE(chat_.userNames().empty());
  }
}

TEST_F(SimpleChatWidgetTest, TheSoundPlaysForOtherUsersEventsOnly)
{
  login("ann");
  struct Case {
    const char* what;
    std::function<void(SimpleChatServer&)> act;
    bool plays;
  };
  // Played in order, with bob joining, becoming rob and leaving. Of ann's own events, the message
  // is silent while the rename does play. The silent row follows four that play, so it passes only
  // if a newer update was sent.
  const Case cases[] = {
      {"a join", [](SimpleChatServer& chat) { chat.login("bob"); }, true},
      {"a message of another user", [](SimpleChatServer& chat) { chat.sendMessage("bob", "hi"); },
       true},
      {"a rename of another user", [](SimpleChatServer& chat) { chat.rename("bob", "rob"); }, true},
      {"a logout of another user", [](SimpleChatServer& chat) { chat.logout("rob"); }, true},
      {"an own message", [](SimpleChatServer& chat) { chat.sendMessage("ann", "me"); }, false},
      {"an own rename", [](SimpleChatServer& chat) { chat.rename("ann", "anna"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fromElsewhere([&] { c.act(chat_); });
    EXPECT_EQ(lastUpdatePlaysSound(), c.plays);
  }
}

TEST_F(SimpleChatWidgetTest, LogoutReturnsToTheLoginViewAndDisconnects)
{
  login("ann");
  env_.click(button("Logout"));

  EXPECT_TRUE(chat_.userNames().empty());
  // Login turned server push on; leaving the chat has to turn it off again.
  EXPECT_FALSE(app_->updatesEnabled());
  ASSERT_NE(button("Login"), nullptr);
  EXPECT_EQ(widgetBelow<Wt::WLineEdit>(widget_)->text(), "ann");
  // Disconnected: a second connect of the same widget is accepted again.
  EXPECT_TRUE(chat_.connect(widget_, {}));
  // Takes back the connection made just above, and its true result confirms that the widget had
  // been registered.
  EXPECT_TRUE(chat_.disconnect(widget_));
}

TEST_F(SimpleChatWidgetTest, EveryLineScrollsTheMessageListOfTheCurrentChatView)
{
  // Carl must be known before the visitor logs in, because messages of a sender without a filter
  // entry are not shown and would add no line.
  ASSERT_TRUE(chat_.login("carl"));
  // Every login makes the chat view anew, with a message list of its own.
  for (const char* name : {"ann", "bob"}) {
    SCOPED_TRACE(name);
    login(name);
    fromElsewhere([this] { chat_.sendMessage("carl", "hello"); });
    ASSERT_FALSE(env_.pushes().empty());
    const boost::json::value push = boost::json::parse(env_.pushes().back());
    std::vector<std::string> scripts;
    for (const auto& script : push.at("js").as_array())
      scripts.emplace_back(script.as_string());
    const std::string list = messageList()->jsRef();
    // The script has to name the list by its current reference, so in the second round one still
    // bound to the first view's list would not match.
    EXPECT_THAT(scripts, Contains(list + ".scrollTop += " + list + ".scrollHeight;"));
    env_.click(button("Logout"));
  }
}
