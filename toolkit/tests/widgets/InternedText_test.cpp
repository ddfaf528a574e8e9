/*
 * Checks that equal texts are held once in a shared pool and that an entry lasts as long as some
 * handle to it. One case works on handles directly; others render widgets, whose class lists and
 * start tags live in the pool, or let many threads make and drop handles at once. The last two
 * look at the updates that come from comparing a widget's new start tag with the one it kept. Pool
 * sizes are compared with a size noted earlier, not with fixed numbers, because the pool is shared
 * by the whole process.
 */
#include "widgets/InternedText.h"

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include "widgets/RenderContext.h"

#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Wt::detail::InternedText;

bool contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// A chat line: a block text with one style class.
std::unique_ptr<Wt::WText> line(const std::string& text, const std::string& styleClass = "chat-msg")
{
  auto t = std::make_unique<Wt::WText>(text);
  // A block text is rendered as a div, which the expected "</div>" in the threaded case relies on.
  t->setInline(false);
  t->setStyleClass(styleClass);
  return t;
}

TEST(InternedText, EqualTextsShareOneEntryThatTheLastHandleRemoves)
{
  const std::size_t before = InternedText::poolSize();
  auto first = std::make_unique<InternedText>(std::string_view("<div class=\"shared-one\">"));
  InternedText second(std::string("<div class=\"shared-one\">"));
  InternedText other(std::string_view("<div class=\"shared-two\">"));
  // Three handles but two different texts, hence two new entries.
  EXPECT_EQ(InternedText::poolSize(), before + 2);
  // Addresses are compared here, not characters: both handles must point into the same stored
  // text.
  EXPECT_EQ(first->view().data(), second.view().data()) << "one text for both";
  EXPECT_EQ(second.view(), "<div class=\"shared-one\">");

  InternedText copy = second;
  InternedText moved = std::move(other);
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(moved.view(), "<div class=\"shared-two\">");
  // From here the first text is held by copy alone and the second by moved alone, so both entries
  // must still be there.
  first.reset();
  second = InternedText();
  EXPECT_EQ(InternedText::poolSize(), before + 2) << "the copy still holds the first text";
  EXPECT_EQ(copy.view(), "<div class=\"shared-one\">");

  // After release() the handle no longer counts itself out, so raw stands for one reference that
  // somebody must take back. share() adds a reference of its own; adopt() takes over the released
  // one, and its unnamed result drops it at once. Sharing has to come first: adopting first would
  // remove the last reference and leave raw dangling.
  const auto* raw = copy.release();
  InternedText shared = InternedText::share(raw);
  InternedText::adopt(raw);
  EXPECT_EQ(shared.view(), "<div class=\"shared-one\">");
  shared = InternedText();
  // With shared and moved emptied, no handle to either text is left, so the pool is back at its
  // starting size.
  moved = InternedText();
  EXPECT_EQ(InternedText::poolSize(), before);
  EXPECT_TRUE(InternedText(std::string_view()).empty());
  EXPECT_EQ(InternedText::poolSize(), before) << "an empty text makes no entry";
}

TEST(InternedText, WidgetsDestroyedLeaveNoTextsBehind)
{
  // Rendering works here without an application, so the pool holds nothing on behalf of a page.
  Wt::detail::RenderContext context(nullptr);
  const std::size_t before = InternedText::poolSize();
  for (int i = 0; i < 500; ++i) {
    auto shared = line("a");
    auto own = line("b", "cycle-" + std::to_string(i));
    own->setId("cycle-id-" + std::to_string(i)); // kept with its id: never shared
    const std::string html = context.html(*shared) + context.html(*own);
    ASSERT_TRUE(contains(html, "class=\"cycle-" + std::to_string(i) + "\"")) << html;
    context.html(*own); // rendered again: the tag it keeps is the same
    // The four entries are the class lists "chat-msg" and "cycle-i" and one start tag for each
    // widget. Both widgets die at the end of the round, so a text left behind would raise the
    // count in the very next round.
    ASSERT_EQ(InternedText::poolSize(), before + 4)
        << "cycle " << i << ": two class lists, two tags";
  }
  EXPECT_EQ(InternedText::poolSize(), before);
}

TEST(InternedText, WidgetsOfManyThreadsRenderAndDropTheirTextsAtOnce)
{
  const std::size_t before = InternedText::poolSize();
  constexpr int threads = 8, perThread = 300, classes = 5;
  std::vector<std::vector<std::unique_ptr<Wt::WText>>> kept(threads);
  // Each thread writes only to its own element of kept and wrong, both sized beforehand, so
  // neither needs a lock.
  std::vector<int> wrong(threads, 0);
  {
    // A jthread joins when it is destroyed, so the end of this block waits for all workers before
    // the results are read.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([t, &kept, &wrong] {
        Wt::detail::RenderContext context(nullptr);
        for (int i = 0; i < perThread; ++i) {
          const std::string styleClass = "threaded-" + std::to_string(i % classes);
          auto text = line("x", styleClass);
          if (!contains(context.html(*text), "class=\"" + styleClass + "\">x</div>"))
            ++wrong[t];
          // Half of them are dropped at once, while the other threads still render.
          if (i % 2 == 0)
            kept[t].push_back(std::move(text));
        }
      });
    }
  }
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // Five classes with two entries each make 10, although 8 threads keep 150 widgets each.
  EXPECT_EQ(InternedText::poolSize(), before + 2 * classes)
      << "one class list and one tag per class, for all threads";
  {
    // The widgets are now destroyed by several threads at once, so last handles to the same entry
    // are dropped concurrently.
    std::vector<std::jthread> workers;
    for (auto& texts : kept)
      workers.emplace_back([&texts] { texts.clear(); });
  }
  EXPECT_EQ(InternedText::poolSize(), before);
}

// Texts spread over the whole pool: threads that make and drop handles to equal texts at once
// always meet on one entry per text, and the last handle anywhere removes it.
TEST(InternedText, EqualTextsOfManyThreadsShareOneEntry)
{
  const std::size_t before = InternedText::poolSize();
  constexpr int threads = 8, texts = 1000, rounds = 20;
  const auto text = [](int i) { return "<span class=\"pooled-" + std::to_string(i) + "\">"; };
  // Holds the address of each text as each thread saw it; void pointers make the later comparison
  // one of addresses, not of characters.
  std::vector<std::vector<const void*>> seen(threads, std::vector<const void*>(texts));
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([t, &seen, &text] {
        std::vector<InternedText> held(texts);
        for (int round = 0; round < rounds; ++round)
          for (int i = 0; i < texts; ++i) {
            // Made from a view and from a string in turn; dropped and made again in between.
            held[static_cast<std::size_t>(i)] =
                (round + i) % 2 ? InternedText(std::string_view(text(i))) : InternedText(text(i));
            // Round 0 drops texts 0, 3, 6 and so on, round 1 drops 1, 4, 7. Entries can thus lose
            // their last handle in one thread while another asks for the same text.
            if (i % 3 == round % 3)
              held[static_cast<std::size_t>(i)] = InternedText();
          }
        // The last round, 19, dropped the texts with i % 3 == 1. This pass makes sure that every
        // text is held again before the addresses are noted.
        for (int i = 0; i < texts; ++i)
          held[static_cast<std::size_t>(i)] = InternedText(text(i));
        for (int i = 0; i < texts; ++i)
          seen[t][static_cast<std::size_t>(i)] = held[static_cast<std::size_t>(i)].view().data();
        // Every thread holds all the texts until all have looked.
        static std::barrier all(threads);
        // Being static, the barrier is one object for all workers. Without the wait, a thread
        // could finish and drop its handles before another had made its own, and the entry might
        // be created again at a different address.
        all.arrive_and_wait();
      });
  }
  for (int t = 1; t < threads; ++t)
    EXPECT_EQ(seen[static_cast<std::size_t>(t)], seen[0]) << "thread " << t;
  EXPECT_EQ(InternedText::poolSize(), before);
}

// Two lines that sent one shared tag: only the one whose class changes gets an attribute
// update; the other, whose text changes, gets its contents only.
TEST(InternedText, OnlyTheWidgetWhoseAttributeChangedSendsIt)
{
  Wt::Test::WTestEnvironment env;
  Wt::WApplication app(env);
  auto* list = app.root()->addNew<Wt::WContainerWidget>();
  auto* first = list->addWidget(line("one"));
  auto* second = list->addWidget(line("two"));
  auto* button = app.root()->addNew<Wt::WPushButton>("go");
  // Sends the start tags that the later updates are compared with.
  env.renderPage();
  const std::size_t rendered = InternedText::poolSize();

  button->clicked().connect([&] {
    first->addStyleClass("changed");
    first->setText("one again");
    second->setText("two again");
    for (int i = 0; i < 50; ++i)
      list->addWidget(line("more"));
  });
  env.click(button);
  const std::string update = env.updates().back();
  // The class attribute is sent as a whole list, not as the one added name, and nothing needs
  // removing.
  EXPECT_TRUE(contains(update, "{\"op\":\"attrs\",\"id\":\"" + first->id() +
                                   "\",\"set\":{\"class\":\"chat-msg changed\"},\"remove\":[]}"))
      << update;
  EXPECT_TRUE(contains(update, "{\"op\":\"content\",\"id\":\"" + second->id() +
                                   "\",\"html\":\"two again\"}"))
      << update;
  EXPECT_FALSE(contains(update, "\"op\":\"attrs\",\"id\":\"" + second->id() + "\"")) << update;
  EXPECT_EQ(InternedText::poolSize(), rendered + 2)
      << "the changed class list and tag are new; the fifty appended lines share those already "
         "sent";

  // The earlier lambda stays connected and runs again on this click. It adds "changed" to the
  // first line once more, which alters nothing, so only the second line may send attributes.
  button->clicked().connect([&] { second->addStyleClass("changed"); });
  env.click(button);
  EXPECT_TRUE(contains(env.updates().back(), "{\"op\":\"attrs\",\"id\":\"" + second->id() +
                                                 "\",\"set\":{\"class\":\"chat-msg changed\"}"))
      << env.updates().back();
  EXPECT_FALSE(contains(env.updates().back(), "\"op\":\"attrs\",\"id\":\"" + first->id() + "\""))
      << "the tag it shares now has not changed for it";
}

// Children write into the page through their parents: each widget still keeps its own start
// tag, which the next update compares with.
TEST(InternedText, NestedWidgetsKeepTheirOwnStartTags)
{
  Wt::Test::WTestEnvironment env;
  Wt::WApplication app(env);
  auto* outer = app.root()->addNew<Wt::WContainerWidget>();
  outer->setStyleClass("nest-outer");
  auto* middle = outer->addNew<Wt::WContainerWidget>();
  middle->setStyleClass("nest-middle");
  auto* inner = middle->addWidget(line("deep", "nest-inner"));
  auto* button = app.root()->addNew<Wt::WPushButton>("go");
  env.renderPage();

  // One level at a time: the innermost, then the outermost.
  const std::pair<Wt::WWidget*, const char*> steps[] = {{inner, "nest-inner changed"},
                                                        {outer, "nest-outer changed"}};
  for (const auto& [widget, classes] : steps) {
    auto connection = button->clicked().connect([widget] { widget->addStyleClass("changed"); });
    env.click(button);
    // Without this, the second click would run the first step's lambda as well as its own.
    connection.disconnect();
    const std::string update = env.updates().back();
    EXPECT_TRUE(contains(update, "{\"op\":\"attrs\",\"id\":\"" + widget->id() +
                                     "\",\"set\":{\"class\":\"" + classes + "\"},\"remove\":[]}"))
        << update;
    for (Wt::WWidget* other : {static_cast<Wt::WWidget*>(outer), static_cast<Wt::WWidget*>(middle),
                               static_cast<Wt::WWidget*>(inner)})
      if (other != widget) {
        // Searching for the id alone rules out every kind of operation on the other two widgets,
        // including one that would send a parent again because its child changed.
        EXPECT_FALSE(contains(update, "\"id\":\"" + other->id() + "\"")) << update;
      }
  }
}

} // namespace
