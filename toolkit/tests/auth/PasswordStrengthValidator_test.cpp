/*
 * Tests password strength rules through one table of passwords, each with the account names around
 * it, the expected verdict and the expected message key. The first test runs each row through a
 * validator with its default settings, and two more look at the arguments of the too-short message
 * and at changed minimum lengths. The last test reuses the table's keys to check that their texts
 * exist, and compares the ids of the English and Thai bundles. A new row is therefore checked for
 * its verdict and for its text.
 */
#include "Wt/Auth/PasswordStrengthValidator.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <string>

namespace {

using Wt::WString;
using Wt::Auth::PasswordStrengthType;
using Wt::Auth::PasswordStrengthValidator;

struct Case {
  const char* password;
  const char* loginName;
  const char* email;
  bool valid;
  const char* key;
};

// Many rows sit in pairs on either side of a limit: with two character classes 11 characters pass
// and 10 fail, with three classes 8 pass and 7 fail, with four 7 pass and 6 fail. A single class
// is refused even at 26 letters. Names match without regard to case, yet the two-letter name "bo"
// counts when it is the whole password and not when it is part of "Bo9!xyzq". For an email address
// the part before the @ is enough to refuse.
const Case kCases[] = {
    {"", "", "", false, "Wt.Auth.password-more-classes"},
    {"abcdefghijklmnopqrstuvwxyz", "", "", false, "Wt.Auth.password-more-classes"},
    {"correcthorsebatterystaple", "", "", false, "Wt.Auth.password-more-classes"},
    {"abcdefghij1", "", "", true, "Wt.Auth.password-valid"},
    {"abcdefghi1", "", "", false, "Wt.Auth.password-too-short"},
    {"abcdeF1x", "", "", true, "Wt.Auth.password-valid"},
    {"abcdF1x", "", "", false, "Wt.Auth.password-too-short"},
    {"abD1!xy", "", "", true, "Wt.Auth.password-valid"},
    {"aD1!xy", "", "", false, "Wt.Auth.password-too-short"},
    // Pass phrases: three words of four letters or more, twenty characters in all.
    {"correct horse battery", "", "", true, "Wt.Auth.password-valid"},
    {"correct horse bat cat", "", "", false, "Wt.Auth.password-more-classes"},
    {"aaaa bbbb cccc", "", "", false, "Wt.Auth.password-more-classes"},
    // Lengths count characters, not bytes; Thai letters are a class of their own.
    {"รหัสผ่าน12345", "", "", true, "Wt.Auth.password-valid"},
    {"รหัส1234", "", "", false, "Wt.Auth.password-too-short"},
    // The account's own names.
    {"alice", "alice", "", false, "Wt.Auth.password-contains-name"},
    {"xxALICE2024!", "alice", "", false, "Wt.Auth.password-contains-name"},
    {"bo", "bo", "", false, "Wt.Auth.password-contains-name"},
    {"Bo9!xyzq", "bo", "", true, "Wt.Auth.password-valid"},
    {"alice.w#2024XY", "", "alice.w@example.com", false, "Wt.Auth.password-contains-email"},
    {"Zq9!alice.w@example.com", "", "alice.w@example.com", false,
     "Wt.Auth.password-contains-email"},
};

TEST(PasswordStrengthValidator, DefaultRules)
{
  const PasswordStrengthValidator validator;
  for (const Case& c : kCases) {
    const auto result = validator.evaluateStrength(WString::fromUTF8(c.password),
                                                   WString::fromUTF8(c.loginName), c.email);
    EXPECT_EQ(result.isValid(), c.valid) << c.password;
    EXPECT_EQ(result.message().key(), c.key) << c.password;
    if (c.valid) {
      // A valid password scores 1 to 5; 0 is kept for refused ones.
      EXPECT_GE(result.strength(), 1) << c.password;
      EXPECT_LE(result.strength(), 5) << c.password;
    } else {
      EXPECT_EQ(result.strength(), 0) << c.password;
    }
  }
}

TEST(PasswordStrengthValidator, TooShortNamesTheClassesAndTheMinimum)
{
  const PasswordStrengthValidator validator;
  // Eight characters in two classes, Thai letters and digits, so the minimum is 11. Counted as
  // UTF-8 bytes it would be 16 and pass.
  const auto result = validator.evaluateStrength(WString::fromUTF8("รหัส1234"), "", "");
  // Stops the test here on a wrong count, since the next lines index both arguments.
  ASSERT_EQ(result.message().args().size(), 2u);
  EXPECT_EQ(result.message().args()[0].toUTF8(), "2");
  EXPECT_EQ(result.message().args()[1].toUTF8(), "11");
}

TEST(PasswordStrengthValidator, MinimumLengthsCanBeChanged)
{
  PasswordStrengthValidator validator;
  validator.setMinimumLength(PasswordStrengthType::OneCharClass, 30);
  // A disabled class count is refused at any length: the 27 characters below get "more-classes",
  // not "too-short".
  validator.setMinimumLength(PasswordStrengthType::TwoCharClass,
                             PasswordStrengthValidator::Disabled);
  EXPECT_TRUE(validator.evaluateStrength(std::string(30, 'q'), "", "").isValid());
  EXPECT_FALSE(validator.evaluateStrength(std::string(29, 'q'), "", "").isValid());
  EXPECT_EQ(validator.evaluateStrength("abcdefghijklmnopqrstuvwxyz1", "", "").message().key(),
            "Wt.Auth.password-more-classes");
}

// Collects the message ids of a bundle as a set, so that the order of messages in the file plays
// no part in comparisons.
std::set<std::string> bundleKeys(const std::string& file)
{
  pugi::xml_document document;
  const std::string path = std::string(WT_TEST_SOURCE_DIR) + "/../../resources/" + file;
  // ASSERT_TRUE needs a function returning void, so a failed load is recorded here and the
  // function goes on to return an empty set.
  EXPECT_TRUE(document.load_file(path.c_str())) << path;
  std::set<std::string> keys;
  for (const auto& message : document.child("messages").children("message"))
    keys.insert(message.attribute("id").value());
  return keys;
}

TEST(PasswordStrengthValidator, EveryMessageHasEnglishAndThaiTexts)
{
  const std::set<std::string> english = bundleKeys("auth.xml");
  // Set equality works both ways: an id that either language lacks fails the test.
  EXPECT_EQ(bundleKeys("auth_th.xml"), english);
  for (const Case& c : kCases) {
    EXPECT_TRUE(english.count(c.key)) << c.key;
    // Compiled into the toolkit's own bundle: the text resolves outside any session.
    EXPECT_EQ(WString::tr(c.key).toUTF8().rfind("??", 0), std::string::npos) << c.key;
  }
}

} // namespace
