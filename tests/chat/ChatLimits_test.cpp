/*
 * Checks how the chat's limits are read from named text properties and how the rate limiter spends
 * and refills its tokens. The limits are read through a lookup function, which a map stands behind
 * here, so no server or configuration file is needed. The limiter is handed its time points by the
 * caller, so the tests step through seconds of use without sleeping.
 */
#include "ChatLimits.h"

#include "MessageRateLimiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

using testing::HasSubstr;

namespace {

// Reads the limits with the map as the only source of properties. The lookup answers false for a
// name that is not in the map and leaves `value` alone, which is how a missing property is told
// from one that is present but unusable.
ChatLimits limitsFrom(const std::map<std::string, std::string>& properties)
{
  return ChatLimits::fromProperties([&](const std::string& name, std::string& value) {
    const auto found = properties.find(name);
    if (found == properties.end())
      return false;
    value = found->second;
    return true;
  });
}

} // namespace

TEST(ChatLimits, MissingPropertiesKeepTheDefaults)
{
  const ChatLimits limits = limitsFrom({});
  EXPECT_EQ(limits.maxMessageLength, 1000u);
  EXPECT_EQ(limits.messagesPerSecond, 3);
  EXPECT_EQ(limits.messageBurst, 5);
}

// Sets one property at a time. An accepted value must change its own limit and leave the other two
// at their defaults; a refused one must throw with both the property and the value in the message.
TEST(ChatLimits, NumbersInRangeAreTakenAndEverythingElseNamesTheProperty)
{
  struct Case {
    const char* property;
    const char* value;
    std::optional<double> taken; // none: refused
  };
  // The pairs around a bound show that the bound itself is accepted: 1000000 but not 1000001,
  // 0.001 but not 0.0009, 1000 but not 1001. The long row of nines does not fit in 64 bits, so it
  // must be refused rather than wrapped or cut to some smaller number.
  const Case cases[] = {
      {"chat-max-message-length", "20", 20},
      {"chat-max-message-length", "0", std::nullopt},
      {"chat-max-message-length", "-5", std::nullopt},
      {"chat-max-message-length", "1.5", std::nullopt},
      {"chat-max-message-length", "20 ", std::nullopt},
      {"chat-max-message-length", "", std::nullopt},
      {"chat-max-message-length", "1000000", 1000000},
      {"chat-max-message-length", "1000001", std::nullopt},
      {"chat-max-message-length", "99999999999999999999999", std::nullopt},
      {"chat-messages-per-second", "0.5", 0.5},
      {"chat-messages-per-second", "10", 10},
      {"chat-messages-per-second", "0.001", 0.001},
      {"chat-messages-per-second", "0.0009", std::nullopt},
      {"chat-messages-per-second", "0", std::nullopt},
      {"chat-messages-per-second", "-1", std::nullopt},
      {"chat-messages-per-second", "inf", std::nullopt},
      {"chat-messages-per-second", "nan", std::nullopt},
      {"chat-messages-per-second", "fast", std::nullopt},
      {"chat-message-burst", "1", 1},
      {"chat-message-burst", "1000", 1000},
      {"chat-message-burst", "1001", std::nullopt},
      {"chat-message-burst", "0", std::nullopt},
      {"chat-message-burst", "2.5", std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes make the trailing space of "20 " visible in a failure.
    SCOPED_TRACE(std::string(c.property) + "=\"" + c.value + "\"");
    const std::map<std::string, std::string> properties = {{c.property, c.value}};
    if (!c.taken) {
      // Caught by hand because the text of the exception is checked too. `ADD_FAILURE` only
      // records the failure, so the loop still goes on to the next row.
      try {
        limitsFrom(properties);
        ADD_FAILURE() << "taken";
      } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.property));
        EXPECT_THAT(e.what(), HasSubstr(std::string("\"") + c.value + "\""));
      }
      continue;
    }
    const ChatLimits limits = limitsFrom(properties);
    const ChatLimits defaults;
    // As a std::string, `==` compares the characters and not two pointers.
    const std::string property = c.property;
    EXPECT_EQ(limits.maxMessageLength, property == "chat-max-message-length"
                                           ? static_cast<std::size_t>(*c.taken)
                                           : defaults.maxMessageLength);
    EXPECT_EQ(limits.messagesPerSecond,
              property == "chat-messages-per-second" ? *c.taken : defaults.messagesPerSecond);
    EXPECT_EQ(limits.messageBurst, property == "chat-message-burst" ? static_cast<int>(*c.taken)
                                                                    : defaults.messageBurst);
  }
}

TEST(MessageRateLimiter, ABurstGoesAtOnceThenTheRateRefills)
{
  using std::chrono::milliseconds;
  // Any fixed start will do, as only the distances from it count.
  const MessageRateLimiter::Clock::time_point start{std::chrono::hours(1)};
  MessageRateLimiter limiter(2, 3); // two a second, three at once

  struct Step {
    int atMs;
    bool taken;
  };
  // The steps share one limiter, so their order matters. At 499 ms only 0.998 of a token is back,
  // at 500 ms a whole one. From 1000 to 10000 ms the rate would give 18 tokens, but the burst caps
  // them at 3, so the fourth attempt fails. Half a token at 10250 ms is refused and still counts
  // towards the one at 10500 ms.
  const Step steps[] = {
      {0, true},      {0, true},      {0, true},     {0, false},   // the burst, then empty
      {100, false},   {499, false},   {500, true},   {500, false}, // one token per 500 ms
      {1000, true},   {1000, false},  {10000, true}, {10000, true},
      {10000, true},  {10000, false}, // refilled to the burst only
      {10250, false}, {10500, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms");
    EXPECT_EQ(limiter.tryTake(start + milliseconds(step.atMs)), step.taken);
  }
}

TEST(MessageRateLimiter, RefusedAttemptsDoNotDelayTheNextToken)
{
  const MessageRateLimiter::Clock::time_point start{std::chrono::hours(1)};
  MessageRateLimiter limiter(1, 1);
  EXPECT_TRUE(limiter.tryTake(start));
  // Someone holding Enter: every refusal must not push the refill further away.
  for (int ms = 10; ms < 1000; ms += 10)
    EXPECT_FALSE(limiter.tryTake(start + std::chrono::milliseconds(ms)));
  // The last refusal was at 990 ms. Had it restarted the refill, only 0.01 of a token would be
  // there now.
  EXPECT_TRUE(limiter.tryTake(start + std::chrono::milliseconds(1000)));
}
