/*
 * Feeds raw JSON text to parseEventJson and checks how it treats two awkward kinds of input:
 * surrogate escapes without a partner, which turn into U+FFFD while the text around them is kept,
 * and very deep nesting, which comes back as an error. Results travel through the error code, so
 * textOf turns a refusal into a string that shows up as a plain mismatch in the table.
 */
#include "app/EventJson.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <string>

using Wt::detail::parseEventJson;

namespace {

// The string member "text" of the event, or what went wrong.
std::string textOf(const std::string& json)
{
  boost::system::error_code error;
  const boost::json::value value = parseEventJson(json, error);
  if (error)
    return "(refused: " + error.message() + ")";
  return std::string(value.at("text").as_string());
}

} // namespace

TEST(EventJson, LoneSurrogatesBecomeReplacementCharactersAndTheRestStays)
{
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"({"text":"plain"})", "plain"},
      {R"({"text":"pair \ud83d\ude00 kept"})", "pair \U0001F600 kept"},
      {R"({"text":"half \ud83d pasted"})", "half \uFFFD pasted"},
      {R"({"text":"at the end \ud83d"})", "at the end \uFFFD"},
      {R"({"text":"low first \ude00\ud83d"})", "low first \uFFFD\uFFFD"},
      {R"({"text":"two highs \ud83d\ud83d\ude00"})", "two highs \uFFFD\U0001F600"},
      {R"({"text":"upper case \uD83D!"})", "upper case \uFFFD!"},
      {R"({"text":"escaped backslash \\ud83d"})", "escaped backslash \\ud83d"},
      {R"({"text":"quote \" then \ud83d"})", "quote \" then \uFFFD"},
      {R"({"other":"\ud83d","text":"\u00e9"})", "\u00e9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textOf(c.json), c.text) << c.json;
}

TEST(EventJson, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
  for (const std::size_t depth : {std::size_t{100}, std::size_t{10'000}, std::size_t{100'000}}) {
    for (const char* brackets : {"[]", "{}"}) {
      std::string json = R"({"text":"x","args":)";
      for (std::size_t i = 0; i < depth; ++i)
        json += brackets[0] == '[' ? "[" : R"({"a":)";
      json += "1";
      // Closes what the loop opened, so the text is well formed and depth is the only reason to
      // refuse it.
      json += std::string(depth, brackets[1]);
      json += "}";
      boost::system::error_code error;
      parseEventJson(json, error);
      EXPECT_TRUE(error) << depth << " levels of " << brackets;
    }
  }
  boost::system::error_code error;
  const auto event =
      parseEventJson(R"({"type":"jsignal","args":[["a",{"b":[1]}]],"values":{}})", error);
  EXPECT_FALSE(error) << "what the runtime sends parses";
}
