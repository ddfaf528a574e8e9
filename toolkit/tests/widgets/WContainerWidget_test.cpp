#include <Wt/WContainerWidget.h>

#include <Wt/WText.h>

#include "widgets/RenderContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The texts of `list`'s children as its HTML shows them, in order.
std::vector<std::string> writtenTexts(Wt::WContainerWidget& list)
{
  Wt::detail::RenderContext context(nullptr);
  const std::string html = context.html(list);
  std::vector<std::string> texts;
  for (std::size_t at = html.find("<span"); at != std::string::npos; at = html.find("<span", at + 1)) {
    const std::size_t from = html.find('>', at) + 1;
    texts.push_back(html.substr(from, html.find('<', from) - from));
  }
  return texts;
}

} // namespace

// Taking out the first child leaves an empty place that goes with others later: whatever is
// taken out or put in where, the container shows and finds its children as a plain list would.
TEST(WContainerWidget, ChildrenStayInOrderWhateverIsTakenOutOrPutInWhere)
{
  Wt::WContainerWidget list;
  std::vector<Wt::WText*> expected;
  int made = 0;
  const auto add = [&](int index) {
    auto text = std::make_unique<Wt::WText>(std::to_string(made++));
    expected.insert(expected.begin() + index, text.get());
    list.insertWidget(index, std::move(text));
  };
  const auto remove = [&](int index) {
    Wt::WWidget* child = list.widget(index);
    ASSERT_EQ(child, expected[index]);
    EXPECT_EQ(list.removeWidget(child).get(), child);
    expected.erase(expected.begin() + index);
  };

  // A list that keeps its last ten, then the other places things come and go.
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"forty appended, the first taken out past ten",
       [&] {
         for (int i = 0; i < 40; ++i) {
           add(static_cast<int>(expected.size()));
           if (expected.size() > 10)
             remove(0);
         }
       }},
      {"one put first", [&] { add(0); }},
      {"one put in the middle", [&] { add(5); }},
      {"the last taken out", [&] { remove(static_cast<int>(expected.size()) - 1); }},
      {"one from the middle taken out", [&] { remove(3); }},
      {"the first three taken out", [&] { remove(0), remove(0), remove(0); }},
      {"all but one taken out from the front", [&] {
         while (expected.size() > 1)
           remove(0);
       }},
      {"the last one taken out", [&] { remove(0); }},
      {"two appended", [&] { add(0), add(1); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_EQ(list.count(), static_cast<int>(expected.size()));
    std::vector<std::string> texts;
    for (int i = 0; i < list.count(); ++i) {
      EXPECT_EQ(list.widget(i), expected[i]);
      EXPECT_EQ(list.indexOf(expected[i]), i);
      texts.push_back(expected[i]->text().toUTF8());
    }
    EXPECT_EQ(list.widget(list.count()), nullptr);
    const std::vector<Wt::WWidget*> children = list.children();
    EXPECT_TRUE(std::equal(children.begin(), children.end(), expected.begin(), expected.end()));
    EXPECT_EQ(writtenTexts(list), texts);
  }

  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.widget(0), nullptr);
}
