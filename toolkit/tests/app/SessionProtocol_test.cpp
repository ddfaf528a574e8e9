/*
 * Plays the browser's part against a running server and checks the answers as they go over the
 * wire. Most tests open a page, take the session id and widget ids from its HTML, and post click
 * events with them; a PushSocket receives what the server sends unasked. CounterApp supplies the
 * widgets and handlers behind most of these requests, HeadApp those for status, meta headers and
 * language. Updates are numbered with "n" and acknowledged with "ack", so consecutive events of
 * one session have to carry the last number seen.
 */
#include "LoopbackSite.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WServer.h>
#include <Wt/WText.h>

#include "Decoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

using protocol::LoopbackSite;

class CounterApp : public Wt::WApplication {
public:
  explicit CounterApp(const Wt::WEnvironment& env) : Wt::WApplication(env)
  {
    setTitle("Counter");
    text_ = root()->addNew<Wt::WText>("none yet");
    edit_ = root()->addNew<Wt::WLineEdit>();
    auto* add = root()->addNew<Wt::WPushButton>("Add");
    // Shows the count together with the line edit's text, so one answer tells whether the handler
    // ran, how often, and whether the value sent with the click was applied before it.
    add->clicked().connect([this] {
      ++count_;
      text_->setText("count " + std::to_string(count_) + " " + edit_->text().toUTF8());
      setCookie("visited", "yes", 0);
    });
    auto* rotate = root()->addNew<Wt::WPushButton>("Rotate");
    rotate->clicked().connect([this] { changeSessionId(); });
    auto* tell = root()->addNew<Wt::WPushButton>("Tell");
    // The line edit holds the id of the session to tell. The posted functions run in that other
    // session, so they fetch its application through instance(); "this" would be the application
    // of the teller.
    tell->clicked().connect([this] {
      Wt::WServer::instance()->post(edit_->text().toUTF8(), [] {
        auto* app = static_cast<CounterApp*>(Wt::WApplication::instance());
        app->text_->setText("told by another session:");
        app->triggerUpdate();
      });
      // Each task appends its number to what is already there. Only if all ran in order does the
      // text end as "told by another session: 1 2 3" and so on up to 20.
      for (int k = 1; k <= kToldCount; ++k)
        Wt::WServer::instance()->post(edit_->text().toUTF8(), [k] {
          auto* app = static_cast<CounterApp*>(Wt::WApplication::instance());
          app->text_->setText(app->text_->text().toUTF8() + " " + std::to_string(k));
          app->triggerUpdate();
        });
    });
    // Lets triggerUpdate() push changes that no event of this page asked for.
    enableUpdates(true);
    // The last step of the constructor, matched by the destructor, so only fully built
    // applications are counted.
    ++alive;
  }
  ~CounterApp() override { --alive; }

  // Shared by all tests of the process and changed from server threads, hence static and atomic.
  static inline std::atomic<int> alive{0};
  /// How many numbered tasks "Tell" posts after its first one.
  static constexpr int kToldCount = 20;

private:
  Wt::WText* text_;
  Wt::WLineEdit* edit_;
  int count_ = 0;
};

void addCounter(Wt::WServer& server)
{
  server.addEntryPoint(Wt::EntryPointType::Application, [](const Wt::WEnvironment& env) {
    return std::make_unique<CounterApp>(env);
  });
}

// What a test needs from a first page to act as its browser: the session id and the ids of the
// three buttons and the line edit.
struct Page {
  std::string html;
  std::string session;
  std::string add, rotate, tell, edit;
};

Page open(LoopbackSite& site, const std::string& path = "/")
{
  const auto answer = site.get(path);
  EXPECT_EQ(answer.status, 200);
  Page page;
  page.html = answer.body;
  page.session = std::string(protocol::bootOf(answer.body).at("session").as_string());
  // The buttons are found by their label and end tag. The line edit has no label to search for, so
  // it is found by the first data-wt-f attribute in the page.
  page.add = protocol::idOfElementWith(answer.body, ">Add</button>");
  page.rotate = protocol::idOfElementWith(answer.body, ">Rotate</button>");
  page.tell = protocol::idOfElementWith(answer.body, ">Tell</button>");
  page.edit = protocol::idOfElementWith(answer.body, "data-wt-f=");
  return page;
}

// Builds the body of a click event; values must already be a JSON object, such as {"id":"text"}.
// The result starts with a brace, so callers add a member with insert(1, ...): inserting "ack":1,
// gives {"ack":1,"session":...
std::string click(const std::string& session, const std::string& target,
                  const std::string& values = "{}")
{
  return R"({"session":")" + session + R"(","type":"signal","name":"click","target":")" + target +
         R"(","values":)" + values + "}";
}

TEST(SessionProtocol, FirstPageReadsWithoutScriptsAndKeepsTheIdOutOfUrls)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site, "/some/deep/path");
  EXPECT_NE(page.html.find("<title>Counter</title>"), std::string::npos);
  EXPECT_NE(page.html.find("none yet"), std::string::npos) << "the tree is in the page";
  EXPECT_NE(page.html.find("/wt-runtime/"), std::string::npos);
  EXPECT_EQ(page.session.size(), 32u) << "128 random bits";
  // The bare id does appear in the page, in its boot configuration. The search therefore includes
  // the ? or / that would put it in a URL.
  EXPECT_EQ(page.html.find("?" + page.session), std::string::npos);
  EXPECT_EQ(page.html.find("/" + page.session), std::string::npos);
  EXPECT_NE(open(site).session, page.session);

  const auto boot = protocol::bootOf(page.html);
  EXPECT_EQ(boot.at("path").as_string(), "/some/deep/path");
  const std::string runtime(boot.at("event").as_string());
  // 10 is the length of "runtime.js", so this is the position just after the name. The backward
  // search from there finds where the path begins, and the substring between is the whole address
  // to fetch.
  const auto runtimeEnd = page.html.find("runtime.js") + 10;
  const auto runtimeStart = page.html.rfind("/wt-runtime/", runtimeEnd);
  const auto script = site.get(page.html.substr(runtimeStart, runtimeEnd - runtimeStart));
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.body.find("loadScript"), std::string::npos);
}

TEST(SessionProtocol, TheRuntimeComesInTheEncodingAskedForWithTheSameBytes)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site);
  const auto runtimeEnd = page.html.find("runtime.js") + 10;
  const auto runtimeStart = page.html.rfind("/wt-runtime/", runtimeEnd);
  const std::string target = page.html.substr(runtimeStart, runtimeEnd - runtimeStart);
  // Fetched without Accept-Encoding, this is the reference that the decoded answers below must
  // equal byte for byte.
  const auto plain = site.get(target);
  ASSERT_EQ(plain.status, 200);
  ASSERT_NE(plain.body.find("loadScript"), std::string::npos);

  // Brotli is chosen when both encodings are offered, and q=0 forbids it, which leaves gzip in the
  // last case.
  const struct {
    const char* acceptEncoding;
    const char* contentEncoding;
  } cases[] = {{"", ""}, {"gzip", "gzip"}, {"gzip, deflate, br", "br"}, {"br;q=0, gzip", "gzip"}};
  // Four cases asked twice insert eight tags, but only three forms exist: unencoded, gzip and br.
  // A set of three therefore shows that a tag is stable within a form and differs between forms.
  std::set<std::string> etags;
  for (const auto& c : cases) {
    const LoopbackSite::Headers asked =
        *c.acceptEncoding ? LoopbackSite::Headers{{"Accept-Encoding", c.acceptEncoding}}
                          : LoopbackSite::Headers{};
    // Asked twice: what is kept must be what was sent the first time.
    for (int i = 0; i < 2; ++i) {
      const auto answer = site.get(target, "", asked);
      ASSERT_EQ(answer.status, 200) << c.acceptEncoding;
      EXPECT_EQ(answer.header("content-encoding"), c.contentEncoding) << c.acceptEncoding;
      EXPECT_EQ(answer.header("vary"), "Accept-Encoding") << c.acceptEncoding;
      EXPECT_EQ(answer.header("cache-control"), "public, max-age=31536000, immutable");
      EXPECT_EQ(Wt::test::decoded(answer.body, answer.header("content-encoding")), plain.body)
          << c.acceptEncoding;
      if (*c.contentEncoding) {
        EXPECT_LT(answer.body.size(), plain.body.size() / 2) << c.acceptEncoding;
      }
      etags.insert(answer.header("etag"));
    }

    auto conditional = asked;
    // The tag comes from an answer to the same Accept-Encoding that the conditional request
    // carries; the tag of another form would not match.
    conditional.emplace_back("If-None-Match", site.get(target, "", asked).header("etag"));
    const auto again = site.get(target, "", conditional);
    EXPECT_EQ(again.status, 304) << c.acceptEncoding;
    EXPECT_TRUE(again.body.empty()) << c.acceptEncoding;
  }
  // One tag per encoding, so that a cache never takes one form for another.
  EXPECT_EQ(etags.size(), 3u);
  // A missing tag would be inserted as "" and could pass as one of the three, so it is ruled out
  // separately.
  EXPECT_EQ(etags.count(""), 0u);

  const auto otherTag = site.get(target, "", {{"If-None-Match", "\"something-else\""}});
  EXPECT_EQ(otherTag.status, 200);
  EXPECT_EQ(otherTag.body, plain.body);
}

// A page that answers 404 where nothing lives, describes itself, and can switch to Thai.
class HeadApp : public Wt::WApplication {
public:
  explicit HeadApp(const Wt::WEnvironment& env) : Wt::WApplication(env)
  {
    setTitle("Head");
    // The description is set twice on purpose: only the second may reach the page, with its quotes
    // and angle brackets escaped.
    addMetaHeader("description", "first");
    addMetaHeader("description", "A page \"about\" <things>");
    // 99 and 600 lie just outside the accepted range. The status 200 of "/" in the test shows that
    // the refused values leave no trace.
    EXPECT_THROW(setPageStatus(99), std::invalid_argument);
    EXPECT_THROW(setPageStatus(600), std::invalid_argument);
    // Set while the application is being built, in time for the answer that carries the first
    // page.
    if (internalPath() != "/")
      setPageStatus(404);
    root()->addNew<Wt::WPushButton>("Thai")->clicked().connect(
        [this] { setLocale(Wt::WLocale("th")); });
  }
};

TEST(SessionProtocol, TheApplicationSetsThePageStatusMetaHeadersAndLanguage)
{
  LoopbackSite site("", [](Wt::WServer& server) {
    server.addEntryPoint(Wt::EntryPointType::Application, [](const Wt::WEnvironment& env) {
      return std::make_unique<HeadApp>(env);
    });
  });
  EXPECT_EQ(site.get("/").status, 200);
  const auto missing = site.get("/no/such/page");
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("<html lang=\"en\">"), std::string::npos) << missing.body;
  EXPECT_NE(
      missing.body.find(
          "<meta name=\"description\" content=\"A page &quot;about&quot; &lt;things&gt;\" />"),
      std::string::npos)
      << missing.body;
  EXPECT_EQ(missing.body.find("content=\"first\""), std::string::npos)
      << "a second header of one name replaces the first";

  // A page with status 404 is still a live page: it has a session, and its button answers a click.
  const std::string session(protocol::bootOf(missing.body).at("session").as_string());
  const std::string thai = protocol::idOfElementWith(missing.body, ">Thai</button>");
  const auto answer = site.post("/wt-runtime/event", click(session, thai));
  EXPECT_NE(answer.body.find("\"lang\":\"th\""), std::string::npos) << answer.body;
}

TEST(SessionProtocol, EventRoundTripAppliesValuesAndSetsCookies)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site);
  // The value travels with the click. It returns inside the text as &lt;typed&gt;, so what the
  // visitor typed is not taken as markup.
  const auto answer = site.post(
      "/wt-runtime/event", click(page.session, page.add, "{\"" + page.edit + "\":\"<typed>\"}"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find("count 1 &lt;typed&gt;"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("\"n\":1"), std::string::npos) << answer.body;
  const std::string cookie = answer.header("set-cookie");
  EXPECT_NE(cookie.find("visited=yes"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos) << cookie;

  // "ack":1 tells the server that update 1 arrived, so it can drop that one and answer with the
  // new change alone.
  const auto second =
      site.post("/wt-runtime/event", click(page.session, page.add).insert(1, "\"ack\":1,"));
  EXPECT_NE(second.body.find("count 2"), std::string::npos) << second.body;
  EXPECT_EQ(second.body.find("\"n\":1"), std::string::npos)
      << "acknowledged updates are not sent again";
}

TEST(SessionProtocol, BadEventsAreRefusedAndTheSessionStaysUsable)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site);
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* says;
  };
  // The rows differ from a good event in one respect, so the message tells which check refused it.
  // The oversized row carries 20000 characters against the 16 kB limit that LoopbackSite
  // configures; the nested row is valid JSON apart from its depth.
  const Case cases[] = {
      {"not JSON", "{\"session\":", 400, "not a JSON object"},
      {"no session", R"({"type":"ping"})", 400, "no session id"},
      {"unknown session", R"({"session":"0123456789abcdef0123456789abcdef","type":"ping"})", 404,
       "reload"},
      {"unknown widget", click(page.session, "o999999"), 400, "no widget"},
      {"unknown event type", R"({"session":")" + page.session + R"(","type":"dance"})", 400,
       "unknown event type"},
      {"wrong value type", click(page.session, page.add, "{\"" + page.edit + "\":42}"), 400,
       "must be a string"},
      {"value for a button", click(page.session, page.add, "{\"" + page.add + "\":\"x\"}"), 400,
       "has no value"},
      {"signal the widget lacks",
       R"({"session":")" + page.session + R"(","type":"signal","name":"dblclick","target":")" +
           page.add + "\"}",
       400, "no event"},
      {"oversized",
       click(page.session, page.add, "{\"" + page.edit + "\":\"" + std::string(20000, 'x') + "\"}"),
       413, ""},
      {"nested 100 deep",
       click(page.session, page.add)
           .insert(1, "\"args\":" + std::string(100, '[') + std::string(100, ']') + ","),
       400, "not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto answer = site.post("/wt-runtime/event", c.body);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.name << ": " << answer.body;
  }
  // "count 1" and not more: none of the refused clicks on Add reached its handler.
  const auto good = site.post("/wt-runtime/event", click(page.session, page.add));
  EXPECT_EQ(good.status, 200);
  EXPECT_NE(good.body.find("count 1"), std::string::npos) << good.body;

  // The session and the button are right here, so the foreign Origin header is what causes the
  // 403.
  const auto foreign =
      site.post("/wt-runtime/event", click(page.session, page.add), "http://evil.example");
  EXPECT_EQ(foreign.status, 403) << "an application session accepts only its own origin";
}

// The value of `directive` in a Content-Security-Policy header ("" when absent).
std::string directive(const std::string& policy, const std::string& name)
{
  // The added "; " lets the first directive match like the others and keeps a name from matching
  // inside a longer one.
  const auto at = ("; " + policy).find("; " + name + " ");
  if (at == std::string::npos)
    return "";
  // The two added characters cancel the two of the separator, so "at" is where the name starts in
  // policy. For script-src in "default-src 'self'; script-src 'none'" it is 20, and the value
  // starts at 20 + 10 + 1 = 31. For the last directive no semicolon is found and the rest of the
  // string is taken.
  const auto start = at + name.size() + 1;
  return policy.substr(start, policy.find(';', start) - start);
}

TEST(SessionProtocol, APageRunsOnlyScriptsOfTheSiteAndItsOwnNonce)
{
  LoopbackSite site("", addCounter);
  std::vector<std::string> nonces;
  for (int i = 0; i < 2; ++i) {
    const auto page = site.get("/");
    const std::string policy = page.header("content-security-policy");
    const std::string scripts = directive(policy, "script-src");
    const auto mark = scripts.find("'nonce-");
    ASSERT_NE(mark, std::string::npos) << policy;
    // 7 is the length of 'nonce- with its opening quote; the value runs up to the closing quote.
    const std::string nonce = scripts.substr(mark + 7, scripts.find('\'', mark + 7) - mark - 7);
    EXPECT_GE(nonce.size(), 22u);
    const auto boot = page.body.find("<script nonce=\"" + nonce + "\">");
    ASSERT_NE(boot, std::string::npos);
    EXPECT_NE(page.body.find("Wt.boot(", boot), std::string::npos);
    // The first and the last occurrence are the same place, so the nonce appears once in the page.
    EXPECT_EQ(page.body.find(nonce), page.body.rfind(nonce))
        << "the nonce is only on the boot script";
    nonces.push_back(nonce);
    const struct {
      const char* directive;
      std::string value;
    } expected[] = {
        {"default-src", "'self'"},
        {"script-src", "'self' 'nonce-" + nonce + "' 'wasm-unsafe-eval'"},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
        {"frame-ancestors", "'self'"},
    };
    for (const auto& e : expected)
      EXPECT_EQ(directive(policy, e.directive), e.value) << policy;
  }
  EXPECT_NE(nonces[0], nonces[1]) << "every page has a nonce of its own";
  const auto event = site.post("/wt-runtime/event", R"({"session":"none"})");
  EXPECT_EQ(event.header("content-security-policy"), "") << "JSON answers need no policy";
}

// Follows the replacement of a lone surrogate through the whole round trip: the handler receives
// the mended text, and the answer carries it back as valid UTF-8.
TEST(SessionProtocol, ALoneSurrogateInATextBecomesAReplacementCharacter)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site);
  // What JSON.stringify writes for half of a pasted emoji, beside a whole one.
  const auto answer = site.post(
      "/wt-runtime/event",
      click(page.session, page.add, "{\"" + page.edit + R"(":"half \ud83d, whole \ud83d\ude00"})"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find("count 1 half \uFFFD, whole \U0001F600"), std::string::npos)
      << answer.body;
}

TEST(SessionProtocol, WidgetIdsCarryARandomPrefixOfTheirSession)
{
  LoopbackSite site("", addCounter);
  const Page first = open(site);
  const Page second = open(site);
  const std::string firstPrefix(protocol::bootOf(first.html).at("ids").as_string());
  const std::string secondPrefix(protocol::bootOf(second.html).at("ids").as_string());
  EXPECT_EQ(firstPrefix.size(), 7u);
  EXPECT_NE(firstPrefix, secondPrefix);
  for (const Page* page : {&first, &second}) {
    const std::string& prefix = page == &first ? firstPrefix : secondPrefix;
    std::size_t ids = 0;
    // The space before id keeps attributes that merely end in id, such as data-id, out of the
    // count. Its 5 characters are skipped to reach the value.
    for (std::size_t at = page->html.find(" id=\""); at != std::string::npos;
         at = page->html.find(" id=\"", at + 1), ++ids) {
      std::string id = page->html.substr(at + 5, page->html.find('"', at + 5) - at - 5);
      // The ids of the page's fixed areas put their own name before the prefix; it is removed so
      // that the same check fits them.
      for (const std::string area : {"wt-root-", "wt-dialogs-"})
        if (id.starts_with(area))
          id.erase(0, area.size());
      EXPECT_EQ(id.rfind(prefix, 0), 0u) << id << " in a page whose ids start with " << prefix;
      EXPECT_LE(id.size(), 12u) << id;
    }
    // The text, the line edit and the three buttons make at least five ids. Without this check a
    // page with no ids at all would pass the loop.
    EXPECT_GE(ids, 5u);
  }
  // The same widget of another session: its id means nothing here.
  const auto answer = site.post("/wt-runtime/event", click(first.session, second.add));
  EXPECT_EQ(answer.status, 400) << answer.body;
  EXPECT_NE(answer.body.find("no widget"), std::string::npos) << answer.body;
}

TEST(SessionProtocol, ChangeSessionIdRotatesTheId)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site);
  const auto answer = site.post("/wt-runtime/event", click(page.session, page.rotate));
  ASSERT_EQ(answer.status, 200);
  // The answer to the click carries the new id in its first update, which is how the page learns
  // it.
  const auto update = boost::json::parse(answer.body).at("updates").as_array().at(0).as_object();
  const std::string newId(update.at("session").as_string());
  EXPECT_NE(newId, page.session);
  EXPECT_EQ(newId.size(), 32u);
  // The old id stops working at once, although the application itself lives on.
  EXPECT_EQ(site.post("/wt-runtime/event", click(page.session, page.add)).status, 404);
  // The widget id from the first page is still valid under the new session id. "count 1" shows
  // that the click sent with the old id was not counted.
  const auto next = site.post("/wt-runtime/event", click(newId, page.add).insert(1, "\"ack\":1,"));
  EXPECT_EQ(next.status, 200);
  EXPECT_NE(next.body.find("count 1"), std::string::npos);
}

TEST(SessionProtocol, PostFromOneSessionPushesToAnother)
{
  LoopbackSite site("", addCounter);
  const Page listener = open(site);
  const Page teller = open(site);
  const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
  // Connected before the click, so the changes arrive as pushes. The origin has to be the site's
  // own, or the server would tell the socket to reload.
  protocol::PushSocket socket(site.port(), listener.session, origin);
  const auto answer = site.post(
      "/wt-runtime/event",
      click(teller.session, teller.tell, "{\"" + teller.edit + "\":\"" + listener.session + "\"}"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  // Every task runs, in the order they were posted, each pushing its change.
  std::string told = "told by another session:";
  for (int k = 1; k <= CounterApp::kToldCount; ++k)
    told += " " + std::to_string(k);
  std::string pushed;
  // One push may carry the result of several tasks, so their number is not fixed. The loop reads
  // until the complete text appears, and gives up after 3 * 20 = 60 messages.
  for (int i = 0; i < 3 * CounterApp::kToldCount && pushed.find(told) == std::string::npos; ++i)
    pushed = socket.read();
  EXPECT_NE(pushed.find(told), std::string::npos) << pushed;
  EXPECT_NE(pushed.find("\"n\":"), std::string::npos) << "pushes are numbered in the same stream";
}

TEST(SessionProtocol, ChangesPostedBeforeTheSocketConnectsArriveInOneUpdate)
{
  LoopbackSite site("", addCounter);
  const Page listener = open(site);
  const Page teller = open(site);
  // More tasks than the replay queue holds: numbered one by one they would make the page
  // reload when its socket connects.
  const int tells = 64 / (CounterApp::kToldCount + 1) + 2;
  // 64 / 21 + 2 gives 5 clicks, and with 21 tasks each that makes 105. Click i acknowledges the i
  // answers before it, so the teller's own updates do not pile up.
  for (int i = 0; i < tells; ++i) {
    const auto answer = site.post(
        "/wt-runtime/event",
        click(teller.session, teller.tell, "{\"" + teller.edit + "\":\"" + listener.session + "\"}")
            .insert(1, "\"ack\":" + std::to_string(i) + ","));
    ASSERT_EQ(answer.status, 200) << answer.body;
  }
  // The first task of a click sets the text anew, so after five clicks only the numbers of the
  // last one remain.
  std::string told = "told by another session:";
  for (int k = 1; k <= CounterApp::kToldCount; ++k)
    told += " " + std::to_string(k);
  // The tasks run on the listener's strand in the order posted; this one runs after them all.
  std::atomic<bool> ran{false};
  site.server().post(listener.session, [&] { ran = true; }, {});
  while (!ran)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
  protocol::PushSocket socket(site.port(), listener.session, origin);
  // Only one message is read: the final text has to be in it, and a demand to reload would show
  // that the updates had overrun the queue.
  const std::string first = socket.read();
  EXPECT_EQ(first.find("reload"), std::string::npos) << first;
  EXPECT_NE(first.find(told), std::string::npos) << first;
}

TEST(SessionProtocol, WebSocketFromAnotherOriginOrWithoutOneIsRefused)
{
  LoopbackSite site("", addCounter);
  const Page page = open(site);
  // An empty origin sends no header at all, while "null" is sent as that word. The handshake
  // succeeds in all three cases; the refusal is the first message, which tells the page to reload.
  for (const std::string origin : {"http://evil.example", "", "null"}) {
    protocol::PushSocket socket(site.port(), page.session, origin);
    EXPECT_NE(socket.read().find("reload"), std::string::npos) << "origin \"" << origin << "\"";
  }
}

TEST(SessionProtocol, IdleSessionsExpire)
{
  LoopbackSite site("<timeout>1</timeout>", addCounter);
  const Page page = open(site);
  std::atomic<bool> gone{false};
  for (int i = 0; i < 200 && !gone; ++i) {
    // Asking through post() does not keep the session alive, so polling cannot delay its end. 200
    // rounds of 100 ms allow about 20 seconds for a time-out of one.
    site.server().post(
        page.session, [] {}, [&] { gone = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(gone);
  const auto answer = site.post("/wt-runtime/event", click(page.session, page.add));
  EXPECT_EQ(answer.status, 404);
  EXPECT_NE(answer.body.find("\"reload\":true"), std::string::npos);
}

TEST(SessionProtocol, StoppingTheServerDestroysEverySession)
{
  {
    // The inner block ends the site, whose destructor stops the server, before the last check. The
    // 2 also shows that earlier tests left no application behind, since the counter is shared.
    LoopbackSite site("", addCounter);
    open(site);
    open(site);
    EXPECT_EQ(CounterApp::alive, 2);
  }
  EXPECT_EQ(CounterApp::alive, 0);
}

TEST(SessionProtocol, NewSessionsPerAddressAreCapped)
{
  LoopbackSite site("<max-new-sessions-per-minute>2</max-new-sessions-per-minute>", addCounter);
  EXPECT_EQ(site.get("/").status, 200);
  EXPECT_EQ(site.get("/").status, 200);
  EXPECT_EQ(site.get("/").status, 429);
}

} // namespace
