/*
 * Checks how a template turns its text into markup by filling placeholders with strings, widgets,
 * messages and conditional blocks. Each case sets a text, binds names to values and compares the
 * rendered element, mostly through inner(), which strips the element's own tags. The fixture
 * writes message files for two languages and loads them into an application, so translated texts
 * resolve. Later cases cover rebinding, a change of locale, an overridden resolver and markup that
 * the filter refuses.
 */
#include <Wt/WTemplate.h>

#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// The inner HTML of the template's element (what its text became).
std::string inner(const std::string& html)
{
  // The first '>' ends the element's start tag and the last "</" begins its end tag, so nested
  // markup stays whole: "<div><p>x</p></div>" gives "<p>x</p>".
  const auto open = html.find('>');
  const auto close = html.rfind("</");
  return html.substr(open + 1, close - open - 1);
}

class TemplateTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The test's name is part of the folder name, so the cases of this fixture do not share files.
    folder_ = std::filesystem::temp_directory_path() /
              ("wt-template-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // bundle reads it.
    std::ofstream(folder_ / "texts.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><messages>"
           "<message id=\"greeting\">Hello <b>world</b></message>"
           "<message id=\"page\"><div class=\"page\">${title} ${tr:greeting}</div></message>"
           "</messages>";
    // Only "greeting" is translated; "page" is left out, so under this locale it must come from
    // the default file.
    std::ofstream(folder_ / "texts_th.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><messages>"
           "<message id=\"greeting\">สวัสดี</message></messages>";
    app_ = std::make_unique<Wt::WApplication>(env_);
    // The bundle gets the path without an extension and finds "texts.xml" and "texts_th.xml" from
    // it.
    app_->messageResourceBundle().use((folder_ / "texts").string());
  }

  void TearDown() override
  {
    // The application goes first, while the folder its bundle was loaded from still exists.
    app_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  Wt::Test::WTestEnvironment env_;
  std::unique_ptr<Wt::WApplication> app_;
};

// One row of the table: bind prepares the fresh template made from text, and name only labels a
// failure.
struct Case {
  const char* name;
  const char* text;
  std::function<void(Wt::WTemplate&)> bind;
  const char* expected;
};

TEST_F(TemplateTest, FillsPlaceholdersConditionsAndEscapes)
{
  const Case cases[] = {
      {"variable", "<p>${a}</p>", [](Wt::WTemplate& t) { t.bindString("a", "x"); }, "<p>x</p>"},
      {"unbound variable", "<p>${missing}</p>", [](Wt::WTemplate&) {}, "<p>?" "?missing?" "?</p>"},
      {"plain string escaped", "${a}",
       [](Wt::WTemplate& t) { t.bindString("a", "<b>&\"", Wt::TextFormat::Plain); },
       "&lt;b&gt;&amp;&quot;"},
      {"xhtml string filtered", "${a}",
       [](Wt::WTemplate& t) { t.bindString("a", "<b onclick=\"evil()\">x</b><script>evil()</script>"); },
       "<b>x</b>"},
      {"unsafe string kept", "${a}",
       [](Wt::WTemplate& t) { t.bindString("a", "<i data-x=\"1\">y</i>", Wt::TextFormat::UnsafeXHTML); },
       "<i data-x=\"1\">y</i>"},
      {"integer", "n=${n}", [](Wt::WTemplate& t) { t.bindInt("n", 42); }, "n=42"},
      {"empty", "[${e}]", [](Wt::WTemplate& t) { t.bindEmpty("e"); }, "[]"},
      {"condition off", "a${<c>}b${</c>}d", [](Wt::WTemplate&) {}, "ad"},
      {"condition on", "a${<c>}b${</c>}d", [](Wt::WTemplate& t) { t.setCondition("c", true); }, "abd"},
      {"condition set and unset", "a${<c>}b${</c>}d",
       [](Wt::WTemplate& t) {
         // The last call for a name wins, and setting d does not bring back c. The "d" in the
         // expected "ad" is literal text, not the condition.
         t.setCondition("c", true);
         t.setCondition("d", true);
         t.setCondition("c", false);
       },
       "ad"},
      {"condition cleared", "a${<c>}b${</c>}d${e}",
       [](Wt::WTemplate& t) {
         // clear() forgets conditions and bindings alike: "b" vanishes again and e counts as
         // unbound.
         t.setCondition("c", true);
         t.bindString("e", "e");
         t.clear();
       },
       "ad?" "?e?" "?"},
      {"nested conditions", "${<c>}1${<d>}2${</d>}3${</c>}",
       [](Wt::WTemplate& t) { t.setCondition("c", true); }, "13"},
      {"translated message", "<p>${tr:greeting}</p>", [](Wt::WTemplate&) {}, "<p>Hello <b>world</b></p>"},
      {"literal dollar", "$${a} costs $5", [](Wt::WTemplate&) {}, "${a} costs $5"},
  };
  for (const auto& c : cases) {
    Wt::WTemplate t(Wt::WString::fromUTF8(c.text));
    c.bind(t);
    EXPECT_EQ(inner(env_.html(&t)), c.expected) << c.name;
  }
}

TEST_F(TemplateTest, RendersBoundWidgetsAndNestedTemplates)
{
  // The placeholder ${id:text} becomes the id of the widget bound as "text", not its contents.
  Wt::WTemplate outer(Wt::WString::fromUTF8("<div>${inner} ${text} ${id:text}</div>"));
  // The nested template resolves ${v} from its own bindings, so "v" is bound on it and not on
  // outer.
  auto* nested = outer.bindWidget("inner", std::make_unique<Wt::WTemplate>(Wt::WString::fromUTF8("<i>${v}</i>")));
  nested->bindString("v", "deep");
  auto* text = outer.bindWidget("text", std::make_unique<Wt::WText>("plain & <simple>", Wt::TextFormat::Plain));
  const std::string html = env_.html(&outer);
  EXPECT_NE(html.find("<i>deep</i>"), std::string::npos) << html;
  EXPECT_NE(html.find("plain &amp; &lt;simple&gt;"), std::string::npos) << html;
  EXPECT_NE(html.find(" " + text->id() + "</div>"), std::string::npos) << html;
  EXPECT_EQ(outer.resolveWidget("text"), text);

  // Binding a null widget takes the old one away and leaves the name without a widget.
  outer.bindWidget("text", std::unique_ptr<Wt::WWidget>());
  EXPECT_EQ(outer.resolveWidget("text"), nullptr);
}

TEST_F(TemplateTest, BindingANameAgainReplacesWhatWasBound)
{
  // The names stand in the text in another order than they are bound below; the output follows the
  // text.
  Wt::WTemplate t(Wt::WString::fromUTF8("${b}|${a}|${c}"));
  Wt::Core::observing_ptr<Wt::WText> first = t.bindNew<Wt::WText>("a", "one");
  t.bindString("b", "two");
  t.bindNew<Wt::WText>("c", "three");
  // Only "a" and "c" are widgets; the string bound to "b" is no child.
  EXPECT_EQ(t.children().size(), 2u);

  // A name holds either a string or a widget. Binding a string destroys the widget that was there,
  // and binding a widget to "b" below removes its string.
  t.bindString("a", "text");
  EXPECT_TRUE(first.observedDeleted());
  EXPECT_EQ(t.resolveWidget("a"), nullptr);
  EXPECT_EQ(t.resolveStringValue("a")->toUTF8(), "text");
  auto* widget = t.bindNew<Wt::WText>("b", "widget");
  EXPECT_EQ(t.resolveStringValue("b"), nullptr);
  t.bindEmpty("c");
  // bindEmpty leaves a value that is present but empty, unlike an unbound name, whose value is
  // null. The assertion also guards the dereference that follows.
  ASSERT_NE(t.resolveStringValue("c"), nullptr);
  EXPECT_EQ(t.resolveStringValue("c")->toUTF8(), "");
  EXPECT_EQ(t.children(), std::vector<Wt::WWidget*>{widget});
  EXPECT_EQ(inner(env_.html(&t)), "<span id=\"" + widget->id() + "\">widget</span>|text|");

  std::unique_ptr<Wt::WWidget> taken = t.removeWidget(widget);
  EXPECT_EQ(taken.get(), widget);
  EXPECT_EQ(widget->parent(), nullptr);
  EXPECT_EQ(inner(env_.html(&t)), "?" "?b?" "?|text|");

  // "a" holds a string at this point, so there is no widget to hand out and the string must stay.
  EXPECT_EQ(t.removeWidget("a"), nullptr);
  EXPECT_EQ(t.resolveStringValue("a")->toUTF8(), "text");
  Wt::Core::observing_ptr<Wt::WText> last = t.bindNew<Wt::WText>("c", "last");
  t.clear();
  EXPECT_TRUE(last.observedDeleted());
  EXPECT_EQ(t.resolveStringValue("a"), nullptr);
  EXPECT_TRUE(t.children().empty());
}

TEST_F(TemplateTest, TranslatedTemplateFollowsTheLocale)
{
  // The text is a message key, and the message itself contains ${title} and ${tr:greeting}, which
  // are filled in like those of a literal text.
  Wt::WTemplate page(Wt::WString::tr("page"));
  page.bindString("title", "T");
  EXPECT_EQ(inner(env_.html(&page)), "<div class=\"page\">T Hello <b>world</b></div>");
  // The same template is rendered again with no other call on it, so both the page and the
  // greeting inside must be looked up anew. Only the greeting changes; the page falls back to the
  // default file.
  app_->setLocale(Wt::WLocale("th"));
  EXPECT_EQ(inner(env_.html(&page)), "<div class=\"page\">T สวัสดี</div>");
}

class CustomTemplate : public Wt::WTemplate {
public:
  using Wt::WTemplate::WTemplate;

protected:
  // Receives the placeholder's name and the words after it. Names not handled here must be passed
  // on to the base class, or ordinary bindings would stop working.
  void resolveString(const std::string& varName, const std::vector<Wt::WString>& args,
                     std::ostream& result) override
  {
    if (varName == "custom")
      result << "C" << args.size();
    else
      Wt::WTemplate::resolveString(varName, args, result);
  }
};

TEST_F(TemplateTest, ResolveStringCanBeOverridden)
{
  // "a b" arrives as two arguments, hence "C2"; "other" takes the base class path and finds its
  // bound string.
  CustomTemplate t(Wt::WString::fromUTF8("${custom a b} ${other}"));
  t.bindString("other", "o");
  EXPECT_EQ(inner(env_.html(&t)), "C2 o");
}

TEST_F(TemplateTest, MalformedXhtmlIsRefusedAndShownEscaped)
{
  Wt::WTemplate t;
  // A refused text is still set: false means that it is shown escaped, not that the old text is
  // kept.
  EXPECT_FALSE(t.setTemplateText("<b>open", Wt::TextFormat::XHTML));
  EXPECT_EQ(inner(env_.html(&t)), "&lt;b&gt;open");
  EXPECT_TRUE(t.setTemplateText("<b>closed</b>", Wt::TextFormat::XHTML));
}

// Past the filter's depth limit literal XHTML goes the way of malformed markup: shown as text.
TEST_F(TemplateTest, DeeplyNestedXhtmlIsShownEscaped)
{
  // Of the three depths only 100 lies within the filter's limit. The tags are balanced each time,
  // so depth alone decides the outcome.
  for (const std::size_t depth : {std::size_t{100}, std::size_t{10'000}, std::size_t{100'000}}) {
    std::string markup;
    for (std::size_t i = 0; i < depth; ++i)
      markup += "<i>";
    markup += "${x}";
    for (std::size_t i = 0; i < depth; ++i)
      markup += "</i>";
    const bool parses = depth == 100;
    Wt::WTemplate t;
    EXPECT_EQ(t.setTemplateText(markup, Wt::TextFormat::XHTML), parses) << depth;
    // The placeholder sits in the innermost element and has to be filled in both outcomes, also
    // when the markup around it is shown as text.
    t.bindString("x", "bound");
    const std::string html = inner(env_.html(&t));
    EXPECT_EQ(html.starts_with("<i><i>"), parses) << depth;
    EXPECT_EQ(html.starts_with("&lt;i&gt;&lt;i&gt;"), !parses) << depth;
    EXPECT_NE(html.find("bound"), std::string::npos) << depth;

    // A plain text widget must draw the line at the same depths and fall back in the same way.
    Wt::WText text;
    EXPECT_EQ(text.setText(markup), parses) << depth;
    EXPECT_EQ(inner(env_.html(&text)).starts_with("&lt;i&gt;"), !parses) << depth;
  }
}

} // namespace
