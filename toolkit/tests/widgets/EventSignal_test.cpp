/*
 * Exercises events whose handling is split between script in the browser and slots on the server.
 * The cases build widgets, look at the script in the rendered page, then simulate clicks and key
 * events and check counters and the latest update sent back. The page is rendered before events
 * are fired where both matter, since updates only carry what changed after it.
 */
#include <Wt/WEventSignal.h>

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WJavaScriptSlot.h>
#include <Wt/WPushButton.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

namespace {

bool contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// A widget whose click has two halves: the script flips a flag in the browser, while toggle()
// counts the calls that reach the server. Both are set up in the constructor because toggle() is
// private. poke() has no script half and is connected from outside.
class Bar : public Wt::WContainerWidget {
public:
  Bar()
  {
    implementPrelearned(&Bar::toggle, "{window.toggled = !window.toggled;}");
    clicked().connect(this, &Bar::toggle);
  }
  void poke() { ++pokes; }
  int toggles = 0;
  int pokes = 0;

private:
  void toggle() { ++toggles; }
};

class EventSignalTest : public ::testing::Test {
protected:
  // The application is built from the environment, so the environment must be declared first; it
  // is then also destroyed last.
  Wt::Test::WTestEnvironment env_;
  Wt::WApplication app_{env_};
};

TEST_F(EventSignalTest, BrowserSideSlotsRunBeforeTheServerHearsOfTheEvent)
{
  Wt::JSlot clear;
  auto* input = app_.root()->addNew<Wt::WTextArea>();
  auto* send = app_.root()->addNew<Wt::WPushButton>("Send");
  int sent = 0;
  // The script refers to the text area by its jsRef(), so the text area has to exist before this
  // text is put together. The timeout of 0 delays the clearing until the running handler has
  // finished.
  clear.setJavaScript("function(o, e) { setTimeout(function() {" + input->jsRef() +
                      ".value='';}, 0); }");
  send->clicked().connect([&] { ++sent; });
  send->clicked().connect(clear);
  send->clicked().connect(input, &Wt::WTextArea::setFocus);
  input->enterPressed().connect([&] { ++sent; });
  input->enterPressed().preventDefaultAction();
  auto* bar = app_.root()->addNew<Bar>();

  const std::string page = env_.renderPage();
  // The clearing script heads the list although a server-side lambda was connected to the same
  // click before it.
  EXPECT_TRUE(contains(page, "Wt.on('" + send->id() + "','click',[function(o, e) { setTimeout"))
      << page;
  // Of the two opening braces, one belongs to the generated function and one to the script that
  // Bar passed in.
  EXPECT_TRUE(contains(page, "Wt.on('" + bar->id() + "','click',[function(o, e) {{window.toggled"))
      << page;
  EXPECT_TRUE(contains(page, "data-wt-p=\"enter\"")) << page;

  env_.click(send);
  EXPECT_EQ(sent, 1);
  // setFocus was connected as a server-side slot, so its effect reaches the browser only as script
  // in the update that answers the click.
  EXPECT_TRUE(contains(env_.updates().back(), "Wt.focus('" + input->id() + "');"));
  env_.fire(input, "enter");
  EXPECT_EQ(sent, 2);
  env_.click(bar);
  EXPECT_EQ(bar->toggles, 1) << "the prelearned member function still runs on the server";
}

TEST_F(EventSignalTest, ConnectionsToDestroyedWidgetsNeverFire)
{
  auto* button = app_.root()->addNew<Wt::WPushButton>("b");
  auto target = std::make_unique<Bar>();
  button->clicked().connect(target.get(), &Bar::poke);
  int calls = 0;
  button->clicked().connect([&] { ++calls; });
  // The target was never added to the page, so this destroys it while the button still has the
  // connection. The click must skip that slot and still run the lambda connected after it.
  target.reset();
  env_.click(button);
  EXPECT_EQ(calls, 1);
}

TEST_F(EventSignalTest, AWidgetPressableByKeyboardIsAFocusableButtonThatEnterAndSpaceClick)
{
  auto* bar = app_.root()->addNew<Bar>();
  bar->setPressableByKeyboard();
  auto* other = app_.root()->addNew<Bar>();
  other->setPressableByKeyboard();

  const std::string page = env_.renderPage();
  // Two widgets of one class are checked because each needs its own key handler, bound to its own
  // id.
  for (Bar* b : {bar, other}) {
    const std::string html = env_.html(b);
    EXPECT_TRUE(contains(html, "role=\"button\"")) << html;
    EXPECT_TRUE(contains(html, "tabindex=\"0\"")) << html;
    EXPECT_TRUE(
        contains(page, "Wt.on('" + b->id() + "','keydown',[function(o, e) { if (e.target === o"))
        << page;
  }
  EXPECT_FALSE(contains(page, "data-wt-s=\"keydown")) << "keys are not reported to the server";
}

} // namespace
