#include <Wt/WString.h>

#include "BundleContext.h"

#include <gtest/gtest.h>

#include <locale>
#include <unordered_set>

using Wt::WString;

TEST(WString, KeepsUtf8AndDecodesIt)
{
  const WString thai = WString::fromUTF8("สวัสดี");
  EXPECT_EQ(thai.toUTF8(), "สวัสดี");
  EXPECT_EQ(thai.value().size(), 6u);
  EXPECT_EQ(thai.value()[0], L'\u0E2A');
  EXPECT_EQ(WString(L"caf\u00e9").toUTF8(), "café");
  EXPECT_TRUE(WString().empty());
  EXPECT_TRUE(WString::Empty.empty());
  EXPECT_EQ(WString(static_cast<const char*>(nullptr)).toUTF8(), "");
  EXPECT_EQ(WString::fromUTF8("a\xff" "b", true).toUTF8(), "a\xEF\xBF\xBD" "b");
}

TEST(WString, NarrowsOneBytePerCharacter)
{
  struct Case {
    const char* utf8;
    const char* narrow;
  } cases[] = {{"Welcome!", "Welcome!"}, {"café", "caf?"}, {"สวัสดี", "??????"}, {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(WString(c.utf8).narrow(std::locale()), c.narrow) << c.utf8;
    EXPECT_EQ(WString(c.utf8).narrow(), c.narrow) << c.utf8;
  }
}

TEST(WString, ComparesByUtf8Bytes)
{
  EXPECT_EQ(WString("guest 1"), WString(std::string("guest 1")));
  EXPECT_NE(WString("Guest"), WString("guest"));
  EXPECT_LT(WString("Zed"), WString("alice"));
  EXPECT_LT(WString("z"), WString("é"));
  EXPECT_LT(WString(""), WString("a"));
  EXPECT_FALSE(WString("a") < WString("a"));
  std::unordered_set<WString> names{"ann", "bob", "ann"};
  EXPECT_EQ(names.size(), 2u);
}

TEST(WString, SubstitutesArgumentsInOnePass)
{
  struct Case {
    WString text;
    const char* expected;
  } cases[] = {
      {WString("{1} and {2}").arg("a").arg(2), "a and 2"},
      {WString("{2}{1}{2}").arg("x").arg("y"), "yxy"},
      {WString("{1}").arg("{2}").arg("no"), "{2}"},
      {WString("{3} {} {x} {1").arg("a"), "{3} {} {x} {1"},
      {WString("{1}").arg(1.5), "1.5"},
      {WString("{1}").arg(-7LL), "-7"},
      {WString("{1}").arg(WString("<{1}>").arg("in")), "<in>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text.toUTF8(), c.expected);
}

TEST(WString, CopiesKeepArgumentsOfTheirOwn)
{
  WString original = WString("{1}-{2}").arg("a");
  WString copy(original);
  WString assigned;
  assigned = original;
  original.arg("b");
  copy.arg("c");
  EXPECT_EQ(original.toUTF8(), "a-b");
  EXPECT_EQ(copy.toUTF8(), "a-c");
  EXPECT_EQ(assigned.toUTF8(), "a-{2}");
  original += "!";
  EXPECT_EQ(copy.args().size(), 2u);
  EXPECT_EQ(assigned.args().size(), 1u);
  const WString& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.toUTF8(), "a-{2}");

  const WString plain("{1}");
  WString fromPlain = plain;
  fromPlain.arg("x");
  EXPECT_EQ(plain.toUTF8(), "{1}");
  EXPECT_TRUE(plain.args().empty());
  EXPECT_EQ(fromPlain.toUTF8(), "x");

  WString nested = WString("[{1}]").arg(WString("<{1}>").arg("in"));
  const WString nestedCopy = nested;
  nested = WString("other");
  EXPECT_EQ(nestedCopy.toUTF8(), "[<in>]");
  EXPECT_EQ(nestedCopy.args().at(0).args().size(), 1u);

  WString localized = WString::tr("some-key").arg(1);
  const WString localizedCopy = localized;
  localized.arg(2);
  EXPECT_EQ(localizedCopy.key(), "some-key");
  EXPECT_EQ(localizedCopy.args().size(), 1u);
}

TEST(WString, ConcatenatesIntoLiterals)
{
  WString text("a");
  text += "b";
  text += WString("c");
  EXPECT_EQ(text.toUTF8(), "abc");
  EXPECT_EQ((WString("x") + "y" + std::string("z")).toUTF8(), "xyz");
  EXPECT_EQ(("<" + WString("p") + ">").toUTF8(), "<p>");

  WString localized = WString::tr("no-such-key");
  localized += "!";
  EXPECT_TRUE(localized.literal());
  EXPECT_EQ(localized.toUTF8(), "??no-such-key??" "!");
}

TEST(WString, MakesJavaScriptStringLiterals)
{
  struct Case {
    const char* text;
    char delimiter;
    const char* literal;
  } cases[] = {
      {"plain", '\'', "'plain'"},
      {"it's \"so\"", '\'', "'it\\'s \\\"so\\\"'"},
      {"it's", '"', "\"it\\'s\""},
      {"back\\slash", '\'', "'back\\\\slash'"},
      {"two\nlines\r\tend", '\'', "'two\\nlines\\r\\tend'"},
      {"</script><!--", '\'', "'\\x3C/script\\x3E\\x3C!--'"},
      {"สวัสดี", '\'', "'สวัสดี'"},
      {"a\u2028b\u2029c", '\'', "'a\\u2028b\\u2029c'"},
      {"bell\x07", '\'', "'bell\\x07'"},
      {"bad\xff", '\'', "'bad\xEF\xBF\xBD'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WString(c.text).jsStringLiteral(c.delimiter), c.literal) << c.text;
}

class WStringTr : public ::testing::Test {
protected:
  TemporaryFolder folder_;
  Wt::WMessageResourceBundle bundle_;

  void SetUp() override
  {
    folder_.write("app.xml", messages("<message id=\"hello\">Hello, {1}!</message>\n"
                                      "<message id=\"only-en\">English only</message>\n"));
    folder_.write("app_th.xml", messages("<message id=\"hello\">สวัสดี {1}</message>\n"));
    bundle_.use(folder_.path("app"));
  }
};

TEST_F(WStringTr, ResolvesThroughTheCurrentContextWhenRead)
{
  WString hello = WString::tr("hello").arg("Ann");
  EXPECT_FALSE(hello.literal());
  EXPECT_EQ(hello.key(), "hello");
  EXPECT_TRUE(hello.refresh());

  EXPECT_EQ(hello.toUTF8(), "??hello??") << "no context: only the toolkit's own bundle";
  {
    BundleContext english(bundle_, Wt::WLocale("en"));
    Wt::detail::ScopedLocalization scope(&english);
    EXPECT_EQ(hello.toUTF8(), "Hello, Ann!");
    {
      BundleContext thai(bundle_, Wt::WLocale("th"));
      Wt::detail::ScopedLocalization inner(&thai);
      EXPECT_EQ(hello.toUTF8(), "สวัสดี Ann");
      EXPECT_EQ(WString::tr("only-en").toUTF8(), "English only");
      EXPECT_EQ(WString::tr("missing").toUTF8(), "??missing??");
    }
    EXPECT_EQ(hello.toUTF8(), "Hello, Ann!");
  }
  EXPECT_EQ(Wt::detail::LocalizationContext::current(), nullptr);
}

TEST_F(WStringTr, FallsBackToTheToolkitBundleInTheContextLocale)
{
  EXPECT_EQ(WString::tr("Wt.WDate.month.5").toUTF8(), "May");
  BundleContext thai(bundle_, Wt::WLocale("th-TH"));
  Wt::detail::ScopedLocalization scope(&thai);
  EXPECT_EQ(WString::tr("Wt.WDate.month.5").toUTF8(), "พฤษภาคม");
  EXPECT_EQ(Wt::WLocale::currentLocale().name(), "th-TH");
}
