/*
 * Builds Wt widgets in a simulated session and checks the HTML they write and the updates that
 * follow. Some tests hand one detached widget to env_.html(). Others place widgets under
 * app_.root(), call renderPage() to settle what the browser already holds, and then fire an event
 * with click() or followPath(). Changes made after the page was rendered show up as JSON
 * operations in the newest entry of updates(). The tests of style classes, properties and ids run
 * without an application, and the dialog test sets up its own.
 */
#include <Wt/WWidget.h>

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WAnchor.h>
#include <Wt/WApplication.h>
#include <Wt/WBootstrapTheme.h>
#include <Wt/WBreak.h>
#include <Wt/WCheckBox.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WImage.h>
#include <Wt/WLineEdit.h>
#include <Wt/WMenu.h>
#include <Wt/WPushButton.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>
#include <Wt/WVBoxLayout.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Plain, case-sensitive search. An empty part is found in every text, so an empty expectation
// would check nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// googletest makes a new fixture for each TEST_F, so widgets and updates of one test are not
// visible in the next.
class WidgetRendering : public ::testing::Test {
protected:
  Wt::Test::WTestEnvironment env_;
  // Must stay below env_: members are built in order of declaration and destroyed in reverse, so
  // the environment exists before the application and outlives it.
  Wt::WApplication app_{env_};
};

// One row of the rendering table. The widget is made by a function, so it is built when its row's
// turn comes, after the theme has been set.
struct Case {
  const char* name;
  std::function<std::unique_ptr<Wt::WWidget>()> make;
  // Fragments that must all occur in the HTML. Their order and whatever lies between them are not
  // checked, so a row need not know generated ids.
  std::vector<std::string> expected;
};

// Renders each widget alone: it is never added to the root, and the loop variable owns it until
// its row is done.
TEST_F(WidgetRendering, WidgetsWriteTheirElements)
{
  // Set before any widget is made, because the line edit and button rows expect Bootstrap class
  // names such as form-control and btn btn-default.
  app_.setTheme(std::make_shared<Wt::WBootstrapTheme>());
  const Case cases[] = {
      {"plain text", [] { return std::make_unique<Wt::WText>("a < b\nc", Wt::TextFormat::Plain); },
       {"<span", "a &lt; b<br />c</span>"}},
      {"filtered xhtml", [] { return std::make_unique<Wt::WText>("<a href=\"javascript:x()\" onclick=\"y()\">k</a>"); },
       {">k</a>"}},
      {"block text", [] { auto t = std::make_unique<Wt::WText>("t"); t->setInline(false); return t; }, {"<div"}},
      {"internal path anchor",
       [] { return std::make_unique<Wt::WAnchor>(Wt::WLink(Wt::LinkType::InternalPath, "/th/"), "Thai"); },
       {"href=\"/th/\"", "data-wt-path=\"/th/\"", ">Thai</a>"}},
      {"url anchor", [] { return std::make_unique<Wt::WAnchor>(Wt::WLink("css/x.css"), "x"); }, {"href=\"/css/x.css\""}},
      {"block anchor",
       [] { auto a = std::make_unique<Wt::WAnchor>(Wt::WLink("css/x.css"), "x"); a->setInline(false); return a; },
       {"<a", "style=\"display:block;\""}},
      {"image relative to the deployment root",
       [] { auto i = std::make_unique<Wt::WImage>(Wt::WLink("icons/logo.png")); i->resize(Wt::WLength("80px"), Wt::WLength("80px")); return i; },
       {"src=\"/icons/logo.png\"", "width:80px;height:80px;"}},
      {"line edit", [] { auto e = std::make_unique<Wt::WLineEdit>("v\"1"); e->setPlaceholderText("Name"); return e; },
       {"<input type=\"text\"", "class=\"form-control\"", "value=\"v&quot;1\"", "placeholder=\"Name\""}},
      {"text area", [] { auto a = std::make_unique<Wt::WTextArea>("</textarea>"); a->setRows(2); return a; },
       {"rows=\"2\"", "&lt;/textarea&gt;</textarea>"}},
      {"check box", [] { auto c = std::make_unique<Wt::WCheckBox>("ann &amp; bob"); c->setChecked(true); return c; },
       {"type=\"checkbox\"", "checked=\"checked\"", "ann &amp; bob"}},
      {"button", [] { return std::make_unique<Wt::WPushButton>("Send"); },
       {"<button type=\"button\"", "class=\"btn btn-default\"", ">Send</button>"}},
      {"break", [] { return std::make_unique<Wt::WBreak>(); }, {"<br"}},
      {"style classes and tool tip",
       [] {
         auto t = std::make_unique<Wt::WText>("x");
         // The doubled blank and the "nav" added again below must both vanish: the expected
         // attribute has three names with single blanks, "nav navbar-nav navbar-right".
         t->setStyleClass("nav navbar-nav  navbar-right");
         t->addStyleClass("nav");
         t->setToolTip("say \"hi\"");
         return t;
       },
       {"class=\"nav navbar-nav navbar-right\"", "title=\"say &quot;hi&quot;\""}},
      {"geometry",
       [] {
         auto c = std::make_unique<Wt::WContainerWidget>();
         c->setMargin(Wt::WLength(5), Wt::Side::Top);
         c->setPositionScheme(Wt::PositionScheme::Fixed);
         c->setOverflow(Wt::Overflow::Auto);
         // Only the height gets a minimum. Auto stands for no limit on the width, so the row looks
         // for min-height alone.
         c->setMinimumSize(Wt::WLength::Auto, Wt::WLength(20, Wt::LengthUnit::Pixel));
         return c;
       },
       {"min-height:20px;", "margin-top:5px;", "position:fixed;", "overflow:auto;"}},
      {"vertical layout",
       [] {
         auto c = std::make_unique<Wt::WContainerWidget>();
         auto layout = c->setLayout(std::make_unique<Wt::WVBoxLayout>());
         // Stretch 1 becomes "flex:1 1 0;", which takes up free space. The next widget is added
         // without a stretch and gets "flex:0 0 auto;", which keeps its own size.
         layout->addWidget(std::make_unique<Wt::WText>("grows"), 1);
         layout->addWidget(std::make_unique<Wt::WText>("fixed"));
         return c;
       },
       {"display:flex;flex-direction:column;", "flex:1 1 0;", "flex:0 0 auto;", "grows", "fixed"}},
      {"clicked hook", [] { auto b = std::make_unique<Wt::WPushButton>("b"); b->clicked().connect([] {}); return b; },
       {"data-wt-s=\"click\""}},
      {"hooks in the order their signals were made",
       [] {
         auto t = std::make_unique<Wt::WText>("t");
         t->mouseWentOver().connect([] {});
         // Asking for the signal already creates it, without a connection. That fixes dblclick in
         // second place, although its handler is connected after the one for click, and gives
         // "mouseover dblclick click".
         t->doubleClicked();
         t->clicked().connect([] {});
         t->doubleClicked().connect([] {});
         return t;
       },
       {"data-wt-s=\"mouseover dblclick click\""}},
      {"id and overflow without geometry",
       [] {
         auto c = std::make_unique<Wt::WContainerWidget>();
         c->setId("box");
         // Naming one orientation still writes both axes: x stays visible and y is hidden. The
         // expected fragment breaks off inside data-wt-o because the rest of the generated id is
         // not fixed.
         c->setOverflow(Wt::Overflow::Hidden, Wt::Orientation::Vertical);
         return c;
       },
       {"<div id=\"box\" style=\"overflow-x:visible;overflow-y:hidden;\" data-wt-o=\"o"}},
  };
  for (const auto& c : cases) {
    auto widget = c.make();
    const std::string html = env_.html(widget.get());
    for (const auto& part : c.expected)
      EXPECT_TRUE(contains(html, part)) << c.name << ": " << part << " in " << html;
    // Checked for every row, not just the one with filtered XHTML. For the rows with click
    // handlers it also means that events are announced through data-wt-s and not through an inline
    // onclick attribute.
    EXPECT_FALSE(contains(html, "javascript:")) << c.name;
    EXPECT_FALSE(contains(html, "onclick")) << c.name;
  }
}

// One thread checks and writes many texts in turn, the same one again and again (a chat line
// set in every session of the room) and different ones between: each keeps its own verdict and
// its own filtered form.
TEST_F(WidgetRendering, XhtmlTextsCheckedInTurnKeepTheirOwnResult)
{
  // The input, the result setText() must return for it, and the form in which it is written.
  struct Step {
    const char* text;
    bool valid;
    const char* shown; // part of the element's HTML
  };
  // The order is the point. The bold text comes twice in a row and again after an invalid one, and
  // the unclosed text returns after four others, so a result carried over from a neighbouring step
  // would show.
  const Step steps[] = {
      {"<b onclick='x()'>bold</b>", true, "<b>bold</b>"},
      {"<b onclick='x()'>bold</b>", true, "<b>bold</b>"},
      {"<b>unclosed", false, "&lt;b&gt;unclosed"},
      {"<b onclick='x()'>bold</b>", true, "<b>bold</b>"},
      {"plain text", true, ">plain text<"},
      {"a </b> b", false, "a &lt;/b&gt; b"},
      {"<i>slanted</i>", true, "<i>slanted</i>"},
      {"<b>unclosed", false, "&lt;b&gt;unclosed"},
  };
  for (const Step& step : steps) {
    // A new widget for each step, so nothing can be remembered in the widget itself.
    auto text = std::make_unique<Wt::WText>();
    // A false result does not mean that the text is dropped: markup that is not well formed is
    // shown literally. "<b>unclosed" returns false and is written as "&lt;b&gt;unclosed".
    EXPECT_EQ(text->setText(Wt::WString::fromUTF8(step.text)), step.valid) << step.text;
    const std::string html = env_.html(text.get());
    EXPECT_TRUE(contains(html, step.shown)) << step.text << " shown as " << html;
    EXPECT_FALSE(contains(html, "onclick")) << step.text;
  }
}

// Two applications live side by side and make widgets alternately, so ids counted separately for
// each application would collide here.
TEST_F(WidgetRendering, GeneratedIdsAreUniqueAcrossApplications)
{
  // Holds copies of the ids, which stay valid after the second application is destroyed at the end
  // of the block.
  std::set<std::string> ids;
  {
    Wt::Test::WTestEnvironment otherEnv;
    Wt::WApplication other(otherEnv);
    for (int i = 0; i < 50; ++i) {
      ids.insert(app_.root()->addNew<Wt::WText>("a")->id());
      ids.insert(other.root()->addNew<Wt::WText>("b")->id());
    }
    ids.insert(app_.root()->id());
    ids.insert(other.root()->id());
  }
  // 50 rounds with 2 texts each, plus the 2 roots, make 102. A set drops duplicates, so a single
  // clash would give a smaller number.
  EXPECT_EQ(ids.size(), 102u);
}

TEST_F(WidgetRendering, StackedWidgetLoadsHiddenPagesOnlyWhenShown)
{
  // A page that counts its load() calls in a counter owned by the test and has no contents until
  // it is loaded.
  struct Page : Wt::WContainerWidget {
    int* loads;
    explicit Page(int* l) : loads(l) {}
    void load() override
    {
      ++*loads;
      addNew<Wt::WText>("page contents");
    }
  };
  int firstLoads = 0, secondLoads = 0;
  auto* stack = app_.root()->addNew<Wt::WStackedWidget>();
  stack->addWidget(std::make_unique<Page>(&firstLoads));
  auto* second = stack->addWidget(std::make_unique<Page>(&secondLoads));
  auto* button = app_.root()->addNew<Wt::WPushButton>("x");
  // The empty handler gives click() something to deliver. The test changes the stack directly, and
  // these changes travel with the update that the click produces.
  button->clicked().connect([] {});
  const std::string page = env_.renderPage();
  EXPECT_EQ(firstLoads, 1);
  EXPECT_EQ(secondLoads, 0);
  // The page not shown is written as an empty, hidden element. It keeps its id, so that a later
  // update can find and replace it.
  EXPECT_TRUE(contains(page, "id=\"" + second->id() + "\" style=\"display:none\"></div>")) << page;

  stack->setCurrentIndex(1);
  env_.click(button);
  EXPECT_EQ(secondLoads, 1);
  const std::string update = env_.updates().back();
  // On first showing, the placeholder is replaced by the complete element. The same update carries
  // a hide operation for the switch between pages.
  EXPECT_TRUE(contains(update, "\"op\":\"replace\",\"id\":\"" + second->id() + "\"")) << update;
  EXPECT_TRUE(contains(update, "\"op\":\"hide\"")) << update;

  // Leaving the page and coming back within one update must not load it again, so the counter
  // stays at 1.
  stack->setCurrentIndex(0);
  stack->setCurrentIndex(1);
  env_.click(button);
  EXPECT_EQ(secondLoads, 1) << "load() runs once";
}

TEST_F(WidgetRendering, UpdatesCarryOnlyTheTopmostChangedWidgets)
{
  auto* outer = app_.root()->addNew<Wt::WContainerWidget>();
  auto* inner = outer->addNew<Wt::WText>("one");
  auto* list = app_.root()->addNew<Wt::WContainerWidget>();
  auto* first = list->addNew<Wt::WText>("first");
  // Copied now, because the handler drops the pointer that removeWidget() returns. That destroys
  // the widget, and first must not be used after the click.
  const std::string firstId = first->id();
  auto* button = app_.root()->addNew<Wt::WPushButton>("go");
  // Changes a parent together with its child, and a list by one addition and one removal, all
  // within a single event. The captured locals outlive the click that runs the handler.
  button->clicked().connect([&] {
    inner->setText("two");
    outer->addStyleClass("changed");
    list->addNew<Wt::WText>("appended");
    list->removeWidget(first);
  });
  env_.renderPage();
  env_.click(button);
  const std::string update = env_.updates().back();
  // The changed element keeps its node: new contents, and only the attribute that changed.
  EXPECT_TRUE(contains(update, "{\"op\":\"content\",\"id\":\"" + outer->id() + "\",\"html\":\"<span id=\\\"" + inner->id() + "\\\">two</span>\"}")) << update;
  // The outer container had no class before, so "changed" is the whole new value and the list of
  // removed attributes is empty.
  EXPECT_TRUE(contains(update, "{\"op\":\"attrs\",\"id\":\"" + outer->id() + "\",\"set\":{\"class\":\"changed\"},\"remove\":[]}")) << update;
  // The new text of inner already travels inside the contents of outer. An operation of its own
  // would send it twice.
  EXPECT_FALSE(contains(update, "\"id\":\"" + inner->id() + "\",\"html\"")) << "covered by its changed parent";
  EXPECT_TRUE(contains(update, "\"op\":\"remove\",\"id\":\"" + firstId + "\"")) << update;
  EXPECT_TRUE(contains(update, "\"op\":\"append\",\"id\":\"" + list->id() + "\"")) << update;
  // The handler appends before it removes, yet the update lists the removal first. Both positions
  // are valid, since the checks above have found both operations.
  EXPECT_LT(update.find("\"op\":\"remove\""), update.find("\"op\":\"append\""));
}

TEST_F(WidgetRendering, AnElementWhoseIdChangesIsUpdatedUnderItsOldId)
{
  auto* box = app_.root()->addNew<Wt::WContainerWidget>();
  box->addNew<Wt::WText>("inside");
  // Taken before the click, since box->id() returns the new id afterwards.
  const std::string oldId = box->id();
  auto* button = app_.root()->addNew<Wt::WPushButton>("go");
  button->clicked().connect([&] {
    box->setId("renamed");
    box->addStyleClass("moved");
  });
  env_.renderPage();
  env_.click(button);
  const std::string update = env_.updates().back();
  // The browser still knows the element by its old id when the update arrives, so the operations
  // must be addressed to that one. The new id is itself just one of the attributes being set.
  EXPECT_TRUE(contains(update, "{\"op\":\"content\",\"id\":\"" + oldId + "\"")) << update;
  EXPECT_TRUE(contains(update, "{\"op\":\"attrs\",\"id\":\"" + oldId +
                                   "\",\"set\":{\"class\":\"moved\",\"data-wt-o\":\"" + oldId +
                                   "\",\"id\":\"renamed\"}"))
      << update;

  // Both handlers run on the second click. The first sets the same id and class again, and the
  // update is now addressed to "renamed", the id the browser has had since the previous update.
  button->clicked().connect([&] { box->addStyleClass("again"); });
  env_.click(button);
  EXPECT_TRUE(contains(env_.updates().back(), "{\"op\":\"attrs\",\"id\":\"renamed\""))
      << env_.updates().back();
}

TEST_F(WidgetRendering, TakenPageIsNotKeptAndEventsGoOn)
{
  auto* text = app_.root()->addNew<Wt::WText>("before");
  auto* button = app_.root()->addNew<Wt::WPushButton>("go");
  button->clicked().connect([&] { text->setText("after"); });
  // takePage() hands the page over without keeping it, which is why renderPage() returns an empty
  // string right after it.
  EXPECT_TRUE(contains(env_.takePage(), ">before</span>"));
  EXPECT_EQ(env_.renderPage(), "");
  // Updates do not depend on the stored page: the changed text is still found and sent.
  env_.click(button);
  EXPECT_TRUE(contains(env_.updates().back(), "after")) << env_.updates().back();
}

TEST_F(WidgetRendering, MenuFollowsTheInternalPath)
{
  auto* stack = app_.root()->addNew<Wt::WStackedWidget>();
  // The menu is given the stack for its contents, so selecting an item also switches the stack.
  // Both indexes are compared below.
  auto* menu = app_.root()->addNew<Wt::WMenu>(stack);
  // The empty path component ties this item to the base path itself. Going to "/th/" at the end
  // therefore selects index 0.
  menu->addItem("Overview", std::make_unique<Wt::WText>("o"))->setPathComponent("");
  menu->addItem(Wt::WString::tr("blog-page"), std::make_unique<Wt::WText>("b"));
  menu->setInternalPathEnabled("/");
  const std::string page = env_.renderPage();
  EXPECT_TRUE(contains(page, "<ul")) << page;
  EXPECT_TRUE(contains(page, "href=\"/blog-page\"")) << "a tr() label's key is the default path";
  EXPECT_TRUE(contains(page, "class=\"active\"")) << page;

  env_.followPath("/blog-page");
  EXPECT_EQ(menu->currentIndex(), 1);
  EXPECT_EQ(stack->currentIndex(), 1);
  // Item paths are put together from the base path and the component: "/th/" and "blog-page" give
  // "/th/blog-page". Moving the base needs no change to the items.
  menu->setInternalBasePath("/th/");
  EXPECT_EQ(menu->itemAt(1)->internalPath(), "/th/blog-page");
  env_.followPath("/th/", true);
  EXPECT_EQ(menu->currentIndex(), 0);
}

} // namespace

namespace {

TEST(WidgetStyleClasses, KeepTheirOrderAndSingleBlanks)
{
  // Local to this test, where it hides the Case of the rendering table. Each change is applied to
  // a text that starts with "a b c".
  struct Case {
    const char* name;
    std::function<void(Wt::WWidget&)> change;
    const char* expected;
  };
  // Names are compared whole, and the others keep their order. Adding "b d  e" leaves b in its
  // place and appends d and e; removing "c-" does not touch c.
  const Case cases[] = {
      {"set normalizes blanks", [](Wt::WWidget& w) { w.setStyleClass("  x\ty  z "); }, "x y z"},
      {"remove the middle one", [](Wt::WWidget& w) { w.removeStyleClass("b"); }, "a c"},
      {"remove the first one", [](Wt::WWidget& w) { w.removeStyleClass("a"); }, "b c"},
      {"remove the last one", [](Wt::WWidget& w) { w.removeStyleClass("c"); }, "a b"},
      {"remove all", [](Wt::WWidget& w) { w.removeStyleClass("c a b"); }, ""},
      {"remove a prefix of a name", [](Wt::WWidget& w) { w.removeStyleClass("c-"); }, "a b c"},
      {"add present and new", [](Wt::WWidget& w) { w.addStyleClass("b d  e"); }, "a b c d e"},
      {"toggle off", [](Wt::WWidget& w) { w.toggleStyleClass("a", false); }, "b c"},
  };
  for (const auto& c : cases) {
    Wt::WText text;
    text.setStyleClass("a b c");
    c.change(text);
    EXPECT_EQ(text.styleClass().toUTF8(), c.expected) << c.name;
  }
  Wt::WText text;
  text.setStyleClass("nav navbar-nav");
  // With several names, each must be present, in any order. "navbar" is only part of "navbar-nav"
  // and does not count, and an empty name is never present.
  EXPECT_TRUE(text.hasStyleClass("navbar-nav nav"));
  EXPECT_FALSE(text.hasStyleClass("nav navbar"));
  EXPECT_FALSE(text.hasStyleClass(""));
}

// Reading a property that was never set gives its default: auto for lengths, Static for the
// position and empty for texts.
TEST(WidgetProperties, ReadAsDefaultsUntilSet)
{
  Wt::WText text;
  EXPECT_TRUE(text.width().isAuto());
  EXPECT_TRUE(text.minimumHeight().isAuto());
  EXPECT_TRUE(text.margin(Wt::Side::Left).isAuto());
  EXPECT_EQ(text.positionScheme(), Wt::PositionScheme::Static);
  EXPECT_TRUE(text.toolTip().empty());
  EXPECT_TRUE(text.attributeValue("data-x").empty());

  text.resize(Wt::WLength(10), Wt::WLength::Auto);
  text.setAttributeValue("data-x", "1");
  EXPECT_EQ(text.width(), Wt::WLength(10));
  EXPECT_TRUE(text.height().isAuto());
  EXPECT_EQ(text.attributeValue("data-x").toUTF8(), "1");
  // Setting the size and an attribute leaves other properties at their defaults.
  EXPECT_EQ(text.positionScheme(), Wt::PositionScheme::Static);
}

TEST(WidgetIds, IdsThatCouldBreakOutOfAttributesAreRefused)
{
  Wt::WText text;
  // Quotes, blanks, angle brackets and the empty id each make setId() throw. The same widget then
  // takes a good id, so a refusal does not leave it unusable.
  for (const char* bad : {"x\" onmouseover=\"alert(1)", "a'b", "a b", "<x>", ""})
    EXPECT_THROW(text.setId(bad), std::invalid_argument) << bad;
  text.setId("main_page");
  EXPECT_EQ(text.id(), "main_page");
}

} // namespace

#include <Wt/WDialog.h>

namespace {

// Follows a dialog from hidden placeholder to shown and accepted, then opens a second one that the
// page has never seen.
TEST(Dialogs, ShowInThePageDialogAreaAndReportHowTheyClosed)
{
  Wt::Test::WTestEnvironment env;
  Wt::WApplication app(env);
  app.setTheme(std::make_shared<Wt::WBootstrapTheme>());
  auto* open = app.root()->addNew<Wt::WPushButton>("open");
  // The application owns the dialog, not the root container. It is therefore written in the dialog
  // area and not among the root's children.
  auto* dialog = app.addChild(std::make_unique<Wt::WDialog>("Log in"));
  auto* ok = dialog->footer()->addNew<Wt::WPushButton>("OK");
  ok->clicked().connect(dialog, &Wt::WDialog::accept);
  open->clicked().connect(dialog, &Wt::WDialog::show);
  std::vector<Wt::DialogCode> results;
  dialog->finished().connect([&](Wt::DialogCode code) { results.push_back(code); });

  const std::string page = env.renderPage();
  EXPECT_FALSE(contains(page, "Log in")) << "a hidden dialog is only a placeholder";
  // The area's id is built from the application's own object id. The dialog already has its
  // element there, empty and hidden, for the update to replace.
  EXPECT_TRUE(contains(page, "<div id=\"wt-dialogs-" + app.WObject::id() + "\"><div id=\"" + dialog->id() + "\" style=\"display:none\">"))
      << page;
  env.click(open);
  const std::string shown = env.updates().back();
  EXPECT_TRUE(contains(shown, "\"op\":\"replace\",\"id\":\"" + dialog->id() + "\"")) << shown;
  EXPECT_TRUE(contains(shown, "modal-dialog")) << shown;
  EXPECT_TRUE(contains(shown, "Log in")) << shown;

  env.click(ok);
  EXPECT_TRUE(contains(env.updates().back(), "\"op\":\"hide\",\"id\":\"" + dialog->id() + "\""));
  // Comparing the whole vector also proves that finished() fired exactly once.
  EXPECT_EQ(results, std::vector<Wt::DialogCode>{Wt::DialogCode::Accepted});

  // A dialog made after the page was sent joins the dialog area when shown.
  Wt::WDialog* later = nullptr;
  auto* make = app.root()->addNew<Wt::WPushButton>("make");
  env.click(open);  // makes "make" part of the page through the root's append
  make->clicked().connect([&] {
    // This dialog has no placeholder in the page, so there is nothing to replace: it must be
    // appended to the dialog area.
    later = app.addChild(std::make_unique<Wt::WDialog>("Later"));
    later->show();
  });
  env.click(make);
  EXPECT_TRUE(contains(env.updates().back(), "\"op\":\"append\",\"id\":\"wt-dialogs-" + app.WObject::id() + "\""))
      << env.updates().back();
}

} // namespace
