/*
 * Tests a filter that parses a markup fragment as XHTML and writes it back with only permitted
 * elements, attributes and styles, or returns no value if it does not parse. Nearly all tests run
 * tables of input and exact output, so a change in spacing, quoting or letter case fails as surely
 * as a leaked attribute. Tables cover ordinary markup, script carriers, imitation of widgets and
 * forbidden characters. The remaining tests compare the route for plain text with the parser,
 * repeat texts across several threads, and probe the limit on nesting.
 */
#include "core/XhtmlFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Wt::detail::XhtmlFilter;

TEST(XhtmlFilter, ChecksThatFragmentsParse)
{
  // XML rules apply, so an open <br>, an attribute without a value and an unquoted value all fail.
  // Two things are accepted beyond strict XML: HTML entities such as &nbsp; and a bare ampersand
  // as in "Tom & Jerry". An unknown entity in full form still fails.
  struct Case {
    const char* fragment;
    bool parses;
  } cases[] = {
      {"", true},
      {"plain text", true},
      {"<b>bold</b> and <i>italic</i>", true},
      {"a&nbsp;b &eacute; &amp; &#233; &#xE9;", true},
      {"Tom & Jerry", true},
      {"<br/><img src=\"a.png\" alt=\"\"/>", true},
      {"<b>unclosed", false},
      {"</b>", false},
      {"<b><i>crossed</b></i>", false},
      {"<br>", false},
      {"<input disabled>", false},
      {"<a href=x>unquoted</a>", false},
      {"&bogus; entity", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::parses(c.fragment), c.parses) << c.fragment;
  // A fragment that fails to parse gives an empty optional and not a partly filtered text.
  EXPECT_FALSE(XhtmlFilter::filter("<b>unclosed"));
}

TEST(XhtmlFilter, KeepsHarmlessMarkup)
{
  // Kept markup is still rewritten to one form: names in lower case, attributes in double quotes,
  // entities as characters and a bare ampersand as &amp;. An empty div keeps its closing tag,
  // while img and br are closed in place. CDATA becomes escaped text, comments vanish, and an
  // unknown element is replaced by its content.
  struct Case {
    const char* fragment;
    const char* filtered;
  } cases[] = {
      {"<b>bold</b> <i>it</i>", "<b>bold</b> <i>it</i>"},
      {"a&nbsp;b &lt;c&gt; Tom & Jerry", "a\u00a0b &lt;c&gt; Tom &amp; Jerry"},
      {"<p class=\"x\" title=\"t\" role=\"note\" aria-label=\"l\">p</p>",
       "<p class=\"x\" title=\"t\" role=\"note\" aria-label=\"l\">p</p>"},
      {"<a href=\"https://orvanta.example/blog?x=1&amp;y=2\" target=\"_blank\">link</a>",
       "<a href=\"https://orvanta.example/blog?x=1&amp;y=2\" target=\"_blank\">link</a>"},
      {"<a href=\"/th/blog/\">rel</a><a href=\"mailto:a@b.c\">m</a>",
       "<a href=\"/th/blog/\">rel</a><a href=\"mailto:a@b.c\">m</a>"},
      {"<img src=\"icons/logo.png\" alt=\"logo\"/><br/><div></div>",
       "<img src=\"icons/logo.png\" alt=\"logo\" /><br /><div></div>"},
      {"<SPAN Style=\"color: red; font-weight: bold\">x</SPAN>",
       "<span style=\"color: red; font-weight: bold\">x</span>"},
      {"<p style=\"Background-Color:#ffe0e0;font-style:italic;text-decoration:underline dotted;"
       "text-align:center\">p</p>",
       "<p style=\"background-color: #ffe0e0; font-style: italic; text-decoration: underline "
       "dotted; text-align: center\">p</p>"},
      {"<span style=\"color: rgb(10, 20, 30) !important;\">x</span>",
       "<span style=\"color: rgb(10, 20, 30) !important\">x</span>"},
      {"<pre>  two\n  lines</pre>", "<pre>  two\n  lines</pre>"},
      {"<![CDATA[<b>]]><!-- note -->text", "&lt;b&gt;text"},
      {"<custom>inside <b>kept</b></custom>", "inside <b>kept</b>"},
      {"<span title='a \"q\"'>q</span>", "<span title=\"a &quot;q&quot;\">q</span>"},
  };
  // The replacement text appears in no expected column, so a failed parse cannot pass for a
  // filtered result.
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::filter(c.fragment).value_or("(does not parse)"), c.filtered)
        << c.fragment;
}

TEST(XhtmlFilter, RemovesWellKnownScriptVectors)
{
  // Three outcomes are expected. Elements such as script, style, form and svg go with all they
  // contain; body, plaintext and xmp lose their tags but keep their text; otherwise only the
  // offending attribute goes. The trailing "ok" shows that removal stops at the closing tag.
  // Schemes are judged after character references are decoded, so "java&#9;script:" loses its
  // href, while "&#0000106avascript" has no semicolon, is no reference, and stays as text with its
  // ampersand escaped. With a duplicate attribute the first one wins.
  struct Case {
    const char* fragment;
    const char* filtered;
  } cases[] = {
      {"<script>alert(1)</script>ok", "ok"},
      {"<SCRIPT src=\"//evil/x.js\"></SCRIPT>ok", "ok"},
      {"<style>body{display:none}</style>ok", "ok"},
      {"<iframe src=\"javascript:alert(1)\"></iframe>ok", "ok"},
      {"<object data=\"x.swf\"><param name=\"a\" value=\"b\"/></object>ok", "ok"},
      {"<embed src=\"x.swf\"/>ok", "ok"},
      {"<form action=\"/steal\"><input name=\"p\"/>form</form>ok", "ok"},
      {"<svg><script>alert(1)</script></svg>ok", "ok"},
      {"<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>ok", "ok"},
      {"<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\"/>ok", "ok"},
      {"<base href=\"javascript:alert(1)//\"/>ok", "ok"},
      {"<link rel=\"stylesheet\" href=\"javascript:alert(1)\"/>ok", "ok"},
      {"<img src=\"x\" onerror=\"alert(1)\"/>", "<img src=\"x\" />"},
      {"<b onmouseover=\"alert(1)\" ONCLICK=\"x()\">b</b>", "<b>b</b>"},
      {"<body onload=\"alert(1)\">b</body>", "b"},
      {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
      {"<a href=\"JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
      {"<a href=\" javascript:alert(1)\">x</a>", "<a>x</a>"},
      {"<a href=\"java&#9;script:alert(1)\">x</a>", "<a>x</a>"},
      {"<a href=\"java&#x0A;script:alert(1)\">x</a>", "<a>x</a>"},
      {"<a href=\"&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)\">x</a>",
       "<a>x</a>"},
      {"<a href=\"&#x6A;avascript:alert(1)\">x</a>", "<a>x</a>"},
      {"<a href=\"&#0000106avascript:alert(1)\">x</a>",
       "<a href=\"&amp;#0000106avascript:alert(1)\">x</a>"},
      {"<a href=\"vbscript:msgbox(1)\">x</a>", "<a>x</a>"},
      {"<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>", "<a>x</a>"},
      {"<img src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\"/>", "<img />"},
      {"<a href=\"&#1;javascript:alert(1)\">x</a>", "<a>x</a>"},
      {"<div style=\"width: expression(alert(1))\">x</div>", "<div>x</div>"},
      {"<div style=\"background:url(javascript:alert(1))\">x</div>", "<div>x</div>"},
      {"<div style=\"background:u\\72l(x.png)\">x</div>", "<div>x</div>"},
      {"<div style=\"xss:ex/**/pression(alert(1))\">x</div>", "<div>x</div>"},
      {"<div style=\"behavior: url(x.htc)\">x</div>", "<div>x</div>"},
      {"<div style=\"-moz-binding: url(x.xml#xss)\">x</div>", "<div>x</div>"},
      {"<div style=\"@import 'x.css'\">x</div>", "<div>x</div>"},
      {"<a href=\"x\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "xlink:href=\"javascript:1\">x</a>",
       "<a href=\"x\">x</a>"},
      {"<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>",
       "<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>"},
      {"<plaintext>x</plaintext><xmp>y</xmp>", "xy"},
      {"<a href=\"x\" href=\"javascript:alert(1)\">x</a>", "<a href=\"x\">x</a>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::filter(c.fragment).value_or("(does not parse)"), c.filtered)
        << c.fragment;
}

// What a visitor's markup used to do to another visitor's page: carry a widget's id and the
// runtime's own attributes, or lie over the page.
TEST(XhtmlFilter, MarkupCannotPoseAsAWidgetOrCoverThePage)
{
  // Attributes go by name whatever their value: id, name, anything starting with data-, in either
  // case, and the form family. In a style, an unlisted property goes alone, so
  // "color:red;position:absolute" keeps the colour. A url() value, however, costs the whole
  // attribute, even the valid "color:red" before it. A style left with no declarations is omitted
  // altogether.
  struct Case {
    const char* fragment;
    const char* filtered;
  } cases[] = {
      {"<span id=\"o123\" data-wt-s=\"click\">x</span>", "<span>x</span>"},
      {"<div data-wt-f=\"o9\" data-wt-p=\"click\" data-wt-o=\"o9\">x</div>", "<div>x</div>"},
      {"<a href=\"/blog/\" data-wt-path=\"/blog/logout\">x</a>", "<a href=\"/blog/\">x</a>"},
      {"<p data-toggle=\"collapse\" data-target=\"#x\" DATA-X=\"1\">p</p>", "<p>p</p>"},
      {"<img src=\"a.png\" name=\"logo\" alt=\"\"/>", "<img src=\"a.png\" alt=\"\" />"},
      {"<b form=\"f\" formaction=\"/x\" formmethod=\"post\" formtarget=\"_top\">b</b>", "<b>b</b>"},
      {"<div style=\"position:fixed;top:0;left:0;width:100%;height:100%;z-index:99999\">x</div>",
       "<div>x</div>"},
      {"<div style=\"color:red;position:absolute;margin-top:-500px;transform:scale(9)\">x</div>",
       "<div style=\"color: red\">x</div>"},
      {"<div style=\"display:block;opacity:0;inset:0;float:left;font-size:900px\">x</div>",
       "<div>x</div>"},
      {"<div style=\"col\\6Fr:red\">x</div>", "<div>x</div>"},
      {"<div style=\"color:/**/red\">x</div>", "<div>x</div>"},
      {"<div style=\"color:red;background-color:url(x.png)\">x</div>", "<div>x</div>"},
      {"<div style=\"font-family:'a;position:fixed'\">x</div>", "<div>x</div>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::filter(c.fragment).value_or("(does not parse)"), c.filtered)
        << c.fragment;
}

TEST(XhtmlFilter, DropsCharactersXmlForbids)
{
  // Tab and line feed are legal in XML and stay, as does 0x7F, while other control characters,
  // U+FFFE and U+FFFF are dropped without a substitute. An invalid byte is different: it turns
  // into U+FFFD. The first literal is split because "b" would otherwise be read as part of the hex
  // escape.
  struct Case {
    const char* fragment;
    const char* filtered;
  } cases[] = {
      {"a\x01"
       "b\x1f\tc\n",
       "ab\tc\n"},
      {"<span title=\"t\x02i\x0bt\">x\x7f</span>", "<span title=\"tit\">x\x7f</span>"},
      {"keep \u00e9 \u0e01 \U0001F600, drop \uFFFE\uFFFF", "keep \u00e9 \u0e01 \U0001F600, drop "},
      {"bad \xC3 byte", "bad \uFFFD byte"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::filter(c.fragment).value_or("(does not parse)"), c.filtered)
        << c.fragment;
}

// Text without markup skips the parser; it must come out as the parser would give it, which
// is what the same text inside an element shows.
TEST(XhtmlFilter, PlainTextComesOutAsTheParserGivesIt)
{
  // None of these contains "<" or "&", so each counts as text without markup. They hold what the
  // two routes could treat differently: ">" and quotes, section endings, whitespace alone, control
  // characters and a broken byte.
  const std::string texts[] = {
      "",
      "   ",
      "plain words",
      "a > b, \"quoted\" and 'single'",
      "]]> and --> outside any section",
      "tab\tand\nline feed",
      "\u00e9 \u0e01\u0e32 \U0001F600",
      "control \x01\x1f and \uFFFE dropped",
      "bad \xC3 byte",
  };
  for (const std::string& text : texts) {
    // The enclosing element forces the text through the parser. Putting the same tags around the
    // directly filtered text must then give an identical string.
    const std::optional<std::string> wrapped = XhtmlFilter::filter("<b>" + text + "</b>");
    // Ends the test here on failure, since the optional is dereferenced below.
    ASSERT_TRUE(wrapped) << text;
    EXPECT_TRUE(XhtmlFilter::parses(text)) << text;
    EXPECT_EQ("<b>" + XhtmlFilter::filter(text).value_or("(does not parse)") + "</b>", *wrapped)
        << text;
  }
  // Carriage returns and NULs go through the parser, which changes them.
  EXPECT_EQ(XhtmlFilter::filter("a\r\nb").value_or("(does not parse)"), "a\nb");
}

// Results are kept for the texts that come again; what comes out must not depend on that, on
// the thread, or on how many other texts came in between.
TEST(XhtmlFilter, TextsFilteredAgainComeOutTheSame)
{
  // Every number gives a different text, and the onclick must disappear, so an unfiltered input or
  // the result of another text would both be noticed.
  const auto fragment = [](int i) {
    return "<p class=\"again-" + std::to_string(i) + "\" onclick=\"x()\">text " +
           std::to_string(i) + " &amp; <b>more</b></p>";
  };
  const auto expected = [](int i) {
    return "<p class=\"again-" + std::to_string(i) + "\">text " + std::to_string(i) +
           " &amp; <b>more</b></p>";
  };
  // Each thread filters 20000 distinct texts twice, 160000 calls in all, with every thread working
  // through the same texts at about the same time.
  constexpr int threads = 4, texts = 20000;
  // One counter per thread, so the workers share no written element and need no lock.
  std::vector<int> wrong(threads, 0);
  {
    // The threads join when this vector is destroyed at the end of the block, so the counters are
    // final before they are read below.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([t, &wrong, &fragment, &expected] {
        // In the second round, a text returns only after the 19999 others have been filtered by
        // the same thread. A failed parse counts as wrong too, because no expected text is empty.
        for (int round = 0; round < 2; ++round)
          for (int i = 0; i < texts; ++i)
            if (XhtmlFilter::filter(fragment(i)).value_or("") != expected(i))
              ++wrong[static_cast<std::size_t>(t)];
      });
  }
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
  // Failure must also be repeatable: the second call may not turn a remembered failure into an
  // empty but present result.
  EXPECT_FALSE(XhtmlFilter::filter("<b>unclosed"));
  EXPECT_FALSE(XhtmlFilter::filter("<b>unclosed")) << "a text that does not parse, again";
}

// Deep nesting must neither overflow the stack nor reach the page: past the limit the text does
// not parse, and callers show it as plain text.
TEST(XhtmlFilter, NestingIsBounded)
{
  // Builds balanced markup around a single "x"; for "i" and depth 2 that is "<i><i>x</i></i>". As
  // the tags match, only the depth can make it fail.
  const auto nested = [](const char* tag, std::size_t depth) {
    std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
      text += open;
    text += "x";
    for (std::size_t i = 0; i < depth; ++i)
      text += close;
    return text;
  };
  // The limit itself still parses and one level more does not. The entries for "custom" and
  // "script" show that elements which would not reach the output count towards the depth as well.
  struct Case {
    const char* tag;
    std::size_t depth;
    bool parses;
  } cases[] = {
      {"i", 100, true},
      {"i", XhtmlFilter::maxDepth, true},
      {"i", XhtmlFilter::maxDepth + 1, false},
      {"i", 10'000, false},
      {"i", 100'000, false},
      {"custom", 100'000, false},
      {"script", 100'000, false},
  };
  for (const Case& c : cases) {
    const std::string text = nested(c.tag, c.depth);
    EXPECT_EQ(XhtmlFilter::parses(text), c.parses) << c.tag << " " << c.depth;
    const std::optional<std::string> filtered = XhtmlFilter::filter(text);
    // filter and parses must agree at every depth, so a caller may rely on either.
    EXPECT_EQ(filtered.has_value(), c.parses) << c.tag << " " << c.depth;
    // Only "i" comes back tag for tag; an unknown element would lose its tags, so equality with
    // the input could not be expected of it.
    if (filtered && std::string(c.tag) == "i") {
      EXPECT_EQ(*filtered, text);
    }
  }
  // Siblings and text after deep closings are written at the right depth.
  EXPECT_EQ(XhtmlFilter::filter("<b><i><u>1</u></i>2<custom><i>3</i></custom></b>4<br/>"),
            "<b><i><u>1</u></i>2<i>3</i></b>4<br />");
}
