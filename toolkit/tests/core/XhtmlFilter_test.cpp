#include "core/XhtmlFilter.h"

#include <gtest/gtest.h>

using Wt::detail::XhtmlFilter;

TEST(XhtmlFilter, ChecksThatFragmentsParse)
{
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
  EXPECT_FALSE(XhtmlFilter::filter("<b>unclosed"));
}

TEST(XhtmlFilter, KeepsHarmlessMarkup)
{
  struct Case {
    const char* fragment;
    const char* filtered;
  } cases[] = {
      {"<b>bold</b> <i>it</i>", "<b>bold</b> <i>it</i>"},
      {"a&nbsp;b &lt;c&gt; Tom & Jerry", "a\u00a0b &lt;c&gt; Tom &amp; Jerry"},
      {"<p class=\"x\" id=\"y\" title=\"t\" role=\"note\" data-toggle=\"collapse\" "
       "aria-label=\"l\">p</p>",
       "<p class=\"x\" id=\"y\" title=\"t\" role=\"note\" data-toggle=\"collapse\" "
       "aria-label=\"l\">p</p>"},
      {"<a href=\"https://orvanta.example/blog?x=1&amp;y=2\" target=\"_blank\">link</a>",
       "<a href=\"https://orvanta.example/blog?x=1&amp;y=2\" target=\"_blank\">link</a>"},
      {"<a href=\"/th/blog/\">rel</a><a href=\"mailto:a@b.c\">m</a>",
       "<a href=\"/th/blog/\">rel</a><a href=\"mailto:a@b.c\">m</a>"},
      {"<img src=\"icons/logo.png\" alt=\"logo\"/><br/><div></div>",
       "<img src=\"icons/logo.png\" alt=\"logo\" /><br /><div></div>"},
      {"<SPAN Style=\"color: red; font-weight: bold\">x</SPAN>",
       "<span style=\"color: red; font-weight: bold\">x</span>"},
      {"<pre>  two\n  lines</pre>", "<pre>  two\n  lines</pre>"},
      {"<![CDATA[<b>]]><!-- note -->text", "&lt;b&gt;text"},
      {"<custom>inside <b>kept</b></custom>", "inside <b>kept</b>"},
      {"<span title='a \"q\"'>q</span>", "<span title=\"a &quot;q&quot;\">q</span>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::filter(c.fragment).value_or("(does not parse)"), c.filtered)
        << c.fragment;
}

TEST(XhtmlFilter, RemovesWellKnownScriptVectors)
{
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
      {"<a href=\"x\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"javascript:1\">x</a>",
       "<a href=\"x\">x</a>"},
      {"<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>", "<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>"},
      {"<plaintext>x</plaintext><xmp>y</xmp>", "xy"},
      {"<a href=\"x\" href=\"javascript:alert(1)\">x</a>", "<a href=\"x\">x</a>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XhtmlFilter::filter(c.fragment).value_or("(does not parse)"), c.filtered)
        << c.fragment;
}
