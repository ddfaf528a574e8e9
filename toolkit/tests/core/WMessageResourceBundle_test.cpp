/*
 * Checks how message bundles find a text by locale and key, read their XML files and share the
 * parsed files within the process. The fixture writes a small set of files to a new folder and
 * registers it, and the tests add further files before they call use, which is when a file is
 * read. The last two tests need no fixture: one calls the parser directly and the other looks up
 * the toolkit's own messages.
 */
#include <Wt/WMessageResourceBundle.h>

#include "BundleContext.h"
#include "core/MessageFile.h"

#include <Wt/WLocale.h>
#include <Wt/WString.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using Wt::WLocale;
using Wt::WMessageResourceBundle;

class Bundle : public ::testing::Test {
protected:
  TemporaryFolder folder_;
  WMessageResourceBundle bundle_;

  void SetUp() override
  {
    // The key "level" is in all three files with a different text, so the answer tells which file
    // it came from. The other two keys exist in one file each and show the fallback.
    folder_.write("site.xml", messages("<message id=\"level\">default</message>\n"
                                       "<message id=\"default-only\">from default</message>\n"));
    folder_.write("site_th.xml", messages("<message id=\"level\">th</message>\n"
                                          "<message id=\"th-only\">from th</message>\n"));
    folder_.write("site_th-TH.xml", messages("<message id=\"level\">th-TH</message>\n"));
    // The name is given without extension or locale; the bundle adds both itself.
    bundle_.use(folder_.path("site"));
  }
};

TEST_F(Bundle, FallsBackFromRegionToLanguageToDefault)
{
  // Only the hyphen separates a region: th_TH does not reach the th-TH file but still falls back
  // to th. A locale without files of its own gets the default file, and a key found just in the
  // Thai file stays unresolved for French.
  struct Case {
    const char* locale;
    const char* key;
    const char* expected;
  } cases[] = {
      {"th-TH", "level", "th-TH"},          {"th-TH", "th-only", "from th"},
      {"th-TH", "default-only", "from default"}, {"th", "level", "th"},
      {"th_TH", "level", "th"},             {"en", "level", "default"},
      {"", "level", "default"},             {"fr", "th-only", nullptr},
  };
  for (const Case& c : cases) {
    const auto message = bundle_.resolveKey(WLocale(c.locale), c.key);
    if (c.expected)
      EXPECT_EQ(message.value_or("(none)"), c.expected) << c.locale << " " << c.key;
    else
      EXPECT_FALSE(message) << c.locale << " " << c.key;
  }
}

TEST_F(Bundle, EarlierBundlesWinAndMissingFilesHoldNothing)
{
  folder_.write("other.xml", messages("<message id=\"level\">other</message>\n"
                                      "<message id=\"extra\">extra</message>\n"));
  // Bundles are searched in the order they were added, so "level" still comes from the fixture's
  // file, and "extra" is found in the second because the first lacks it.
  bundle_.use(folder_.path("other"));
  bundle_.use(folder_.path("does-not-exist"));
  EXPECT_EQ(bundle_.resolveKey(WLocale("en"), "level").value_or(""), "default");
  EXPECT_EQ(bundle_.resolveKey(WLocale("th"), "extra").value_or(""), "extra");
  EXPECT_FALSE(bundle_.resolveKey(WLocale("en"), "nowhere"));
}

TEST_F(Bundle, KeepsTemplatesVerbatim)
{
  // White space, entities, placeholders, comments and CDATA sections inside a message must come
  // back byte for byte, since templates are parsed later. Ids, by contrast, are unescaped: a&amp;b
  // is looked up as a&b.
  const std::string templ = "\n  <div class=\"post\" id='x'>\n    ${title}&nbsp;&amp; <b>{1}</b>"
                            "<br/><!-- note --><![CDATA[<raw>]]>\n  </div>\n";
  folder_.write("templates.xml",
                messages("<message id=\"post\">" + templ + "</message>\n"
                         "<message id='empty'/>\n<message id=\"a&amp;b\">amp</message>\n"
                         "<!-- <message id=\"commented\">no</message> -->\n"));
  bundle_.use(folder_.path("templates"));
  EXPECT_EQ(bundle_.resolveKey(WLocale(), "post").value_or(""), templ);
  EXPECT_EQ(bundle_.resolveKey(WLocale(), "empty").value_or("(none)"), "");
  EXPECT_EQ(bundle_.resolveKey(WLocale(), "a&b").value_or(""), "amp");
  EXPECT_FALSE(bundle_.resolveKey(WLocale(), "commented"));
}

TEST_F(Bundle, ResolvesArgumentsAndMissingKeysThroughWString)
{
  folder_.write("blog.xml", messages("<message id=\"blog-no-author\">No author {1}.</message>\n"));
  bundle_.use(folder_.path("blog"));
  BundleContext context(bundle_, WLocale("th"));
  Wt::detail::ScopedLocalization scope(&context);
  // The argument goes into the text without escaping, and an unknown key yields the key itself
  // between question marks.
  EXPECT_EQ(Wt::WString::tr("blog-no-author").arg("<ann>").toUTF8(), "No author <ann>.");
  EXPECT_EQ(Wt::WString::tr("blog-missing").toUTF8(), "??blog-missing??");
}

TEST_F(Bundle, ParsesEachFileOncePerProcess)
{
  const std::string path = folder_.path("site.xml");
  // SetUp has already loaded this file, so this is the cached result. Rewriting the file
  // afterwards must change neither a second load nor a new bundle that uses the same path.
  const auto first = Wt::detail::MessageFile::load(path);
  folder_.write("site.xml", messages("<message id=\"level\">rewritten</message>\n"));
  WMessageResourceBundle another;
  another.use(folder_.path("site"));
  EXPECT_EQ(Wt::detail::MessageFile::load(path), first);
  EXPECT_EQ(another.resolveKey(WLocale(), "level").value_or(""), "default");
}

TEST_F(Bundle, SharesTheCacheSafelyBetweenThreads)
{
  for (int i = 0; i < 8; ++i)
    folder_.write("shared" + std::to_string(i) + ".xml",
                  messages("<message id=\"n\">" + std::to_string(i) + "</message>\n"));
  // The vector has its full size before the threads start and each thread writes just its own
  // element, so the results need no lock.
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      WMessageResourceBundle own;
      for (int i = 0; i < 8; ++i)
        own.use(folder_.path("shared" + std::to_string((i + t) % 8)));
      results[t] = own.resolveKey(WLocale(), "n").value_or("");
    });
  for (auto& thread : threads)
    thread.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(results[t], std::to_string(t));
}

TEST_F(Bundle, RejectsMalformedFilesWithTheirNameAndLine)
{
  // The second message is never closed. The error has to come from use, not from a later lookup,
  // and must name the file and mention a line.
  folder_.write("broken.xml", messages("<message id=\"a\">ok</message>\n<message id=\"b\">open\n"));
  try {
    bundle_.use(folder_.path("broken"));
    FAIL() << "a malformed bundle was accepted";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("broken.xml"), std::string::npos) << message;
    EXPECT_NE(message.find("line"), std::string::npos) << message;
  }
}

// Messages are read without recursion, however deep their markup.
TEST(MessageFile, DeepMarkupIsKeptByteForByte)
{
  // A parser that called itself for each nested element could run out of stack at 100,000 levels.
  // The message after the deep one shows that its end was found correctly.
  for (const std::size_t depth : {std::size_t{100}, std::size_t{10'000}, std::size_t{100'000}}) {
    std::string markup;
    for (std::size_t i = 0; i < depth; ++i)
      markup += "<b>";
    markup += "x";
    for (std::size_t i = 0; i < depth; ++i)
      markup += "</b>";
    const auto parsed = Wt::detail::MessageFile::parse(
        "<messages><message id=\"deep\">" + markup + "</message><message id=\"next\">n</message>"
        "</messages>",
        "deep.xml");
    ASSERT_EQ(parsed.size(), 2u) << depth;
    EXPECT_EQ(parsed.at("deep"), markup) << depth;
    EXPECT_EQ(parsed.at("next"), "n") << depth;
  }
}

TEST(ToolkitBundle, HoldsEnglishAndThaiLocaleData)
{
  // The day numbers agree with WDate::dayOfWeek, Monday being 1 and Sunday 7. The texts come back
  // raw, so {1} is still a placeholder for the caller to fill.
  struct Case {
    const char* locale;
    const char* key;
    const char* expected;
  } cases[] = {
      {"", "Wt.WDate.month.1", "January"},     {"th", "Wt.WDate.month.1", "มกราคม"},
      {"", "Wt.WDate.month.short.9", "Sep"},   {"th", "Wt.WDate.month.short.9", "ก.ย."},
      {"", "Wt.WDate.day.7", "Sunday"},        {"th", "Wt.WDate.day.1", "วันจันทร์"},
      {"", "Wt.WDate.day.short.4", "Thu"},     {"th", "Wt.WDate.day.short.4", "พฤ."},
      {"en", "Wt.WDateTime.minutes", "{1} minutes"}, {"th", "Wt.WDateTime.minutes", "{1} นาที"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Wt::detail::resolveToolkitMessage(WLocale(c.locale), c.key).value_or("(none)"),
              c.expected)
        << c.locale << " " << c.key;
}
