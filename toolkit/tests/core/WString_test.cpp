/*
 * Exercises a string type that holds either literal UTF-8 text or a message key, together with
 * arguments that fill its numbered placeholders. Several tests copy, move or nest strings and then
 * change one of them, to show that no change reaches another value even though a string is just
 * one pointer. Others cover conversion, ordering, joining and JavaScript quoting. The final tests
 * load message files into a bundle and read localized strings under nested contexts, where the
 * text is looked up at each read and not when the string is created.
 */
#include <Wt/WString.h>

#include "BundleContext.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using Wt::WString;

static_assert(sizeof(WString) == sizeof(void*), "a WString is one pointer to its shared block");

TEST(WString, KeepsUtf8AndDecodesIt)
{
  // The word has six code points of three UTF-8 bytes each, so the decoded value has size 6 while
  // the stored text takes 18 bytes.
  const WString thai = WString::fromUTF8("สวัสดี");
  EXPECT_EQ(thai.toUTF8(), "สวัสดี");
  EXPECT_EQ(thai.value().size(), 6u);
  EXPECT_EQ(thai.value()[0], L'\u0E2A');
  EXPECT_EQ(WString(L"caf\u00e9").toUTF8(), "café");
  EXPECT_TRUE(WString().empty());
  EXPECT_TRUE(WString::Empty.empty());
  // The cast selects the C string constructor; a null pointer has to give empty text.
  EXPECT_EQ(WString(static_cast<const char*>(nullptr)).toUTF8(), "");
  // The literal is split because "b" is a hex digit and would otherwise join the escape. With the
  // flag set, the invalid byte becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(WString::fromUTF8("a\xff" "b", true).toUTF8(), "a\xEF\xBF\xBD" "b");
}

TEST(WString, NarrowsOneBytePerCharacter)
{
  // A character that does not fit becomes one question mark, however many bytes it has: the
  // two-byte "é" gives one, the Thai word six.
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
  // Order follows byte values, not a dictionary: "Z" is 0x5A and "a" is 0x61. In the next line "z"
  // is 0x7A and "é" begins with 0xC3.
  EXPECT_LT(WString("Zed"), WString("alice"));
  EXPECT_LT(WString("z"), WString("é"));
  EXPECT_LT(WString(""), WString("a"));
  EXPECT_FALSE(WString("a") < WString("a"));
  // Equal strings must also hash alike, or the second "ann" would be kept as a third element.
  std::unordered_set<WString> names{"ann", "bob", "ann"};
  EXPECT_EQ(names.size(), 2u);
}

TEST(WString, SubstitutesArgumentsInOnePass)
{
  // Inserted text is not scanned again, so "{1}" given "{2}" and then "no" stays "{2}".
  // Placeholders without a matching argument, and braces that form no placeholder, are left as
  // written.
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
  // Each string now adds its own second argument or none, so the three that started alike must
  // read "a-b", "a-c" and "a-{2}".
  original.arg("b");
  copy.arg("c");
  EXPECT_EQ(original.toUTF8(), "a-b");
  EXPECT_EQ(copy.toUTF8(), "a-c");
  EXPECT_EQ(assigned.toUTF8(), "a-{2}");
  original += "!";
  EXPECT_EQ(copy.args().size(), 2u);
  EXPECT_EQ(assigned.args().size(), 1u);
  const WString& same = assigned;
  // Assigning a string to itself must not release its text or arguments before they are copied.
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
  // Replacing the source must leave the copy whole, down to the argument held inside its argument.
  nested = WString("other");
  EXPECT_EQ(nestedCopy.toUTF8(), "[<in>]");
  EXPECT_EQ(nestedCopy.args().at(0).args().size(), 1u);

  WString localized = WString::tr("some-key").arg(1);
  const WString localizedCopy = localized;
  localized.arg(2);
  EXPECT_EQ(localizedCopy.key(), "some-key");
  EXPECT_EQ(localizedCopy.args().size(), 1u);
}

TEST(WString, ACopyThatIsChangedLeavesTheOriginalAsItWas)
{
  // Each call of make builds the value anew, so a pristine one can be had for comparison after its
  // twin has been changed.
  struct Original {
    const char* what;
    WString (*make)();
  } originals[] = {
      {"the empty literal", [] { return WString(); }},
      {"a literal", [] { return WString("{1}!"); }},
      {"a literal with an argument", [] { return WString("{1}-{2}").arg("a"); }},
      {"a localized string with an argument", [] { return WString::tr("no-such-key").arg(1); }},
      {"the empty key", [] { return WString::tr(""); }},
  };
  struct Change {
    const char* what;
    void (*apply)(WString&);
  } changes[] = {
      {"arg", [](WString& text) { text.arg("x"); }},
      {"+=", [](WString& text) { text += "x"; }},
      {"copy assignment", [](WString& text) { text = WString::Empty; }},
      {"move assignment", [](WString& text) { text = WString("other"); }},
  };
  for (const Original& original : originals)
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(original.what) + ", " + change.what);
      const WString kept = original.make();
      WString copy(kept);
      WString assigned;
      assigned = kept;
      change.apply(copy);
      change.apply(assigned);
      // The same change applied to a string that was never copied gives the expected result for
      // both changed copies.
      WString unshared = original.make();
      change.apply(unshared);

      // Built after all changes, so it also shows whether a change leaked into state that new
      // strings start from.
      const WString fresh = original.make();
      EXPECT_EQ(kept.toUTF8(), fresh.toUTF8());
      EXPECT_EQ(kept.key(), fresh.key());
      EXPECT_EQ(kept.literal(), fresh.literal());
      EXPECT_EQ(kept.args().size(), fresh.args().size());
      for (const WString* changed : {&copy, &assigned}) {
        EXPECT_EQ(changed->toUTF8(), unshared.toUTF8());
        EXPECT_EQ(changed->key(), unshared.key());
        EXPECT_EQ(changed->args().size(), unshared.args().size());
      }
    }
}

TEST(WString, AnArgumentChangedAfterItWasGivenStaysAsGiven)
{
  WString inner("<{1}>");
  // The argument is taken as it is at this moment, so the later changes to inner must not show in
  // outer.
  const WString outer = WString("[{1}]").arg(inner);
  inner.arg("in");
  inner += "!";
  EXPECT_EQ(outer.toUTF8(), "[<{1}>]");
  EXPECT_EQ(inner.toUTF8(), "<in>!");
}

TEST(WString, TakesItselfAsItsOwnArgumentOrSuffix)
{
  WString text("<{1}>");
  // The argument is the text before the call, "<{1}>", so the result is "<<{1}>>" and not an
  // endless nesting.
  text.arg(text);
  EXPECT_EQ(text.toUTF8(), "<<{1}>>");
  // The text has no {2}, so this second argument is stored but not shown. It is a snapshot that
  // already holds one argument of its own.
  text.arg(text);
  EXPECT_EQ(text.toUTF8(), "<<{1}>>") << "its first argument is still the text without any";
  EXPECT_EQ(text.args().size(), 2u);
  EXPECT_EQ(text.args()[1].args().size(), 1u);

  WString twice("ab");
  // The suffix must be read in full before the target changes, or "ab" could be lost or appended
  // wrongly.
  twice += twice;
  EXPECT_EQ(twice.toUTF8(), "abab");

  WString localized = WString::tr("some-key").arg(1);
  const WString& same = localized;
  localized = same;
  EXPECT_EQ(localized.key(), "some-key");
  EXPECT_EQ(localized.args().size(), 1u);
}

TEST(WString, MovedFromStringsAreEmptyAndUsable)
{
  WString from = WString::tr("some-key").arg(1);
  WString to(std::move(from));
  EXPECT_EQ(to.key(), "some-key");
  EXPECT_EQ(to.args().size(), 1u);
  // The first round inspects a string emptied by move construction, the second one emptied by the
  // move assignment at the end of the first.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(from.empty());
    EXPECT_TRUE(from.literal());
    EXPECT_EQ(from.key(), "");
    EXPECT_TRUE(from.args().empty());
    EXPECT_EQ(from, WString::Empty);
    from = WString("{1}");
    from.arg("again");
    EXPECT_EQ(from.toUTF8(), "again");
    to = std::move(from);
    EXPECT_EQ(to.toUTF8(), "again");
  }
  from += "used";
  EXPECT_EQ(from.toUTF8(), "used");
}

TEST(WString, CopiesOfOneConstStringMayBeMadeOnManyThreadsAtOnce)
{
  // Includes a nested argument and a localized one, so copying and reading reach both kinds from
  // many threads.
  const WString shared =
      WString("{1} said: {2}").arg(WString("<{1}>").arg("ann")).arg(WString::tr("no-such-key"));
  const std::string expected = "<ann> said: ??no-such-key??";
  constexpr int threadCount = 8;
  constexpr int copiesPerThread = 20000;

  std::vector<std::vector<WString>> kept(threadCount);
  std::vector<int> wrong(threadCount, 0);
  std::vector<std::thread> threads;
  // Each thread writes only to its own entries of kept and wrong, so these need no lock, and they
  // are checked after the join.
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < copiesPerThread; ++i) {
        WString copy(shared);
        WString changed = copy;
        // The text has no {3}, so the extra argument must leave the output equal to the expected
        // text while forcing a change on a copy.
        changed.arg("unused");
        // Half of the copies, 10000 per thread, live on while the rest die at once, so copies of
        // the one string are made and released in mixed order.
        if (i % 2 == 0)
          kept[t].push_back(std::move(copy));
        if (i % 1000 == 0 && changed.toUTF8() != expected)
          ++wrong[t];
      }
      for (const WString& copy : kept[t])
        if (copy.toUTF8() != expected)
          ++wrong[t];
    });
  for (std::thread& thread : threads)
    thread.join();

  for (int t = 0; t < threadCount; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(kept[t].size(), copiesPerThread / 2u);
  }
  // Drops all surviving copies; the original and its arguments must remain intact.
  kept.clear();
  EXPECT_EQ(shared.toUTF8(), expected);
  EXPECT_EQ(shared.args().at(0).toUTF8(), "<ann>");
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
  // Appending turns the localized string into a literal, fixing the text it has now, here the
  // marker for an unknown key.
  localized += "!";
  EXPECT_TRUE(localized.literal());
  EXPECT_EQ(localized.toUTF8(), "??no-such-key??" "!");
}

TEST(WString, MakesJavaScriptStringLiterals)
{
  // Both quote characters are escaped whichever delimiter is used. Angle brackets become \x3C and
  // \x3E so that the literal cannot close a script element or open a comment, and U+2028 and
  // U+2029 are escaped because older JavaScript treats them as line ends inside a string.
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

// Supplies a bundle with a default file and a Thai one. The key "only-en" is absent from the Thai
// file so that the fallback between them can be seen.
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
  // Created with no context in place, so only the key and argument can be kept; the reads below
  // each find their own text.
  WString hello = WString::tr("hello").arg("Ann");
  EXPECT_FALSE(hello.literal());
  EXPECT_EQ(hello.key(), "hello");
  EXPECT_TRUE(hello.refresh());
  std::vector<WString> copies(3, hello);
  // This and the erase make the vector copy and shift its elements, which must keep both key and
  // argument.
  copies.push_back(copies.front());
  copies.erase(copies.begin());

  EXPECT_EQ(hello.toUTF8(), "??hello??") << "no context: only the toolkit's own bundle";
  {
    BundleContext english(bundle_, Wt::WLocale("en"));
    // The context is installed until the scope ends. It is declared first, so it outlives the
    // scope that points to it.
    Wt::detail::ScopedLocalization scope(&english);
    EXPECT_EQ(hello.toUTF8(), "Hello, Ann!");
    for (const WString& copy : copies) {
      EXPECT_EQ(copy.key(), "hello");
      EXPECT_EQ(copy.toUTF8(), "Hello, Ann!");
    }
    {
      BundleContext thai(bundle_, Wt::WLocale("th"));
      Wt::detail::ScopedLocalization inner(&thai);
      EXPECT_EQ(hello.toUTF8(), "สวัสดี Ann");
      EXPECT_EQ(copies.back().toUTF8(), "สวัสดี Ann");
      EXPECT_EQ(WString::tr("only-en").toUTF8(), "English only");
      EXPECT_EQ(WString::tr("missing").toUTF8(), "??missing??");
    }
    // Leaving the inner scope must bring back the outer context, and the outermost one restores
    // null.
    EXPECT_EQ(hello.toUTF8(), "Hello, Ann!");
  }
  EXPECT_EQ(Wt::detail::LocalizationContext::current(), nullptr);
}

TEST_F(WStringTr, FallsBackToTheToolkitBundleInTheContextLocale)
{
  EXPECT_EQ(WString::tr("Wt.WDate.month.5").toUTF8(), "May");
  // The application's bundle has no such key, so the toolkit's own is asked, and the
  // region-specific "th-TH" is served by its Thai text.
  BundleContext thai(bundle_, Wt::WLocale("th-TH"));
  Wt::detail::ScopedLocalization scope(&thai);
  EXPECT_EQ(WString::tr("Wt.WDate.month.5").toUTF8(), "พฤษภาคม");
  EXPECT_EQ(Wt::WLocale::currentLocale().name(), "th-TH");
}
