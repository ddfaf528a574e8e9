// How long sessions live: a first page's session is provisional until its page confirms it, a
// page that goes away ends its session, and refusals are pages with a Retry-After.

#include "LoopbackSite.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WServer.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using protocol::LoopbackSite;

class HelloApp : public Wt::WApplication {
public:
  explicit HelloApp(const Wt::WEnvironment& env) : Wt::WApplication(env)
  {
    root()->addNew<Wt::WText>("hello");
  }
};

// Registers the same application twice, as a page and as an embeddable script, so that a test can
// compare how the two are refused.
void addHello(Wt::WServer& server)
{
  server.addEntryPoint(Wt::EntryPointType::Application,
                       [](const Wt::WEnvironment& env) { return std::make_unique<HelloApp>(env); });
  server.addEntryPoint(
      Wt::EntryPointType::WidgetSet,
      [](const Wt::WEnvironment& env) { return std::make_unique<HelloApp>(env); }, "/embed.js");
}

// Uses EXPECT because ASSERT works only in functions returning void. A page without a boot
// configuration then makes the parsing throw, which ends the test.
std::string sessionOf(const protocol::Answer& page)
{
  EXPECT_EQ(page.status, 200) << page.body;
  return std::string(protocol::bootOf(page.body).at("session").as_string());
}

std::string eventOf(const std::string& session, const std::string& type)
{
  return R"({"session":")" + session + R"(","type":")" + type + R"("})";
}

/// Whether the server still holds `session`; asking does not count as the page's activity.
bool alive(LoopbackSite& site, const std::string& session)
{
  // The first callback runs in the session, the second when there is none. Both write to this
  // local variable, so the function may not return before one of them has answered.
  std::atomic<int> answer{0};
  site.server().post(
      session, [&] { answer = 1; }, [&] { answer = 2; });
  while (answer == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return answer == 1;
}

/// Waits (up to a generous bound) until `session` is gone; true when it went.
bool waitUntilGone(LoopbackSite& site, const std::string& session)
{
  // 300 rounds with pauses of 50 ms make about 15 seconds, plus the time the questions take.
  for (int i = 0; i < 300; ++i) {
    if (!alive(site, session))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(SessionLife, AFirstPageIsDroppedUnlessItsPageConfirmsIt)
{
  LoopbackSite site("<provisional-timeout>1</provisional-timeout>", addHello);
  // Two sessions of nearly the same age, of which one sends a ping: what happens to them later
  // differs only because of that ping.
  const std::string unconfirmed = sessionOf(site.get("/"));
  const std::string confirmed = sessionOf(site.get("/"));
  ASSERT_EQ(site.post("/wt-runtime/event", eventOf(confirmed, "ping")).status, 200);

  // Waiting for the unconfirmed session first means that its time-out has passed when the
  // confirmed one is checked.
  ASSERT_TRUE(waitUntilGone(site, unconfirmed));
  EXPECT_TRUE(alive(site, confirmed)) << "a confirmed session lives by the session time-out";
  const auto late = site.post("/wt-runtime/event", eventOf(unconfirmed, "ping"));
  EXPECT_EQ(late.status, 404);
  EXPECT_NE(late.body.find("\"reload\":true"), std::string::npos) << "the page reloads cleanly";
}

TEST(SessionLife, APageWithoutSocketEndsAfterTheGrace)
{
  LoopbackSite site("<disconnect-grace>1</disconnect-grace>", addHello);
  const std::string session = sessionOf(site.get("/"));
  // The ping confirms the session, so it is the disconnect grace that ends it and not the
  // provisional time-out. No PushSocket is opened on purpose.
  ASSERT_EQ(site.post("/wt-runtime/event", eventOf(session, "ping")).status, 200);
  EXPECT_TRUE(waitUntilGone(site, session));
}

TEST(SessionLife, ALeavingPageEndsItsSession)
{
  LoopbackSite site("", addHello);
  const std::string session = sessionOf(site.get("/"));
  ASSERT_EQ(site.post("/wt-runtime/event", eventOf(session, "ping")).status, 200);
  // Shows that the session was there just before, so its end below is the work of "leave".
  ASSERT_TRUE(alive(site, session));
  EXPECT_EQ(site.post("/wt-runtime/event", eventOf(session, "leave")).status, 200);
  EXPECT_TRUE(waitUntilGone(site, session));
  EXPECT_EQ(site.post("/wt-runtime/event", eventOf(session, "ping")).status, 404);
}

TEST(SessionLife, AFloodOfFirstPagesDropsOnlyUnconfirmedSessions)
{
  LoopbackSite site("<max-provisional-sessions>2</max-provisional-sessions>", addHello);
  const std::string open = sessionOf(site.get("/"));
  ASSERT_EQ(site.post("/wt-runtime/event", eventOf(open, "ping")).status, 200);
  // The pinged session takes no provisional place. With room for two, the third page of the flood
  // pushes out flood[0], the fourth flood[1] and the fifth flood[2], which leaves flood[3] and
  // flood[4].
  std::vector<std::string> flood;
  for (int i = 0; i < 5; ++i)
    flood.push_back(sessionOf(site.get("/")));

  EXPECT_TRUE(alive(site, open));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(waitUntilGone(site, flood[i])) << "the oldest unconfirmed go first: " << i;
  EXPECT_TRUE(alive(site, flood[3]));
  EXPECT_TRUE(alive(site, flood[4]));
}

TEST(SessionLife, RefusalsArePagesInTheVisitorsLanguageWithRetryAfter)
{
  LoopbackSite site("<max-new-sessions-per-minute>1</max-new-sessions-per-minute>", addHello);
  // Uses up the allowance of one new session per minute, so the requests below are over the limit.
  ASSERT_EQ(site.get("/").status, 200);
  struct Case {
    const char* name;
    std::string path;
    LoopbackSite::Headers headers;
    const char* lang;
    const char* says;
  };
  const Case cases[] = {
      {"English by default", "/", {}, "en", "Many pages were opened from your network"},
      {"Thai by the path", "/th/blog/", {}, "th", "มีการเปิดหน้าเว็บจากเครือข่ายของคุณ"},
      {"Thai by the browser",
       "/",
       {{"Accept-Language", "th-TH,th;q=0.9,en;q=0.5"}},
       "th",
       "โปรดรอสักครู่"},
      {"unknown language", "/", {{"Accept-Language", "xx"}}, "en", "Please wait a moment"},
  };
  for (const auto& c : cases) {
    const auto answer = site.get(c.path, "", c.headers);
    EXPECT_EQ(answer.status, 429) << c.name;
    EXPECT_NE(answer.header("content-type").find("text/html"), std::string::npos) << c.name;
    // std::stoi throws on an empty string; reading a missing header as 0 makes the check fail with
    // the case's name instead.
    EXPECT_GE(std::stoi(answer.header("retry-after").empty() ? "0" : answer.header("retry-after")),
              1)
        << c.name;
    EXPECT_NE(answer.body.find(std::string("<html lang=\"") + c.lang + "\""), std::string::npos)
        << c.name;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.name << ": " << answer.body;
  }

  // This request is over the same limit, yet it is answered with 200 and a script that logs a
  // warning. rfind with position 0 tests that the body starts with that call.
  const auto script = site.get("/embed.js");
  EXPECT_EQ(script.status, 200) << "browsers run no script from a refusal status";
  EXPECT_NE(script.header("content-type").find("javascript"), std::string::npos);
  EXPECT_EQ(script.body.rfind("console.warn(", 0), 0u) << script.body;
  EXPECT_FALSE(script.header("retry-after").empty());
}

TEST(SessionLife, AFullServerRefusesFirstPagesButKeepsItsOpenOnes)
{
  LoopbackSite site("<max-sessions>1</max-sessions>", addHello);
  const std::string open = sessionOf(site.get("/"));
  sessionOf(site.get("/")); // admitted: unconfirmed sessions do not count against the cap
  // The order matters: both pages are admitted while neither is confirmed. This ping then makes
  // the first session fill the cap of one, and the next new page gets 503.
  ASSERT_EQ(site.post("/wt-runtime/event", eventOf(open, "ping")).status, 200);

  const auto refused = site.get("/");
  EXPECT_EQ(refused.status, 503);
  EXPECT_FALSE(refused.header("retry-after").empty());
  EXPECT_NE(refused.body.find("The site is very busy"), std::string::npos) << refused.body;
  // The full server still serves events of the session it already holds.
  EXPECT_EQ(site.post("/wt-runtime/event", eventOf(open, "ping")).status, 200);
}

} // namespace
