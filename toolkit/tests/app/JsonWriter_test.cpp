#include "app/JsonWriter.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <string>

using Wt::detail::JsonWriter;

namespace {

std::string written(std::string_view text)
{
  std::string out;
  JsonWriter::appendString(out, text);
  return out;
}

} // namespace

// The runtime reads the updates with JSON.parse, and the tests and the page writer with
// Boost.JSON: the text must be what Boost.JSON itself writes.
TEST(JsonWriter, StringsReadAsBoostJsonWritesThem)
{
  std::string everyByte;
  for (int c = 1; c < 256; ++c)
    everyByte += static_cast<char>(c);
  const std::string cases[] = {
      "",
      std::string("a\0b", 3),
      everyByte,
      "<div id=\"o1\" class=\"chat-msg\">a \\ b</div>",
      "document.getElementById('o2').scrollTop += 1;\n\t\r\b\f",
      "Thai \xE0\xB8\x81, a line separator \xE2\x80\xA8 and an invalid byte \xFF",
  };
  for (const std::string& text : cases)
    EXPECT_EQ(written(text), boost::json::serialize(boost::json::string(text))) << text;

  // The text is looked at eight bytes at a time: an escape at every place in such a word, and
  // in the shorter rest.
  for (const char escaped : {'"', '\\', '\x1f', '\0'}) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = escaped;
      EXPECT_EQ(written(text), boost::json::serialize(boost::json::string(text))) << at;
    }
  }
}

TEST(JsonWriter, NestedValuesAndTakenBackMembers)
{
  std::string text;
  JsonWriter json(text);
  json.openObject();
  const JsonWriter::Mark empty = json.mark();
  json.key("ops");
  json.openArray();
  json.undo(empty);
  json.key("ops");
  json.openArray();
  json.openObject();
  json.member("op", "append");
  json.member("html", "<b>\"x\"</b>");
  json.closeObject();
  json.openObject();
  json.key("set");
  json.openObject();
  json.closeObject();
  json.key("remove");
  json.openArray();
  json.value("style");
  json.value("title");
  json.closeArray();
  json.closeObject();
  json.closeArray();
  json.key("js");
  json.openArray();
  json.closeArray();
  json.member("push", true);
  json.member("quit", false);
  json.member("n", -12345678901LL);
  json.closeObject();

  const boost::json::value expected = boost::json::parse(R"({
    "ops": [{"op": "append", "html": "<b>\"x\"</b>"}, {"set": {}, "remove": ["style", "title"]}],
    "js": [], "push": true, "quit": false, "n": -12345678901})");
  EXPECT_EQ(text, boost::json::serialize(expected));
}
