/*
 * Checks two pieces of session bookkeeping: a table that maps ids to shared entries, and a limiter
 * that rations new sessions per address. The table tests follow an entry through add, rekey and
 * takeAll, and the limiter test passes in its own time points so nothing has to sleep.
 */
#include "app/SessionTable.h"

#include "app/NewSessionLimiter.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

namespace {

using Wt::detail::NewSessionLimiter;
using Wt::detail::SessionEntry;
using Wt::detail::SessionTable;

TEST(SessionTable, RekeyingLeavesExactlyOneEntryUnderTheNewId)
{
  // Declared first so that it is destroyed last, after the entries built on it.
  boost::asio::io_context io;
  SessionTable table;
  auto entry = std::make_shared<SessionEntry>(io);
  auto other = std::make_shared<SessionEntry>(io);
  const std::string oldId = table.add(entry);
  const std::string otherId = table.add(other);
  EXPECT_EQ(oldId.size(), 32u);
  EXPECT_EQ(table.find(oldId), entry);

  const std::string newId = table.rekey(entry);
  EXPECT_NE(newId, oldId);
  EXPECT_EQ(entry->id(), newId);
  EXPECT_EQ(table.find(oldId), nullptr);
  EXPECT_EQ(table.find(newId), entry);
  EXPECT_EQ(table.find(otherId), other);

  const auto all = table.takeAll();
  EXPECT_EQ(all.size(), 2u);
  // The size alone would also match a table that listed this entry twice and lost the other one.
  EXPECT_EQ(std::count(all.begin(), all.end(), entry), 1);
  EXPECT_EQ(table.find(newId), nullptr);
}

TEST(SessionTable, AnEndedEntryIsNotAddedAgainWhenItsIdRotates)
{
  boost::asio::io_context io;
  SessionTable table;
  auto entry = std::make_shared<SessionEntry>(io);
  const std::string oldId = table.add(entry);
  entry->state = Wt::detail::SessionState::Ended;
  // An ended entry still gets a new id back, but neither id leads to it afterwards.
  const std::string newId = table.rekey(entry);
  EXPECT_EQ(table.find(oldId), nullptr);
  EXPECT_EQ(table.find(newId), nullptr);
  EXPECT_TRUE(table.takeAll().empty());
}

TEST(NewSessionLimiter, AdmitsAMinutesWorthAtOnceThenRefillsEvenly)
{
  using namespace std::chrono_literals;
  NewSessionLimiter limiter(60);
  const auto start = NewSessionLimiter::Clock::now();
  for (int i = 0; i < 60; ++i)
    ASSERT_FALSE(limiter.admit("10.0.0.1", start)) << i;
  // An empty result means admitted; a refusal carries the time to wait. The allowance of 60 a
  // minute comes back at 60 s / 60 = 1 s per start.
  const auto wait = limiter.admit("10.0.0.1", start);
  ASSERT_TRUE(wait);
  EXPECT_EQ(*wait, 1s) << "one start a second comes back";
  EXPECT_FALSE(limiter.admit("10.0.0.2", start)) << "other addresses have their own allowance";
  EXPECT_FALSE(limiter.admit("10.0.0.1", start + 1s));
  EXPECT_TRUE(limiter.admit("10.0.0.1", start + 1s));

  // After two minutes the whole allowance would have refilled anyway, so forgetting the address
  // grants nothing extra.
  limiter.prune(start + 2min);
  for (int i = 0; i < 60; ++i)
    ASSERT_FALSE(limiter.admit("10.0.0.1", start + 2min)) << "a pruned address starts full: " << i;
}

} // namespace
