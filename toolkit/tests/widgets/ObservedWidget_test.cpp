/*
 * Checks that observing pointers and signal connections notice when their object is destroyed. The
 * first case removes widgets from a container while observers, a weak token and a connected button
 * live on. The second uses a plain observable value to show that observation belongs to one object
 * and does not travel with copies.
 */
#include <Wt/Core/observing_ptr.h>

#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Value : Wt::Core::observable {
  int number = 0;
};

TEST(ObservedWidget, ObserversSeeTheWidgetGoWhateverOutlivesIt)
{
  Wt::WContainerWidget box;
  auto* text = box.addNew<Wt::WText>("t");
  Wt::Core::observing_ptr<Wt::WText> first(text);
  Wt::Core::observing_ptr<Wt::WWidget> second(first);
  Wt::Core::observing_ptr<Wt::WText> never(box.addNew<Wt::WText>("u"));
  std::weak_ptr<const void> token = text->observerToken();
  int clicks = 0;
  auto* button = box.addNew<Wt::WPushButton>("b");
  // Counts through a pointer to a variable of the test, so the number can still be read after the
  // widget is gone.
  struct Counter : Wt::WText {
    int* clicks = nullptr;
    void count() { ++*clicks; }
  };
  auto* counter = box.addNew<Counter>();
  counter->clicks = &clicks;
  button->clicked().connect(counter, &Counter::count);

  button->clicked().emit();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(first.get(), text);
  EXPECT_EQ(second.get(), text);
  EXPECT_FALSE(token.expired());

  // The result of removeWidget is not kept, so the widget is destroyed right here.
  box.removeWidget(text);
  box.removeWidget(counter);
  button->clicked().emit();
  EXPECT_EQ(clicks, 1) << "the slot of a destroyed widget never runs";
  EXPECT_TRUE(first.observedDeleted());
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_TRUE(token.expired());
  EXPECT_NE(never.get(), nullptr) << "the others are untouched";
}

TEST(ObservedWidget, ACopyIsObservedOnItsOwn)
{
  auto original = std::make_unique<Value>();
  Wt::Core::observing_ptr<Value> watchOriginal(original.get());
  Value copy = *original;
  Wt::Core::observing_ptr<Value> watchCopy(&copy);
  // Neither copy construction nor assignment may tie the copy to the original's observers:
  // destroying the original must leave watchCopy untouched.
  copy = *original;
  original.reset();
  EXPECT_TRUE(watchOriginal.observedDeleted());
  EXPECT_EQ(watchCopy.get(), &copy);

  Value unobserved;
  // A pointer that never observed anything is null but does not report a deletion, which keeps
  // "never set" apart from "gone".
  EXPECT_FALSE(Wt::Core::observing_ptr<Value>().observedDeleted());
  watchCopy.reset(&unobserved);
  EXPECT_EQ(watchCopy.get(), &unobserved);
}

} // namespace
