#include <Wt/WWidget.h>

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WCompositeWidget.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WDialog.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>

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
    text = impl->addNew<Wt::WText>("impl");
    setImplementation(std::move(impl));
  }
  Wt::WText* text;
};

// A rendered page with a widget of every kind that holds others, each holding a text.
struct Page {
  Wt::Test::WTestEnvironment env;
  Wt::WApplication app{env};
  Wt::WContainerWidget* middle;
  Wt::WText* deep;
  Wt::WText* bound;
  Box* box;
  Wt::WStackedWidget* stack;
  Wt::WText* firstPage;
  Wt::WText* hidden;
  Wt::WContainerWidget* list;
  Wt::WText* quiet;
  Wt::WDialog* dialog;

  Page()
  {
    Wt::WContainerWidget* root = app.root();
    middle = root->addNew<Wt::WContainerWidget>()->addNew<Wt::WContainerWidget>();
    deep = middle->addNew<Wt::WContainerWidget>()->addNew<Wt::WText>("deep");
    auto* t = root->addNew<Wt::WTemplate>(Wt::WString::fromUTF8("<p>${item}</p>"));
    bound = t->bindWidget("item", std::make_unique<Wt::WText>("bound"));
    box = root->addNew<Box>();
    stack = root->addNew<Wt::WStackedWidget>();
    firstPage = stack->addNew<Wt::WText>("first page");
    stack->addNew<Wt::WText>("second page");
    hidden = root->addNew<Wt::WText>("was hidden");
    hidden->hide();
    list = root->addNew<Wt::WContainerWidget>();
    list->addNew<Wt::WText>("listed");
    quiet = root->addNew<Wt::WText>("quiet");
    dialog = app.addChild(std::make_unique<Wt::WDialog>("Title"));
    dialog->contents()->addNew<Wt::WText>("in dialog");
    app.enableUpdates(true);
    env.renderPage();
  }

  // The push that `change` causes, or "" when there is none.
  std::string push(const std::function<void()>& change)
  {
    const std::size_t before = env.pushes().size();
    env.post([&] {
      change();
      app.triggerUpdate();
    });
    env.runPostedTasks();
    return env.pushes().size() == before ? std::string() : env.pushes().back();
  }
};

struct Step {
  std::function<void(Page&)> change;
  std::vector<std::string> expected;  // parts of the push; none: no push at all
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const auto nothing = [](Page&) {};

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
        {[](Page& p) { static_cast<Wt::WText*>(p.list->widget(1))->setText("changed"); }, {"changed"}},
        {[](Page& p) { p.list->removeWidget(p.list->widget(1)); }, {"\"op\":\"remove\""}},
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
           p.deep->setText("deep both");
           p.box->text->setText("impl both");
         },
         {"deep both", "impl both"}},
        {nothing, {}}}},
  };
  for (const Case& c : cases) {
    Page page;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const std::string push = page.push([&] { step.change(page); });
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1) + ": " + push);
      if (step.expected.empty()) {
        EXPECT_EQ(push, "") << "nothing changed";
      }
      for (const std::string& part : step.expected)
        EXPECT_NE(push.find(part), std::string::npos) << part;
    }
  }
}

} // namespace
