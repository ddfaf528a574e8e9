/*
 * Compares the encoding, hashing and random helpers with fixed expectations, and runs the decoders
 * on the encoders' output to show that they undo each other.
 */
#include <Wt/Utils.h>

#include "core/Escaping.h"

#include <gtest/gtest.h>

#include <set>

namespace Utils = Wt::Utils;

TEST(Utils, EncodesHtml)
{
  EXPECT_EQ(Utils::htmlEncode(std::string("<a href=\"x\">Tom & 'Jerry'</a>\n")),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;\n");
  EXPECT_EQ(Utils::htmlEncode(std::string("a\nb"), Utils::HtmlEncodingFlag::EncodeNewLines),
            "a<br/>b");
  EXPECT_EQ(Utils::htmlEncode(Wt::WString("สวัสดี <b>")).toUTF8(), "สวัสดี &lt;b&gt;");
}

TEST(Utils, EscapesTextForWidgets)
{
  // Unlike htmlEncode above, escapeText leaves single quotes alone and writes breaks as <br />
  // with a space. Both of its overloads, for std::string and WString, must agree.
  struct Case {
    const char* text;
    bool newlines;
    const char* escaped;
  } cases[] = {
      {"<code>x & \"y\" 'z'</code>", false, "&lt;code&gt;x &amp; &quot;y&quot; 'z'&lt;/code&gt;"},
      {"a\n\nb", true, "a<br /><br />b"},
      {"a\nb", false, "a\nb"},
      {"สวัสดี", true, "สวัสดี"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wt::detail::escapeText(std::string(c.text), c.newlines), c.escaped) << c.text;
    EXPECT_EQ(Wt::detail::escapeText(Wt::WString(c.text), c.newlines).toUTF8(), c.escaped);
  }
}

TEST(Utils, EncodesAndDecodesBytes)
{
  // One, two and three bytes cover the base64 padding of two, one and no equals signs. The last
  // entry passes its length, because the string would otherwise end at the leading zero byte.
  struct Case {
    std::string data;
    const char* base64;
    const char* hex;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "66"},
      {"fo", "Zm8=", "666f"},
      {"foo", "Zm9v", "666f6f"},
      {std::string("\0\xff\x10", 3), "AP8Q", "00ff10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::base64Encode(c.data, false), c.base64);
    EXPECT_EQ(Utils::base64Decode(c.base64), c.data);
    EXPECT_EQ(Utils::hexEncode(c.data), c.hex);
    EXPECT_EQ(Utils::hexDecode(c.hex), c.data);
  }
  // 100 bytes encode to 136 characters, so the default form breaks once, after 76. The decoder has
  // to skip that break.
  const std::string long_(100, 'x');
  const std::string wrapped = Utils::base64Encode(long_);
  EXPECT_EQ(wrapped.find("\r\n"), 76u);
  EXPECT_EQ(Utils::base64Decode(wrapped), long_);

  // Non-ASCII text is encoded byte by byte, so é gives %C3%A9. The second argument of the next
  // call lists characters to leave as they are.
  EXPECT_EQ(Utils::urlEncode("a b/é?&=~"), "a%20b%2F%C3%A9%3F%26%3D~");
  EXPECT_EQ(Utils::urlEncode("a/b", "/"), "a/b");
  // A plus sign decodes to a space, and malformed sequences such as %zz or a cut-off %4 stay
  // unchanged.
  EXPECT_EQ(Utils::urlDecode("a%20b+c%2f%C3%A9%zz%4"), "a b c/é%zz%4");
}

TEST(Utils, HashesAndDrawsRandomBytes)
{
  EXPECT_EQ(Utils::hexEncode(Utils::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Utils::hexEncode(Utils::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Utils::randomBytes(32).size(), 32u);
  // The set drops duplicates, so a final size of 100 shows that no id came twice.
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    const std::string id = Utils::randomId();
    EXPECT_EQ(id.size(), 22u);
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
}
