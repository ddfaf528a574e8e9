#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Wt::detail::utf8::isValid;

TEST(Utf8, IsValidAcceptsWellFormedTextOnly)
{
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", true},  // Thai
      {"\xF0\x9F\x98\x80", true},   // a four-byte emoji
      {"\xEF\xBF\xBD", true},       // U+FFFD itself
      {"\x80", false},              // a continuation byte alone
      {"\xC0\xAF", false},          // an overlong slash
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"ok \xE0\xB8", false},       // cut short at the end
      {"\xE0\xB8 ok", false},       // cut short before ASCII
  };
  for (const auto& c : cases)
    EXPECT_EQ(isValid(c.text), c.valid) << c.text;
}

} // namespace
