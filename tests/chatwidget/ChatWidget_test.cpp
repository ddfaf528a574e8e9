/*
 * Tests the embeddable chat application as a host page meets it: a session starts with a div
 * parameter, its boot script is rendered, and the JSON object inside that script is checked.
 * ChatScript does this in its constructor, so a test begins with a parsed boot object and sends
 * further events through the same environment. Bar clicks go in as raw browser events and host
 * page logins as emitted signals; their effect is read from the answer or from the chat server the
 * helper owns.
 */
#include "ChatWidget.h"

#include "ChatTestHost.h"
#include "SimpleChatServer.h"

#include <Wt/Test/WTestEnvironment.h>

#include <boost/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// One embeddable chat session: the script a host page loads, and the session behind it.
class ChatScript {
public:
  explicit ChatScript(const std::optional<std::string>& div, const std::string& userAgent = "")
  {
    // An absent div stays unset instead of being sent empty, so both situations can be tested.
    if (div)
      env_.setParameter("div", *div);
    if (!userAgent.empty())
      env_.setUserAgent(userAgent);
    app_ = std::make_unique<ChatWidget>(env_, chat_);
    const std::string script = env_.renderPage();
    const std::string start = "var boot=";
    // The JSON object lies between this assignment and the start of function go; whatever is cut
    // out there must parse on its own.
    const auto from = script.find(start) + start.size();
    boot_ =
        boost::json::parse(script.substr(from, script.find(";\nfunction go()") - from)).as_object();
  }

  ~ChatScript() { app_.reset(); }

  SimpleChatServer& chat() { return chat_; }
  ChatWidget& app() { return *app_; }
  Wt::Test::WTestEnvironment& env() { return env_; }
  const boost::json::object& boot() const { return boot_; }

  std::string jsClass() const { return std::string(boot_.at("jsClass").as_string()); }
  std::string boundId() const
  {
    return std::string(boot_.at("bind").as_array().at(0).as_object().at("id").as_string());
  }
  std::string boundHtml() const
  {
    return std::string(boot_.at("bind").as_array().at(0).as_object().at("html").as_string());
  }
  std::vector<std::string> scripts() const
  {
    std::vector<std::string> result;
    for (const auto& js : boot_.at("update").as_object().at("js").as_array())
      result.emplace_back(js.as_string());
    return result;
  }

  // A click on the title bar as the browser reports it.
  int clickBar()
  {
    // The bar's id is not known in advance, so it is taken from the rendered HTML as capture group
    // 1.
    std::smatch match;
    const std::string html = boundHtml();
    if (!std::regex_search(html, match, std::regex("<div id=\"([^\"]+)\" class=\"chat-bar\"")))
      throw std::runtime_error("no title bar in " + html);
    return env_.sendEvent(R"({"type":"signal","target":")" + match[1].str() +
                          R"(","name":"click"})");
  }

  // The host page's `chat.emit(chat, 'login', name)`.
  void hostLogin(const std::string& name)
  {
    // The serializer escapes quotes and backslashes in the name, so it can hold such characters.
    env_.emitSignal(app_.get(), "login",
                    boost::json::serialize(boost::json::array{boost::json::string(name)}));
  }

private:
  // Members are built in this order: the server comes before the environment and the chat server,
  // and the application is made last from those two.
  Wt::WServer& webServer_ = chatTestWebServer();
  Wt::Test::WTestEnvironment env_{Wt::EntryPointType::WidgetSet};
  SimpleChatServer chat_{webServer_};
  std::unique_ptr<ChatWidget> app_;
  boost::json::object boot_;
};

} // namespace

TEST(ChatWidgetTest, TheDivParameterNamesTheBrowserObjectAndTheBox)
{
  struct Case {
    std::optional<std::string> div;
    const char* name;
  };
  // The fallback div is expected for a missing or empty value, a leading digit, characters other
  // than ASCII letters, digits and underscores, and the JavaScript reserved words.
  const Case cases[] = {
      {std::nullopt, "div"}, {"chat", "chat"},    {"_my_chat2", "_my_chat2"},
      {"my$chat", "div"},    {"", "div"},         {"2chat", "div"},
      {"my-chat", "div"},    {"chat box", "div"}, {"x');alert(1);//", "div"},
      {"a.b", "div"},        {"if", "div"},       {"this", "div"},
      {"ชื่อ", "div"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.div ? "div=" + *c.div : "no div");
    ChatScript script(c.div);
    const std::string k = c.name;

    EXPECT_EQ(script.app().javaScriptClass(), k);
    EXPECT_EQ(script.jsClass(), k);
    EXPECT_EQ(script.boundId(), k);
    EXPECT_THAT(script.boundHtml(),
                HasSubstr("<div id=\"" + k + "\" class=\"chat-widget chat-minimized\""));
    const std::vector<std::string> scripts = script.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_THAT(scripts[0], HasSubstr("'keydown'")) << "Enter and Space press the bar";
    // Both classes are toggled in one call, so the box changes from one to the other and never
    // carries both.
    EXPECT_THAT(scripts[1], HasSubstr("{var s = $('#" + k +
                                      "');s.toggleClass('chat-maximized chat-minimized');"));
    // For the name chat, the script emits login with chatUser if the page has set that variable,
    // then moves the box to the end of the body.
    EXPECT_EQ(scripts[2], "if (window." + k + "User) " + k + ".emit(" + k + ", 'login', " + k +
                              "User);document.body.appendChild(document.getElementById('" + k +
                              "'));");
  }
}

TEST(ChatWidgetTest, TheStyleSheetsAndTheBundleAreTheChatsOwn)
{
  ChatScript script("chat");
  const auto& sheets = script.boot().at("update").as_object().at("sheets").as_array();
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].as_object().at("url"), "http://localhost/chatwidget.css");
  EXPECT_EQ(sheets[0].as_object().at("media"), "all");
  EXPECT_EQ(sheets[1].as_object().at("url"), "http://localhost/chatwidget_ie6.css");
  EXPECT_EQ(sheets[1].as_object().at("media"), "lt IE 7");
  EXPECT_EQ(script.app().cssTheme(), "");

  // The first click brings in the chat view. Double question marks are how Wt shows a text key
  // that it cannot resolve.
  ASSERT_EQ(script.clickBar(), 200);
  EXPECT_THAT(script.env().lastAnswer(), HasSubstr("name-edit"));
  EXPECT_THAT(script.env().lastAnswer(), Not(HasSubstr("??")));
}

TEST(ChatWidgetTest, TheLoginSignalGivesTheNameTheBoxJoinsWith)
{
  ChatScript script("chat");
  script.hostLogin("ann");
  // An empty name does not clear the earlier one: the click below still joins as ann.
  script.hostLogin("");
  EXPECT_THAT(namesOf(script.chat().userNames()), ElementsAre()) << "not online before a click";

  ASSERT_EQ(script.clickBar(), 200);
  EXPECT_THAT(namesOf(script.chat().userNames()), ElementsAre("ann"));

  // Once the box is online the signal renames at once, and the special characters must come
  // through the JSON unchanged.
  script.hostLogin("O'Brien \"the\" \\ ผู้ใช้");
  EXPECT_THAT(namesOf(script.chat().userNames()), ElementsAre("O'Brien \"the\" \\ ผู้ใช้"));
}

TEST(ChatWidgetTest, InternetExplorerPinsTheBoxWithAPositionScheme)
{
  struct Case {
    const char* userAgent;
    const char* style; // expected in the box's element, or null for none
  };
  const Case cases[] = {
      {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "position:absolute"},
      {"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)", "position:fixed"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
       "Safari/537.36",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userAgent);
    ChatScript script("chat", c.userAgent);
    const std::string html = script.boundHtml();
    // Only the box's own opening tag is examined, as elements inside it may carry positions of
    // their own.
    const std::string box = html.substr(0, html.find('>'));
    if (c.style)
      EXPECT_THAT(box, HasSubstr(c.style));
    else
      EXPECT_THAT(box, Not(HasSubstr("position")));
  }
}
