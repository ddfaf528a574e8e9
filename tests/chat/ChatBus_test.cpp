// The chat room across processes, as two buses on one PostgreSQL database (each bus is one
// process's link): names are unique across them, events reach the other side whole and in
// order, and the names of a process that died are freed and announced gone.
#include "ChatBus.h"

#include "DatabaseFaults.h"
#include "support/TestPostgresServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What one bus heard from the others, with a wait for the next of it.
class Heard {
public:
  void add(const ChatEvent& event)
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    arrived_.notify_all();
  }

  // The first `count` events, once they are in (a generous bound, not a measurement).
  std::vector<ChatEvent> first(std::size_t count)
  {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 20s, [&] { return events_.size() >= count; });
    return {events_.begin(), events_.begin() + std::min(count, events_.size())};
  }

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<ChatEvent> events_;
};

class ChatBusTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!TestPostgresServer::available())
      GTEST_SKIP() << TestPostgresServer::missingMessage();
    database_ = TestPostgresServer::shared().createDatabase();
  }

  std::unique_ptr<ChatBus> bus(
      Heard& heard, ChatBus::Timing timing = {}, std::function<void()> onLost = [] {})
  {
    return std::make_unique<ChatBus>(
        database_, [&heard](const ChatEvent& event) { heard.add(event); }, onLost, timing);
  }

  std::string database_;
};

TEST_F(ChatBusTest, ANameIsTakenOnceInTheWholeRoomAndTheOtherProcessHearsItCome)
{
  Heard heardByA, heardByB;
  auto a = bus(heardByA);
  auto b = bus(heardByB);

  EXPECT_TRUE(a->claim(Wt::WString::fromUTF8("ann")));
  EXPECT_FALSE(b->claim(Wt::WString::fromUTF8("ann")));
  EXPECT_FALSE(b->release(Wt::WString::fromUTF8("ann"))) << "only its owner releases a name";
  EXPECT_TRUE(b->claim(Wt::WString::fromUTF8("bob")));
  EXPECT_FALSE(a->rename(Wt::WString::fromUTF8("ann"), Wt::WString::fromUTF8("bob")));
  EXPECT_TRUE(a->rename(Wt::WString::fromUTF8("ann"), Wt::WString::fromUTF8("anna")));
  EXPECT_EQ(b->names(),
            (std::set<Wt::WString>{Wt::WString::fromUTF8("anna"), Wt::WString::fromUTF8("bob")}));
  EXPECT_TRUE(a->release(Wt::WString::fromUTF8("anna")));
  EXPECT_TRUE(b->claim(Wt::WString::fromUTF8("anna")));
  EXPECT_FALSE(a->claim(Wt::WString::fromUTF8(std::string("x\0y", 3))));

  const auto events = heardByB.first(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type(), ChatEvent::Login);
  EXPECT_EQ(events[1].type(), ChatEvent::Rename);
  EXPECT_EQ(events[1].newName(), Wt::WString::fromUTF8("anna"));
  EXPECT_EQ(events[2].type(), ChatEvent::Logout);
  // A hears B's events only, never its own.
  const auto own = heardByA.first(2);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].user(), Wt::WString::fromUTF8("bob"));
  EXPECT_EQ(own[1].user(), Wt::WString::fromUTF8("anna"));
}

TEST_F(ChatBusTest, MessagesArriveWholeAndInTheOrderSentLargeOnesThroughTheTable)
{
  Heard heardByA, heardByB;
  auto a = bus(heardByA);
  auto b = bus(heardByB);
  std::vector<std::string> sent;
  for (int i = 0; i < 20; ++i)
    sent.push_back(i % 5 == 2 ? std::string(9000 + i, 'a' + i) // past a notification's size
                              : "message " + std::to_string(i) + " ✓");
  for (const auto& text : sent)
    a->publish(ChatEvent(ChatEvent::Message, Wt::WString::fromUTF8("ann"), {},
                         Wt::WString::fromUTF8(text)));

  const auto events = heardByB.first(sent.size());
  ASSERT_EQ(events.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(events[i].type(), ChatEvent::Message);
    EXPECT_EQ(events[i].message().toUTF8(), sent[i]) << "message " << i;
  }
}

TEST_F(ChatBusTest, TheNamesOfAProcessThatStoppedRenewingAreFreedAndAnnouncedGone)
{
  Heard heard;
  auto b = bus(heard, {1s, 3s});
  // What a process that died leaves behind: a name it last renewed long ago.
  PGconn* conn = PQconnectdb(database_.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
  PGresult* result = PQexec(conn, "INSERT INTO chat_name (name, owner, renewed) "
                                  "VALUES ('dan', 'gone', now() - interval '1 hour')");
  EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK);
  PQclear(result);
  PQfinish(conn);

  const auto events = heard.first(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type(), ChatEvent::Logout);
  EXPECT_EQ(events[0].user(), Wt::WString::fromUTF8("dan"));
  EXPECT_TRUE(b->claim(Wt::WString::fromUTF8("dan")));
}

TEST_F(ChatBusTest, AClaimWaitingOnTheDatabaseHoldsUpNoMessage)
{
  Heard heardByA, heardByB;
  auto a = bus(heardByA);
  auto b = bus(heardByB);
  NameTableLock lock(database_);
  std::atomic<bool> claimed = false;
  std::jthread claiming([&] {
    a->claim(Wt::WString::fromUTF8("ann"));
    claimed = true;
  });
  ASSERT_TRUE(lock.waitForAWaiter());

  auto sending = std::async(std::launch::async, [&] {
    a->publish(ChatEvent(ChatEvent::Message, Wt::WString::fromUTF8("bob"), {},
                         Wt::WString::fromUTF8("meanwhile")));
  });
  // A generous bound, only so that a failing run ends.
  const bool sent = sending.wait_for(20s) == std::future_status::ready;
  const auto heard = heardByB.first(sent ? 1 : 0);
  const bool claimedBeforeRelease = claimed;
  lock.release();
  claiming.join();

  EXPECT_TRUE(sent) << "the message waited for the claim";
  ASSERT_EQ(heard.size(), sent ? 1u : 0u);
  EXPECT_FALSE(claimedBeforeRelease);
  EXPECT_TRUE(claimed);
  const auto later = heardByB.first(2);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].message(), Wt::WString::fromUTF8("meanwhile"));
  EXPECT_EQ(later[1].type(), ChatEvent::Login);
}

TEST_F(ChatBusTest, EventsSentWhileTheListeningConnectionWasDownArriveOnceInOrderWhenItIsBack)
{
  Heard heardByA, heardByB;
  std::mutex lostMutex;
  std::condition_variable back;
  int losses = 0;
  auto a = bus(heardByA);
  auto b = bus(heardByB, {}, [&] {
    std::lock_guard lock(lostMutex);
    ++losses;
    back.notify_all();
  });
  auto message = [](const std::string& text) {
    return ChatEvent(ChatEvent::Message, Wt::WString::fromUTF8("ann"), {},
                     Wt::WString::fromUTF8(text));
  };
  a->publish(message("before"));
  ASSERT_EQ(heardByB.first(1).size(), 1u);

  // Both listeners are cut; B's comes back a second or so later.
  ASSERT_EQ(cutListeningConnections(database_), 2);
  std::vector<std::string> sent = {"before"};
  for (int i = 0; i < 10; ++i) {
    sent.push_back(i == 4 ? std::string(9000, 'x') : "while away " + std::to_string(i));
    a->publish(message(sent.back()));
  }
  ASSERT_TRUE(a->claim(Wt::WString::fromUTF8("carl")));
  {
    std::unique_lock lock(lostMutex);
    ASSERT_TRUE(back.wait_for(lock, 20s, [&] { return losses > 0; }));
  }
  sent.push_back("after");
  a->publish(message("after"));

  // A repeated event would come before "after", and so show as a mismatch.
  const auto events = heardByB.first(sent.size() + 1);
  ASSERT_EQ(events.size(), sent.size() + 1);
  for (std::size_t i = 0, e = 0; i < sent.size(); ++i, ++e) {
    if (i == sent.size() - 1) {
      EXPECT_EQ(events[e].type(), ChatEvent::Login);
      EXPECT_EQ(events[e].user(), Wt::WString::fromUTF8("carl"));
      ++e;
    }
    EXPECT_EQ(events[e].message().toUTF8(), sent[i]) << "message " << i;
  }
}

} // namespace

TEST_F(ChatBusTest, AfterTheDatabaseRestartedTheNextCommandsRunOnConnectionsOpenedAgain)
{
  Heard heard;
  auto a = bus(heard);
  ASSERT_TRUE(a->claim(Wt::WString::fromUTF8("ann")));
  // Every connection ends, as at a restart; the pool's own ones idle meanwhile.
  DatabaseOutage(database_).end();

  // A lost connection lent as it was would fail the command (the visitor is told the chat
  // cannot be reached) although the database is back.
  EXPECT_TRUE(a->claim(Wt::WString::fromUTF8("bob")));
  EXPECT_TRUE(a->release(Wt::WString::fromUTF8("ann")));
}
