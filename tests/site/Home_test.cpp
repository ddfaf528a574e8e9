/*
 * Drives the site's application through a simulated browser, without a blog database or chat
 * server. Each test builds a visit at some path, which renders the first page, and may then follow
 * links, run timers or send a browser event. Results are read from the widget tree, from the first
 * page's HTML or from the newest update and script. Together the tests fix how the path selects
 * the language and when each page's contents get built.
 */
#include "site/Home.h"

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WAnchor.h>
#include <Wt/WMenu.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kAppRoot = ORVANTA_SOURCE_DIR "/approot/";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A site session opened at `path`, with its first page rendered.
struct Visit {
  // The environment is prepared first, since the application is constructed from it, and only then
  // can the page be rendered.
  explicit Visit(const std::string& path)
  {
    env.setAppRoot(kAppRoot);
    env.setInternalPath(path);
    home = std::make_unique<Home>(env);
    page = env.renderPage();
  }

  // Declared before the application so that it is destroyed after it.
  Wt::Test::WTestEnvironment env;
  std::unique_ptr<Home> home;
  std::string page;
};

TEST(Home, LanguageComesFromTheFirstPathSegment)
{
  struct Case {
    const char* path;
    int language;
    const char* locale;
    const char* menuBase;
  };
  // Only an exact "/th/" prefix selects Thai: "/TH/" and the unknown "/xx/" fall back to language
  // 0 with the menu at "/". The locale name stays empty there because no language was set
  // explicitly.
  const Case cases[] = {
      {"/", 0, "", "/"},          {"/blog", 0, "", "/"},      {"/contact", 0, "", "/"},
      {"/th/", 1, "th", "/th/"},  {"/th/blog", 1, "th", "/th/"}, {"/xx/", 0, "", "/"},
      {"/TH/", 0, "", "/"},
  };
  for (const auto& c : cases) {
    Visit visit(c.path);
    EXPECT_EQ(visit.home->language(), c.language) << c.path;
    EXPECT_EQ(visit.home->locale().name(), c.locale) << c.path;
    EXPECT_EQ(visit.home->mainMenu()->internalBasePath(), c.menuBase) << c.path;
  }
}

TEST(Home, ThaiPathShowsThaiTextsAndLinks)
{
  Visit thai("/th/");
  Visit english("/");
  EXPECT_NE(thai.page, english.page);
  EXPECT_TRUE(contains(thai.page, "href=\"/th/blog\"")) << thai.page;
  EXPECT_TRUE(contains(english.page, "href=\"/blog\"")) << english.page;
  // Wt shows a message key it cannot resolve between double question marks, so their absence means
  // the texts on the page were found.
  EXPECT_FALSE(contains(thai.page, "??")) << thai.page;
  EXPECT_FALSE(contains(english.page, "??")) << english.page;
}

TEST(Home, FreshSessionShowsOverviewSwitchAndMenuOnly)
{
  Visit visit("/");
  const std::string& page = visit.page;
  EXPECT_TRUE(contains(page, "<title>Orvanta | ")) << "the overview's own title";
  EXPECT_TRUE(contains(page, "<link href=\"/wt/blog/feed/\" rel=\"alternate\" type=\"application/rss+xml\""))
      << page;
  EXPECT_TRUE(contains(page, "id=\"top_languages\""));
  EXPECT_TRUE(contains(page, ">English</a>")) << page;
  EXPECT_TRUE(contains(page, "- </span>"));
  EXPECT_TRUE(contains(page, ">Thai</a>"));
  EXPECT_TRUE(contains(page, "class=\"nav navbar-nav navbar-right\""));
  EXPECT_TRUE(contains(page, "id=\"main_page\""));
  EXPECT_TRUE(contains(page, "id=\"myCarousel\""));
  // The other pages are not built yet (the fifth is the page-not-found view).
  auto* stack = visit.home->mainMenu()->contentsStack();
  // Indexes 0 to 3 are the overview, blog, expertise and contact pages. The loop starts at 1
  // because the overview is already shown, and stops before the page-not-found view at 4.
  ASSERT_EQ(stack->count(), 5);
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(static_cast<Wt::WContainerWidget*>(stack->widget(i))->count(), 0) << i;
  // Style sheets and scripts in the order the application asked for them.
  const auto theme = page.find("bootstrap-theme.min.css");
  const auto bootstrap = page.find("bootstrap/3/bootstrap.min.css");
  EXPECT_LT(page.find("css/home.css"), theme);
  EXPECT_LT(theme, bootstrap);
  EXPECT_LT(page.find("jquery/jquery-3.3.1.min.js"), page.find("js/bootstrap.min.js"));
}

TEST(Home, SwitchingFromThaiToEnglish)
{
  Visit visit("/th/");
  visit.env.followPath("/");
  EXPECT_EQ(visit.home->language(), 0);
  // A switch back sets the locale by name, so it is "en" here and not the empty name of a session
  // that started in English.
  EXPECT_EQ(visit.home->locale().name(), "en");
  EXPECT_EQ(visit.home->mainMenu()->internalBasePath(), "/");
  EXPECT_EQ(visit.home->mainMenu()->currentIndex(), 0);
}

TEST(Home, SameLanguageDoesNotChangeTheLocale)
{
  Visit visit("/");
  visit.env.followPath("/contact");
  // setLanguage never ran: the default locale (empty name) stays.
  EXPECT_EQ(visit.home->locale().name(), "");
  EXPECT_EQ(visit.home->mainMenu()->currentIndex(), 3);
}

TEST(Home, PagesAreBuiltOnceWhenFirstShown)
{
  Visit visit("/");
  auto* stack = visit.home->mainMenu()->contentsStack();
  auto* blog = static_cast<Wt::WContainerWidget*>(stack->widget(1));
  visit.env.followPath("/blog");
  // The placeholder container stays in the stack all along; building the page adds one child to
  // it. A second build would show as a count of 2 or as a different address below.
  ASSERT_EQ(blog->count(), 1);
  Wt::WWidget* built = blog->widget(0);
  const std::string update = visit.env.updates().back();
  EXPECT_TRUE(contains(update, "loadScript(\\\"/chat.js?div=chat\\\", null)")) << update;
  EXPECT_TRUE(contains(update, "\"history\"")) << update;

  visit.env.followPath("/");
  visit.env.followPath("/blog");
  ASSERT_EQ(blog->count(), 1);
  EXPECT_EQ(blog->widget(0), built);
}

TEST(Home, ExpertiseFillsItsTemplateWhenScrolledToAndContactOneCycleLater)
{
  Visit visit("/th/expertise");
  auto* stack = visit.home->mainMenu()->contentsStack();
  auto* expertise = static_cast<Wt::WContainerWidget*>(stack->widget(2));
  // Opening the path directly builds this page during the first rendering, with no menu click.
  ASSERT_EQ(expertise->count(), 1);
  auto* page = dynamic_cast<Wt::WTemplate*>(expertise->widget(0));
  ASSERT_NE(page, nullptr);
  // Real text holds the demonstrations' places until they arrive.
  Wt::WWidget* waiting = page->resolveWidget("matlab");
  ASSERT_NE(dynamic_cast<Wt::WText*>(waiting), nullptr) << "a text in the chart's place at first";
  EXPECT_NE(dynamic_cast<Wt::WText*>(page->resolveWidget("ocean")), nullptr);
  EXPECT_FALSE(contains(visit.page, "??")) << visit.page;
  // Zero means no timer was pending, so nothing but the browser's event can replace the texts.
  EXPECT_EQ(visit.env.runTimers(), 0) << "the demonstrations wait for the visitor, not a timer";
  EXPECT_NE(dynamic_cast<Wt::WText*>(waiting), nullptr);
  // The browser says the chart's place came near the screen; saying it twice changes nothing.
  const auto call = visit.page.find("','in-view')");
  ASSERT_NE(call, std::string::npos) << "the first page watches the chart's place";
  // The page holds a call such as Wt.emit('o1a','in-view'), and the search runs backwards from its
  // end to find the start. The 9 skips the length of "Wt.emit('". If that begins at 100, the id
  // runs from 109 to 112 and is "o1a".
  const auto from = visit.page.rfind("Wt.emit('", call) + 9;
  // This imitates the message a browser sends for a JavaScript signal without arguments, addressed
  // to the id just cut out.
  const std::string inView = R"({"type":"jsignal","target":")" + visit.page.substr(from, call - from) +
                             R"(","name":"in-view","args":[]})";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(visit.env.sendEvent(inView), 200);
    // The name is resolved afresh each time, because the earlier pointer belongs to the text that
    // was replaced. One event for the chart's place replaces the other demonstration too.
    EXPECT_EQ(dynamic_cast<Wt::WText*>(page->resolveWidget("matlab")), nullptr);
    EXPECT_EQ(dynamic_cast<Wt::WText*>(page->resolveWidget("ocean")), nullptr);
  }
  int rounds = 0;
  // A repeating timer would keep the result above zero, so the limit of five rounds turns an
  // endless loop into a failure.
  while (visit.env.runTimers() > 0 && rounds < 5)
    ++rounds;
  EXPECT_LT(rounds, 5) << "zero-delay timers fire once and remove themselves";

  visit.env.followPath("/th/contact");
  auto* contact = dynamic_cast<Wt::WTemplate*>(
      static_cast<Wt::WContainerWidget*>(stack->widget(3))->widget(0));
  ASSERT_NE(contact, nullptr);
  EXPECT_NE(dynamic_cast<Wt::WText*>(contact->resolveWidget("map")), nullptr);
  // Unlike the demonstrations, the map needs no browser event: running the pending timers is
  // enough to replace its text.
  EXPECT_GE(visit.env.runTimers(), 1);
  EXPECT_EQ(dynamic_cast<Wt::WText*>(contact->resolveWidget("map")), nullptr);
}

} // namespace

namespace {

TEST(Home, ChatLoginScriptCarriesTheNameAsALiteral)
{
  Visit visit("/blog");
  // The names cover plain text, both kinds of quote with a backslash, non-ASCII text and a tag
  // that would end a script element.
  const std::string names[] = {"ann", "o'neil \"the\" \\ one", "สมชาย", "</script><b>"};
  for (const auto& name : names) {
    visit.home->loginChat(Wt::WString::fromUTF8(name));
    visit.env.followPath("/blog");
    const auto scripts = visit.env.scripts();
    const std::string literal = Wt::WString::fromUTF8(name).jsStringLiteral('\'');
    // The whole script is compared, so its guards count too: it does nothing when the chat is not
    // loaded, and errors from the call are swallowed.
    EXPECT_EQ(scripts.back(),
              "if (window.chat && window.chat.emit) { try { window.chat.emit(window.chat, 'login', " +
                  literal + "); } catch (e) {} }")
        << name;
    // The literal has to break up the closing tag, or a browser parsing the script inside a page
    // would end it there.
    EXPECT_FALSE(contains(scripts.back(), "</script>")) << name;
  }
}

} // namespace
