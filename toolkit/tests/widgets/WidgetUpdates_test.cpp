/*
 * Checks that changes made on the server, outside any browser event, reach the page in the next
 * push and are not sent twice. A Page renders widgets of several kinds, and its push() runs a
 * change as a posted task and returns the resulting update. The first test looks for expected text
 * in each push. The second replays the JSON operations on a small model of one element and
 * compares the outcome with what the widget should show. Steps of a case share one Page and build
 * on each other.
 */
#include <Wt/WWidget.h>

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WCompositeWidget.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WCssDecorationStyle.h>
#include <Wt/WDialog.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A widget built from another, whose implementation is not a container child.
class Box : public Wt::WCompositeWidget {
public:
  Box()
  {
    auto impl = std::make_unique<Wt::WContainerWidget>();
    // The pointer is kept before the container is handed over. Moving the unique_ptr leaves the
    // widgets where they are, so it stays valid.
    text = impl->addNew<Wt::WText>("impl");
    setImplementation(std::move(impl));
  }
  Wt::WText* text;
};

// A rendered page with a widget of every kind that holds others, each holding a text.
struct Page {
  Wt::Test::WTestEnvironment env;
  // Declared after env, which it refers to, so it is built later and destroyed first.
  Wt::WApplication app{env};
  // This and the widget pointers below own nothing: the widgets belong to the application's tree.
  // A step that removes one must not use its pointer afterwards.
  Wt::WContainerWidget* middle;
  Wt::WText* deep;
  Wt::WText* bound;
  Box* box;
  Wt::WStackedWidget* stack;
  Wt::WText* firstPage;
  Wt::WText* hidden;
  Wt::WContainerWidget* list;
  Wt::WText* quiet;
  Wt::WText* styled;
  Wt::WDialog* dialog;
  // The HTML of the first page, the state from which the pushes go on.
  std::string page;

  // The whole tree is built before the page is rendered, so none of this setup appears in a later
  // push.
  Page()
  {
    Wt::WContainerWidget* root = app.root();
    // Middle lies inside another container, and deep inside a further one below middle. A change
    // to deep must be noticed through several parents that did not change themselves.
    middle = root->addNew<Wt::WContainerWidget>()->addNew<Wt::WContainerWidget>();
    deep = middle->addNew<Wt::WContainerWidget>()->addNew<Wt::WText>("deep");
    auto* t = root->addNew<Wt::WTemplate>(Wt::WString::fromUTF8("<p>${item}</p>"));
    bound = t->bindWidget("item", std::make_unique<Wt::WText>("bound"));
    box = root->addNew<Box>();
    stack = root->addNew<Wt::WStackedWidget>();
    firstPage = stack->addNew<Wt::WText>("first page");
    stack->addNew<Wt::WText>("second page");
    hidden = root->addNew<Wt::WText>("was hidden");
    // Hidden before the first page is rendered, so the step that shows it must deliver its text.
    hidden->hide();
    list = root->addNew<Wt::WContainerWidget>();
    list->addNew<Wt::WText>("listed");
    quiet = root->addNew<Wt::WText>("quiet");
    styled = root->addNew<Wt::WText>("styled");
    // Gives the element a style attribute of its own, which hiding and showing must get along
    // with.
    styled->decorationStyle().setCursor(Wt::Cursor::PointingHand);
    dialog = app.addChild(std::make_unique<Wt::WDialog>("Title"));
    dialog->contents()->addNew<Wt::WText>("in dialog");
    // Lets the application send updates without a browser event; push() relies on it.
    app.enableUpdates(true);
    page = env.renderPage();
  }

  // The push that `change` causes, or "" when there is none.
  std::string push(const std::function<void()>& change)
  {
    // The count tells whether this change caused a push. Looking only at the last entry would
    // return an older push when nothing was sent.
    const std::size_t before = env.pushes().size();
    env.post([&] {
      change();
      // Called even if the change did nothing, so an empty result means that there was nothing to
      // send, not that nobody asked.
      app.triggerUpdate();
    });
    // The posted task runs here, not in post(), so the pushes can be compared only after this
    // call.
    env.runPostedTasks();
    return env.pushes().size() == before ? std::string() : env.pushes().back();
  }
};

// One change, made in an update of its own, and what its push must contain.
struct Step {
  std::function<void(Page&)> change;
  std::vector<std::string> expected; // parts of the push; none: no push at all
};

// The steps run in order on the same page, so later ones can rely on earlier ones, such as
// list->widget(1) on a text appended before.
struct Case {
  const char* name;
  std::vector<Step> steps;
};

// A step without a change. As the last step it shows that the changes before it are not sent
// again.
const auto nothing = [](Page&) {};

// Several cases change the same widget twice in a row: the second change must be noticed although
// the first has already been sent.
TEST(WidgetUpdates, EveryChangeReachesTheNextUpdateAndOnlyOnce)
{
  const Case cases[] = {
      {"deep in a tree",
       {{[](Page& p) { p.deep->setText("deep one"); }, {"deep one"}},
        {[](Page& p) { p.deep->setText("deep two"); }, {"deep two"}},
        {nothing, {}}}},
      {"bound widget of a template",
       {{[](Page& p) { p.bound->setText("bound one"); }, {"bound one"}},
        {[](Page& p) { p.bound->setText("bound two"); }, {"bound two"}},
        {nothing, {}}}},
      {"implementation of a composite",
       {{[](Page& p) { p.box->text->setText("impl one"); }, {"impl one"}},
        {[](Page& p) { p.box->text->setText("impl two"); }, {"impl two"}},
        {nothing, {}}}},
      {"shown page of a stacked widget",
       {{[](Page& p) { p.firstPage->setText("page one"); }, {"page one"}},
        {[](Page& p) { p.stack->setCurrentIndex(1); }, {"second page"}},
        {[](Page& p) { p.stack->setCurrentIndex(0); }, {"\"op\":\"show\""}},
        {nothing, {}}}},
      {"hidden widget shown",
       {{[](Page& p) { p.hidden->show(); }, {"was hidden"}},
        {[](Page& p) { p.hidden->setText("shown"); }, {"shown"}},
        {nothing, {}}}},
      {"widget added to a rendered container, then changed, then removed",
       {{[](Page& p) { p.list->addNew<Wt::WText>("appended"); }, {"\"op\":\"append\"", "appended"}},
        {[](Page& p) { static_cast<Wt::WText*>(p.list->widget(1))->setText("changed"); },
         {"changed"}},
        {[](Page& p) { p.list->removeWidget(p.list->widget(1)); }, {"\"op\":\"remove\""}},
        {nothing, {}}}},
      {"a line of a list changed in the update that appends another",
       {{[](Page& p) {
           p.list->addNew<Wt::WText>("second line");
           // widget(0) is the text "listed" from the first page. Its change must be sent although
           // its parent also has a new child to append.
           static_cast<Wt::WText*>(p.list->widget(0))->setText("first line changed");
         },
         {"second line", "first line changed"}},
        {[](Page& p) { static_cast<Wt::WText*>(p.list->widget(0))->setText("first again"); },
         {"first again"}},
        {[](Page& p) { static_cast<Wt::WText*>(p.list->widget(1))->setText("second again"); },
         {"second again"}},
        {nothing, {}}}},
      {"widget changed before it is added to a rendered container, then changed there",
       {{[](Page& p) {
           auto text = std::make_unique<Wt::WText>("made");
           // Changed while it has no parent yet. The next step checks that changes made once it is
           // in the page are still sent.
           text->setText("made and changed");
           p.list->addWidget(std::move(text));
         },
         {"made and changed"}},
        {[](Page& p) { static_cast<Wt::WText*>(p.list->widget(1))->setText("changed in place"); },
         {"changed in place"}},
        {nothing, {}}}},
      {"widget moved to another container keeps its updates",
       {{[](Page& p) { p.list->addWidget(p.middle->removeWidget(p.middle->widget(0))); }, {"deep"}},
        {[](Page& p) { p.deep->setText("moved"); }, {"moved"}},
        {nothing, {}}}},
      {"script on an otherwise unchanged widget",
       {{[](Page& p) { p.quiet->doJavaScript("window.quietRan=1;"); }, {"window.quietRan=1;"}},
        {[](Page& p) { p.quiet->doJavaScript("window.quietRan=2;"); }, {"window.quietRan=2;"}},
        {nothing, {}}}},
      {"dialog shown, then changed",
       {{[](Page& p) { p.dialog->show(); }, {"in dialog", "Title"}},
        {[](Page& p) { p.dialog->setWindowTitle("Other title"); }, {"Other title"}},
        {[](Page& p) { p.dialog->contents()->addNew<Wt::WText>("later"); }, {"later"}},
        {nothing, {}}}},
      {"two changes in one update",
       {{[](Page& p) {
           // Two widgets in separate branches of the tree: one push must carry both.
           p.deep->setText("deep both");
           p.box->text->setText("impl both");
         },
         {"deep both", "impl both"}},
        {nothing, {}}}},
  };
  for (const Case& c : cases) {
    // A new session for each case, so changes do not leak from one case into the next.
    Page page;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const std::string push = page.push([&] { step.change(page); });
      // Adds the case, the step counted from 1 and the push to failure messages until this round
      // of the loop ends.
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1) + ": " + push);
      // An empty list demands that no push came at all. Without this check such a step would pass
      // whatever was sent.
      if (step.expected.empty()) {
        EXPECT_EQ(push, "") << "nothing changed";
      }
      for (const std::string& part : step.expected)
        EXPECT_NE(push.find(part), std::string::npos) << part;
    }
  }
}

// What the browser shows of one element: whether it is hidden and the text it holds, as the
// runtime leaves it after the first page and the updates since.
struct Shown {
  bool hidden = false;
  std::string text;
  // Compares the hidden flag and the text together.
  bool operator==(const Shown&) const = default;
};

// Lets googletest print a readable state when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
  return out << (shown.hidden ? "hidden" : "shown") << " \"" << shown.text << '"';
}

bool hidesByStyle(const std::string& style)
{
  // Matches the exact spelling without a blank after the colon, so the style must be written that
  // way.
  return style.find("display:none") != std::string::npos;
}

// Reads the element `id` where `html` writes it, if it does.
void readFrom(const std::string& html, const std::string& id, Shown& shown)
{
  // The leading blank and the closing quote make this match a whole id attribute: looking for o1
  // finds neither o12 nor an attribute whose name merely ends in id.
  const std::size_t at = html.find(" id=\"" + id + '"');
  if (at == std::string::npos)
    return;
  // Cuts out the start tag around the id, so that a style belonging to another element is not
  // taken for this one's.
  const std::size_t tagStart = html.rfind('<', at), tagEnd = html.find('>', at);
  const std::string tag = html.substr(tagStart, tagEnd - tagStart);
  const std::size_t style = tag.find(" style=\"");
  // 8 is the length of the searched text, blank and opening quote included, so the search for the
  // closing quote begins at the value. A tag without a style counts as shown.
  shown.hidden = style != std::string::npos &&
                 hidesByStyle(tag.substr(style, tag.find('"', style + 8) - style));
  // Takes the text up to the next tag, which suits elements that hold only text: <span
  // id="o5">new</span> gives "new", and an empty placeholder gives "".
  shown.text = html.substr(tagEnd + 1, html.find('<', tagEnd) - tagEnd - 1);
}

// Applies the operations of `update` to `shown`, as the runtime does to the element `id`.
void apply(const std::string& update, const std::string& id, Shown& shown)
{
  // Throws on text that is not JSON, the empty string included, so callers leave out empty
  // updates.
  const boost::json::value parsed = boost::json::parse(update);
  const boost::json::array* ops = parsed.is_object() && parsed.as_object().contains("ops")
                                      ? &parsed.as_object().at("ops").as_array()
                                      : nullptr;
  // An update without operations leaves the element as it was.
  if (!ops)
    return;
  // Operations take effect in the order they are listed, so a later one builds on the result of an
  // earlier one.
  for (const boost::json::value& value : *ops) {
    const boost::json::object& op = value.as_object();
    const std::string kind(op.at("op").as_string());
    const std::string html = op.contains("html") ? std::string(op.at("html").as_string()) : "";
    if (op.at("id").as_string() != id) {
      readFrom(html, id, shown); // written again inside another element
      continue;
    }
    // Only the flag changes. The text stays what the browser last received, which reveals a show
    // that comes without the new text.
    if (kind == "hide" || kind == "show") {
      shown.hidden = kind == "hide";
    } else if (kind == "replace") {
      readFrom(html, id, shown);
    } else if (kind == "content") {
      // New contents leave the start tag alone, so a hidden element stays hidden.
      shown.text = html;
    } else if (kind == "attrs") {
      const boost::json::object& set = op.at("set").as_object();
      // The new value replaces the whole style attribute. If it lacks display:none, the element
      // becomes visible even without a show operation.
      if (set.contains("style"))
        shown.hidden = hidesByStyle(std::string(set.at("style").as_string()));
      // Taking the style away takes its display:none with it.
      for (const boost::json::value& removed : op.at("remove").as_array())
        if (removed.as_string() == "style")
          shown.hidden = false;
    }
  }
}

struct VisibilityStep {
  std::function<void(Wt::WText&)> change; // in one update
  // For a hidden state, {true} is enough, since its text is not compared.
  Shown expected;                         // text "T": the text the widget started with
};

struct VisibilityCase {
  const char* name;
  std::vector<VisibilityStep> steps;
};

// A free function, like show below, so that the table can name it directly as a change.
void hide(Wt::WText& t)
{
  t.hide();
}
void show(Wt::WText& t)
{
  t.show();
}
std::function<void(Wt::WText&)> setText(const char* text)
{
  // Captures only the pointer, so the text must outlive the returned function, as string literals
  // do.
  return [text](Wt::WText& t) { t.setText(text); };
}
std::function<void(Wt::WText&)> all(std::vector<std::function<void(Wt::WText&)>> changes)
{
  // Runs the changes one after another inside a single update. The list is copied into the
  // function, so it outlives the call to all().
  return [changes](Wt::WText& t) {
    for (const auto& change : changes)
      change(t);
  };
}

TEST(WidgetUpdates, HidingShowingAndChangingInAnyOrderShowWhatTheWidgetHolds)
{
  // What matters is how steps are split into updates. In "hidden, changed while hidden, shown
  // later", the element must stay hidden through the text change and then appear with "new", not
  // with the text it had when it was hidden.
  const VisibilityCase cases[] = {
      {"hidden, then changed and shown (an in-place editor saving)",
       {{hide, {true}}, {all({setText("new"), show}), {false, "new"}}}},
      {"hidden, then shown and changed",
       {{hide, {true}}, {all({show, setText("new")}), {false, "new"}}}},
      {"hidden, changed and shown in one update",
       {{all({hide, setText("new"), show}), {false, "new"}}}},
      {"hidden and changed, shown in the next update",
       {{all({hide, setText("new")}), {true}}, {show, {false, "new"}}}},
      {"changed and hidden", {{all({setText("new"), hide}), {true}}, {show, {false, "new"}}}},
      {"hidden, then shown", {{hide, {true}}, {show, {false, "T"}}}},
      {"hidden and shown in one update", {{all({hide, show}), {false, "T"}}}},
      {"hidden, changed while hidden, shown later",
       {{hide, {true}}, {setText("new"), {true}}, {show, {false, "new"}}}},
      {"hidden, then shown, changed and hidden again in one update",
       {{hide, {true}}, {all({show, setText("new"), hide}), {true}}, {show, {false, "new"}}}},
      {"renamed twice: hidden, changed and shown, twice",
       {{hide, {true}},
        {all({setText("one"), show}), {false, "one"}},
        {hide, {true}},
        {all({setText("two"), show}), {false, "two"}}}},
  };
  // The plain text and one whose start tag carries a style of its own.
  for (const bool styled : {false, true}) {
    for (const VisibilityCase& c : cases) {
      Page page;
      Wt::WText& text = styled ? *page.styled : *page.quiet;
      // Read once: the changes in the table alter text and visibility but never the id.
      const std::string id = text.id();
      Shown shown;
      readFrom(page.page, id, shown);
      // Confirms the starting point, visible and with its first text. ASSERT ends the test here,
      // because replaying updates on a wrong start would tell nothing.
      ASSERT_EQ(shown, (Shown{false, text.text().toUTF8()}));
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const std::string update = page.push([&] { c.steps[i].change(text); });
        SCOPED_TRACE(std::string(styled ? "styled, " : "") + c.name + ", step " +
                     std::to_string(i + 1) + ": " + update);
        // No push is allowed, for example when hiding and showing cancel out in one update. The
        // model then keeps its state and is still compared below.
        if (!update.empty())
          apply(update, id, shown);
        Shown expected = c.steps[i].expected;
        // Replaces the marker with the text that Page's constructor gave to the chosen widget, so
        // the same table serves both.
        if (expected.text == "T")
          expected.text = styled ? "styled" : "quiet";
        // A hidden element's text does not matter (a placeholder holds none).
        if (expected.hidden)
          EXPECT_TRUE(shown.hidden) << shown;
        else
          EXPECT_EQ(shown, expected);
      }
    }
  }
}

} // namespace
