/*
 * Serves a small widget set from a loopback site and plays the part of the browser on a foreign
 * page. A GET of the script yields a boot object, whose session and app ids are then used to post
 * signal events back to the runtime's event address. The tests read the raw script and answers, so
 * no JavaScript is run.
 */
#include "LoopbackSite.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WJavaScript.h>
#include <Wt/WServer.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

namespace {

using protocol::LoopbackSite;

// A widget set like the chat box: bound into the host page's element named by "div", with a
// browser object of the same name whose emit reaches a JSignal.
class BoxApp : public Wt::WApplication {
public:
  // The signal is registered under the name "hello", which is the name the posted event must
  // carry. The "div" parameter picks both the element to bind and the JavaScript class, with "div"
  // itself as the fallback when the parameter is absent.
  explicit BoxApp(const Wt::WEnvironment& env) : Wt::WApplication(env), hello_(this, "hello")
  {
    const std::string* div = env.getParameter("div");
    const std::string name = div ? *div : "div";
    setJavaScriptClass(name);
    useStyleSheet("box.css", "all");
    auto box = std::make_unique<Wt::WContainerWidget>();
    // A plain pointer is enough here: the container owns the text, and ownership of the container
    // moves on in bindWidget. The signal handler uses the pointer later to change the text.
    text_ = box->addNew<Wt::WText>("waiting");
    bindWidget(std::move(box), name);
    hello_.connect([this](const Wt::WString& who, int times) {
      text_->setText("hello " + who.toUTF8() + " x" + std::to_string(times));
    });
    // Runs after setJavaScriptClass, so the statement is built with the chosen name, as in
    // "chat.started = true;".
    doJavaScript(javaScriptClass() + ".started = true;");
  }

private:
  Wt::JSignal<Wt::WString, int> hello_;
  Wt::WText* text_;
};

void addBox(Wt::WServer& server)
{
  server.addEntryPoint(Wt::EntryPointType::WidgetSet,
                       [](const Wt::WEnvironment& env) { return std::make_unique<BoxApp>(env); },
                       "/box.js");
}

TEST(WidgetSet, ScriptBindsWidgetsAndEmitsReachJSignalsAcrossOrigins)
{
  LoopbackSite site("", addBox);
  const auto script = site.get("/box.js?div=chat");
  ASSERT_EQ(script.status, 200);
  EXPECT_NE(script.header("content-type").find("javascript"), std::string::npos);
  const std::string& js = script.body;
  // The script loads the runtime when the page has none, and hands the session to it.
  EXPECT_NE(js.find("window.Wt&&window.Wt.boot"), std::string::npos);
  // Adding 9 skips "var boot=" itself. The object ends at the first semicolon followed by a real
  // line break; JSON strings hold line breaks only in escaped form, so a semicolon inside a value
  // cannot cut it short.
  const auto at = js.find("var boot=") + 9;
  const auto boot = boost::json::parse(js.substr(at, js.find(";\n", at) - at)).as_object();
  const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
  EXPECT_EQ(boot.at("event").as_string(), origin + "/wt-runtime/event") << "absolute: the host page is elsewhere";
  EXPECT_EQ(boot.at("jsClass").as_string(), "chat");
  const auto& bound = boot.at("bind").as_array().at(0).as_object();
  EXPECT_EQ(bound.at("id").as_string(), "chat");
  EXPECT_NE(std::string(bound.at("html").as_string()).find("waiting"), std::string::npos);
  const std::string update = boost::json::serialize(boot.at("update"));
  EXPECT_NE(update.find(origin + "/box.css"), std::string::npos) << update;
  EXPECT_NE(update.find("chat.started = true;"), std::string::npos) << update;

  const std::string session(boot.at("session").as_string());
  const std::string app(boot.at("app").as_string());
  const std::string host = "http://partner.example";
  // The quotes inside the first argument check escaping both ways: they arrive as JSON escapes,
  // become plain quotes in the handler, and must be escaped again in the answer.
  const std::string emit = R"({"session":")" + session + R"(","type":"jsignal","target":")" + app +
                           R"(","name":"hello","args":["ann \"quoted\"",3]})";
  const auto answer = site.post("/wt-runtime/event", emit, host);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find(R"(hello ann \"quoted\" x3)"), std::string::npos) << answer.body;
  EXPECT_EQ(answer.header("access-control-allow-origin"), host);

  // The arguments are swapped, a number for the string and a string for the int. Session, target
  // and host stay the same as in the accepted event, so only the types can cause the refusal.
  const auto wrongTypes = site.post("/wt-runtime/event",
      R"({"session":")" + session + R"(","type":"jsignal","target":")" + app + R"(","name":"hello","args":[3,"ann"]})", host);
  EXPECT_EQ(wrongTypes.status, 400) << wrongTypes.body;

  // The event accepted earlier is repeated unchanged from another host. This has to come after the
  // first post, which is the one that ties the session to its page.
  const auto otherHost = site.post("/wt-runtime/event", emit, "http://elsewhere.example");
  EXPECT_EQ(otherHost.status, 403) << "the session belongs to the page that first used it";
}

TEST(WidgetSet, WithoutTheParameterTheObjectIsCalledDiv)
{
  LoopbackSite site("", addBox);
  const auto script = site.get("/box.js");
  ASSERT_EQ(script.status, 200);
  EXPECT_NE(script.body.find(R"("jsClass":"div")"), std::string::npos);
  EXPECT_NE(script.body.find(R"("id":"div")"), std::string::npos);
}

} // namespace
