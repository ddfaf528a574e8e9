#include "SimpleChatWidget.h"

#include "ChatTestHost.h"

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WLocale.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

// A chat that allows messages of five characters, two at once and then (as far as a test
// can tell) no more.
const ChatLimits kTightLimits{5, 0.001, 2};

// One visitor's session with a chat widget logged in as ann, in `locale`.
class Visitor {
public:
  Visitor(SimpleChatServer& chat, const std::string& locale)
  {
    env_.setLocale(Wt::WLocale(locale));
    app_ = std::make_unique<Wt::WApplication>(env_);
    app_->messageResourceBundle().use(Wt::WApplication::appRoot() + "simplechat");
    widget_ = app_->root()->addNew<SimpleChatWidget>(chat);
    env_.renderPage();
    env_.setValue(widgetBelow<Wt::WLineEdit>(widget_), "ann");
    for (auto* button : widgetsBelow<Wt::WPushButton>(widget_))
      if (button->text() == "Login")
        env_.click(button);
  }

  void send(const std::string& text)
  {
    env_.setValue(widgetBelow<Wt::WTextArea>(widget_), text);
    env_.fire(widgetBelow<Wt::WTextArea>(widget_), "enter");
  }

  // The texts of the message list after the join line.
  std::vector<std::string> lines()
  {
    std::vector<std::string> result;
    for (auto* text :
         widgetsBelow<Wt::WText>(widgetBelow<Wt::WContainerWidget>(widget_, "chat-msgs")))
      if (text->hasStyleClass("chat-msg"))
        result.push_back(text->text().toUTF8());
    return result;
  }

  Wt::WText* refusal() { return widgetBelow<Wt::WText>(widget_, "chat-refused"); }

  std::string lastScripts() { return env_.scripts().empty() ? "" : env_.scripts().back(); }

  Wt::Test::WTestEnvironment env_;
  std::unique_ptr<Wt::WApplication> app_;
  SimpleChatWidget* widget_ = nullptr;
};

const std::string kSelf = "<span class='chat-self'>ann:</span>";

} // namespace

TEST(MessageLimits, PastTheLimitsNothingIsSentAndTheSenderIsToldWhyInTheirLanguage)
{
  struct Case {
    const char* locale;
    const char* tooLong; // how the reason starts, and a word it holds
    const char* tooFast;
  };
  const Case cases[] = {
      {"en", "Not sent: a message may have at most 5 characters, and this one has 6.",
       "Not sent: you are sending messages too quickly."},
      {"th", "ยังไม่ได้ส่ง: ข้อความยาวได้ไม่เกิน 5 ตัวอักษร แต่ข้อความนี้มี 6 ตัวอักษร",
       "ยังไม่ได้ส่ง: คุณส่งข้อความถี่เกินไป"},
  };
  Wt::WServer& webServer = chatTestWebServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    SimpleChatServer chat(webServer, kTightLimits);
    Visitor ann(chat, c.locale);
    std::vector<std::string> broadcast;
    SimpleChatServer::Client probe;
    chat.connect(&probe, [&](const ChatEvent& event) {
      if (event.type() == ChatEvent::Message)
        broadcast.push_back(event.message().toUTF8());
    });

    // Too long: refused, and it takes none of the two messages allowed at once.
    ann.send("123456");
    EXPECT_THAT(broadcast, IsEmpty());
    ASSERT_NE(ann.refusal(), nullptr);
    EXPECT_THAT(ann.refusal()->text().toUTF8(), StartsWith(c.tooLong));
    EXPECT_EQ(ann.refusal()->attributeValue("role"), "alert");
    EXPECT_THAT(ann.lastScripts(), HasSubstr(".value = '123456'")) << "the text comes back";

    // Characters count, not bytes: five Thai letters and digits (eleven bytes) go. A message
    // that goes takes the reason away.
    ann.send("ไทย12");
    ann.send("12345");
    EXPECT_THAT(broadcast, ElementsAre("ไทย12", "12345"));
    EXPECT_EQ(ann.refusal(), nullptr);

    // The third at once is too fast; its reason replaces any earlier one.
    ann.send("again");
    ann.send("again");
    EXPECT_THAT(broadcast, ElementsAre("ไทย12", "12345"));
    ASSERT_NE(ann.refusal(), nullptr);
    EXPECT_THAT(ann.refusal()->text().toUTF8(), StartsWith(c.tooFast));
    EXPECT_THAT(ann.lines(),
                ElementsAre(kSelf + "ไทย12", kSelf + "12345", ann.refusal()->text().toUTF8()));
    chat.disconnect(&probe);
  }
}

TEST(MessageLimits, EverySessionHasItsOwnShare)
{
  Wt::WServer& webServer = chatTestWebServer();
  SimpleChatServer chat(webServer, kTightLimits);
  std::vector<std::string> sent;
  for (int visitor = 0; visitor < 2; ++visitor) {
    Visitor v(chat, "en");
    for (int i = 0; i < 3; ++i)
      v.send("m" + std::to_string(visitor) + std::to_string(i));
    for (const std::string& line : v.lines())
      sent.push_back(line);
  }
  EXPECT_THAT(sent, ElementsAre(kSelf + "m00", kSelf + "m01", testing::StartsWith("Not sent"),
                                kSelf + "m10", kSelf + "m11", testing::StartsWith("Not sent")));
}
