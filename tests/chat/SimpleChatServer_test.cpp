/*
 * Tests the chat room with clients that live in real, separate sessions of a loopback server.
 * Events are logged as plain strings together with the session they were handled in, so a test can
 * compare content, order and place at once. Work done outside a client's session reaches that
 * client as a posted event, so the tests run an empty task in the session before they read its
 * log. The last fixture gives the server a database and holds its name table locked, to show that
 * a waiting login does not block messages.
 */
#include "SimpleChatServer.h"

#include "DatabaseFaults.h"
#include "LoopbackSessions.h"
#include "support/TestPostgresServer.h"

#include <Wt/WApplication.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

Wt::WString text(const std::string& utf8)
{
  return Wt::WString::fromUTF8(utf8);
}

// Unused parts stay as empty quotes, so a rename of ann to bob reads "Rename 'ann' 'bob' ''" and a
// stray field shows up in the comparison.
std::string describe(ChatEvent::Type type, const std::string& user, const std::string& newName,
                     const std::string& message)
{
  // Indexed by the event type, so the order here has to match the enum's values, counted from
  // zero.
  static const char* const kinds[] = {"Login", "Logout", "Rename", "Message"};
  return std::string(kinds[type]) + " '" + user + "' '" + newName + "' '" + message + "'";
}

std::string loginOf(const std::string& user)
{
  return describe(ChatEvent::Login, user, "", "");
}

std::string logoutOf(const std::string& user)
{
  return describe(ChatEvent::Logout, user, "", "");
}

std::string renameOf(const std::string& user, const std::string& newName)
{
  return describe(ChatEvent::Rename, user, newName, "");
}

std::string messageOf(const std::string& user, const std::string& message)
{
  return describe(ChatEvent::Message, user, "", message);
}

// Keeps the order in which the set iterates, so expected lists have to be written in that order.
std::vector<std::string> namesOf(const UserNameSet& names)
{
  std::vector<std::string> result;
  for (const Wt::WString& name : names)
    result.push_back(name.toUTF8());
  return result;
}

// What one client received, in order, and the session each event was handled in.
class EventLog {
public:
  ChatEventCallback callback()
  {
    // The callback holds a bare pointer to this log, which therefore has to outlive every delivery
    // to the client connected with it.
    return [this](const ChatEvent& event) { record(event); };
  }

  void record(const ChatEvent& event)
  {
    // Null on a thread that is not working for a session; the log then says "no session", which no
    // expected session id matches.
    const Wt::WApplication* app = Wt::WApplication::instance();
    // One lock covers both appends, so equal positions in the two lists belong to the same event.
    std::lock_guard lock(mutex_);
    events_.push_back(describe(event.type(), event.user().toUTF8(), event.newName().toUTF8(),
                               event.message().toUTF8()));
    sessions_.push_back(app ? app->sessionId() : "no session");
  }

  // Returns a copy made under the lock, because a session's thread may still be appending.
  std::vector<std::string> events() const
  {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<std::string> sessions() const
  {
    std::lock_guard lock(mutex_);
    return sessions_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::string> sessions_;
};

} // namespace

class SimpleChatServerTest : public testing::Test {
protected:
  // One server for the whole suite, started by the first test that needs it, so that a
  // server that cannot start fails each test with its reason.
  static LoopbackSessions& sessions()
  {
    if (!sessions_)
      sessions_ = std::make_unique<LoopbackSessions>();
    return *sessions_;
  }

  // Stops the shared server once the suite's last test is done, instead of leaving it to the
  // destruction of statics at process exit.
  static void TearDownTestSuite() { sessions_.reset(); }

  // A new room for each test on the shared server, so names and clients do not carry over from one
  // test to the next.
  SimpleChatServer chat_{sessions().server()};

private:
  static inline std::unique_ptr<LoopbackSessions> sessions_;
};

// One step taken in a room where `loggedIn` are already present: what the step returns, who is
// there afterwards, and what a client connected just before the step receives.
struct NameCase {
  const char* what;
  std::vector<std::string> loggedIn;
  std::function<bool(SimpleChatServer&)> act;
  bool result;
  std::vector<std::string> namesAfter;
  std::vector<std::string> events;
};

TEST_F(SimpleChatServerTest, KeepsNamesAndAnnouncesOnlyRealChanges)
{
  // These helpers only build the step; it runs later against the room of its case, so the names
  // are captured by value.
  auto login = [](std::string name) {
    return [name](SimpleChatServer& chat) { return chat.login(text(name)); };
  };
  auto logout = [](std::string name) {
    return [name](SimpleChatServer& chat) {
      chat.logout(text(name));
      // Logout gives no result to check, so a constant true fits it to the table's signature.
      return true;
    };
  };
  auto rename = [](std::string from, std::string to) {
    return [from, to](SimpleChatServer& chat) { return chat.rename(text(from), text(to)); };
  };
  auto say = [](std::string name, std::string message) {
    return [name, message](SimpleChatServer& chat) {
      chat.sendMessage(text(name), text(message));
      return true;
    };
  };

  // The names afterwards are listed in set order, which is why " ann" stands before "ann": a space
  // sorts before a letter. A rename to the same name succeeds without an event, even for a name
  // that is not logged in.
  const NameCase cases[] = {
      {"login of a free name", {"ann"}, login("bob"), true, {"ann", "bob"}, {loginOf("bob")}},
      {"login of a taken name", {"ann"}, login("ann"), false, {"ann"}, {}},
      {"names are not trimmed", {"ann"}, login(" ann"), true, {" ann", "ann"}, {loginOf(" ann")}},
      {"the empty name logs in", {}, login(""), true, {""}, {loginOf("")}},
      {"the empty name logs in once", {""}, login(""), false, {""}, {}},
      {"logout", {"ann", "bob"}, logout("ann"), true, {"bob"}, {logoutOf("ann")}},
      {"logout of a name not logged in", {"bob"}, logout("ann"), true, {"bob"}, {}},
      {"rename", {"ann"}, rename("ann", "bob"), true, {"bob"}, {renameOf("ann", "bob")}},
      {"rename is case-sensitive",
       {"ann"},
       rename("ann", "Ann"),
       true,
       {"Ann"},
       {renameOf("ann", "Ann")}},
      {"rename to itself", {"ann"}, rename("ann", "ann"), true, {"ann"}, {}},
      {"rename to itself when not logged in", {}, rename("ann", "ann"), true, {}, {}},
      {"rename from a name not logged in", {"bob"}, rename("ann", "carl"), false, {"bob"}, {}},
      {"rename to a taken name", {"ann", "bob"}, rename("ann", "bob"), false, {"ann", "bob"}, {}},
      {"a message from a name not logged in",
       {},
       say("ann", "<b>hi</b> & bye"),
       true,
       {},
       {messageOf("ann", "<b>hi</b> & bye")}},
  };

  const std::string session = sessions().openSession();
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleChatServer chat(sessions().server());
    // Done before the client connects, so that the log holds only what the step itself causes.
    for (const std::string& name : c.loggedIn)
      ASSERT_TRUE(chat.login(text(name)));
    SimpleChatServer::Client client;
    EventLog log;
    sessions().runIn(session, [&] { chat.connect(&client, log.callback()); });

    EXPECT_EQ(c.act(chat), c.result);
    // The step ran on the test's thread, so its events were posted to the session; once this empty
    // task has run, they have been handled.
    sessions().runIn(session, [] {});

    EXPECT_EQ(namesOf(chat.userNames()), c.namesAfter);
    EXPECT_EQ(chat.userCount(), c.namesAfter.size());
    for (const auto& name : c.namesAfter)
      EXPECT_TRUE(chat.isLoggedIn(Wt::WString::fromUTF8(name))) << name;
    EXPECT_FALSE(chat.isLoggedIn("nobody"));
    EXPECT_EQ(log.events(), c.events);
    // Also passes for an empty log, as in the cases that expect no event.
    EXPECT_THAT(log.sessions(), Each(session));
  }
}

TEST_F(SimpleChatServerTest, OffersTheFirstFreeGuestName)
{
  // The cases cover an empty room, a gap (1 and 3 taken gives 2), names taken out of order (2 and
  // 1 gives 3), and lookalikes such as "guest 01" or "Guest 1", which do not occupy "guest 1".
  const struct {
    std::vector<std::string> loggedIn;
    const char* expected;
  } cases[] = {
      {{}, "guest 1"},
      {{"guest 1", "guest 3"}, "guest 2"},
      {{"guest 2", "guest 1"}, "guest 3"},
      {{"guest 01", "Guest 1", "guest 1 ", "guest1"}, "guest 1"},
  };
  for (const auto& c : cases) {
    SimpleChatServer chat(sessions().server());
    for (const std::string& name : c.loggedIn)
      chat.login(text(name));
    EXPECT_EQ(chat.freeGuestName().toUTF8(), c.expected);
  }
}

TEST_F(SimpleChatServerTest, ConnectsEachClientOnceUnderTheSessionThatConnectedIt)
{
  const std::string first = sessions().openSession();
  const std::string second = sessions().openSession();
  SimpleChatServer::Client client;
  EventLog firstLog;
  EventLog secondLog;
  // Both flags start at the opposite of the expected result, so a task that did not set its flag
  // fails the test.
  bool connectedFirst = false;
  bool connectedSecond = true;

  sessions().runIn(first, [&] { connectedFirst = chat_.connect(&client, firstLog.callback()); });
  // The same client object again, now from another session and with another callback: the first
  // registration has to stay in force.
  sessions().runIn(second, [&] { connectedSecond = chat_.connect(&client, secondLog.callback()); });
  chat_.sendMessage(text("ann"), text("hi"));
  sessions().runIn(first, [] {});
  // The second session is drained too; otherwise its empty log could merely mean that an event had
  // not arrived yet.
  sessions().runIn(second, [] {});

  EXPECT_TRUE(connectedFirst);
  EXPECT_FALSE(connectedSecond);
  EXPECT_THAT(firstLog.events(), ElementsAre(messageOf("ann", "hi")));
  EXPECT_THAT(firstLog.sessions(), ElementsAre(first));
  EXPECT_THAT(secondLog.events(), IsEmpty());
}

TEST_F(SimpleChatServerTest, DisconnectsOnlyRegisteredClients)
{
  const std::string session = sessions().openSession();
  SimpleChatServer::Client client;
  // Never connected, so disconnecting it has to report false.
  SimpleChatServer::Client stranger;
  EventLog log;
  sessions().runIn(session, [&] { chat_.connect(&client, log.callback()); });

  EXPECT_FALSE(chat_.disconnect(&stranger));
  EXPECT_TRUE(chat_.disconnect(&client));
  EXPECT_FALSE(chat_.disconnect(&client));
  // Something to announce after the disconnect; an event for the removed client would be in its
  // log once the session is drained.
  chat_.login(text("ann"));
  sessions().runIn(session, [] {});

  EXPECT_THAT(log.events(), IsEmpty());
}

TEST_F(SimpleChatServerTest, RefusesToConnectOutsideASession)
{
  SimpleChatServer::Client client;
  EventLog log;
  // The test's own thread belongs to no session, so there is none for the client's events to be
  // delivered in.
  EXPECT_THROW(chat_.connect(&client, log.callback()), std::logic_error);
}

TEST_F(SimpleChatServerTest, DeliversToTheActingSessionBeforeTheCallReturns)
{
  const std::string acting = sessions().openSession();
  const std::string other = sessions().openSession();
  SimpleChatServer::Client own;
  SimpleChatServer::Client remote;
  EventLog ownLog;
  EventLog remoteLog;
  std::vector<std::string> namesInHandler;
  std::vector<std::string> ownEventsWhenLoginReturned;

  // The handler calls back into the server, as a chat widget does when it lists the users.
  sessions().runIn(acting, [&] {
    chat_.connect(&own, [&](const ChatEvent& event) {
      ownLog.record(event);
      // Reading the names during delivery also shows that the login is already in the set when it
      // is announced.
      namesInHandler = namesOf(chat_.userNames());
    });
  });
  sessions().runIn(other, [&] { chat_.connect(&remote, remoteLog.callback()); });
  sessions().runIn(acting, [&] {
    chat_.login(text("ann"));
    // Copied inside the same task, right after the login returns, so an event that was merely
    // posted to this session would be missing here.
    ownEventsWhenLoginReturned = ownLog.events();
  });
  // Only the other session needs draining, since the acting one received its event during the
  // call.
  sessions().runIn(other, [] {});

  EXPECT_THAT(ownEventsWhenLoginReturned, ElementsAre(loginOf("ann")));
  EXPECT_THAT(ownLog.sessions(), ElementsAre(acting));
  EXPECT_THAT(namesInHandler, ElementsAre("ann"));
  EXPECT_THAT(remoteLog.events(), ElementsAre(loginOf("ann")));
  EXPECT_THAT(remoteLog.sessions(), ElementsAre(other));
}

TEST_F(SimpleChatServerTest, ClientConnectedAfterItsLoginNeverGetsThatLogin)
{
  const std::string late = sessions().openSession();
  const std::string early = sessions().openSession();
  SimpleChatServer::Client lateClient;
  SimpleChatServer::Client earlyClient;
  EventLog lateLog;
  EventLog earlyLog;

  sessions().runIn(early, [&] { chat_.connect(&earlyClient, earlyLog.callback()); });
  sessions().runIn(late, [&] {
    // Login and connect share one task, in this order: the client is not yet registered when its
    // login is announced, while the early client is and receives it.
    chat_.login(text("ann"));
    chat_.connect(&lateClient, lateLog.callback());
  });
  chat_.sendMessage(text("ann"), text("hello"));
  sessions().runIn(late, [] {});
  sessions().runIn(early, [] {});

  EXPECT_THAT(lateLog.events(), ElementsAre(messageOf("ann", "hello")));
  EXPECT_THAT(earlyLog.events(), ElementsAre(loginOf("ann"), messageOf("ann", "hello")));
}

TEST_F(SimpleChatServerTest, EveryClientGetsEveryEventInOrderInsideItsOwnSession)
{
  const std::string acting = sessions().openSession();
  const std::string first = sessions().openSession();
  const std::string second = sessions().openSession();
  SimpleChatServer::Client firstClient;
  SimpleChatServer::Client neighbour;
  SimpleChatServer::Client secondClient;
  EventLog firstLog;
  EventLog neighbourLog;
  EventLog secondLog;

  sessions().runIn(first, [&] {
    chat_.connect(&firstClient, firstLog.callback());
    // A second client in the same session, to show that events go to each client and not once to
    // each session.
    chat_.connect(&neighbour, neighbourLog.callback());
  });
  sessions().runIn(second, [&] { chat_.connect(&secondClient, secondLog.callback()); });
  sessions().runIn(acting, [&] {
    chat_.login(text("ann"));
    chat_.rename(text("ann"), text("bob"));
    chat_.sendMessage(text("bob"), text("<b>hi</b>\nthere"));
    // Logs out the name that the rename produced; "ann" is no longer in the room, and logging it
    // out would announce nothing.
    chat_.logout(text("bob"));
  });
  sessions().runIn(first, [] {});
  sessions().runIn(second, [] {});

  const auto expected = ElementsAre(loginOf("ann"), renameOf("ann", "bob"),
                                    messageOf("bob", "<b>hi</b>\nthere"), logoutOf("bob"));
  EXPECT_THAT(firstLog.events(), expected);
  EXPECT_THAT(neighbourLog.events(), expected);
  EXPECT_THAT(secondLog.events(), expected);
  EXPECT_THAT(firstLog.sessions(), Each(first));
  EXPECT_THAT(neighbourLog.sessions(), Each(first));
  EXPECT_THAT(secondLog.sessions(), Each(second));
}

TEST_F(SimpleChatServerTest, EveryClientOfALargeRoomGetsEveryEventInOrderInsideItsOwnSession)
{
  // Enough clients that a session's broadcast is posted by several threads side by side.
  constexpr int kSessions = 3;
  // Gives 3 * 100 = 300 clients, with clients 0 to 99 in the first session, 100 to 199 in the
  // second and 200 to 299 in the third.
  constexpr int kClientsEach = 100;
  const std::string acting = sessions().openSession();
  std::vector<std::string> others;
  std::deque<SimpleChatServer::Client> clients(kSessions * kClientsEach);
  // A log holds a mutex and so cannot be copied or moved; the deque builds the logs in place, and
  // their addresses stay valid for the callbacks.
  std::deque<EventLog> logs(kSessions * kClientsEach);
  for (int s = 0; s < kSessions; ++s) {
    others.push_back(sessions().openSession());
    sessions().runIn(others.back(), [&] {
      for (int c = s * kClientsEach; c < (s + 1) * kClientsEach; ++c)
        chat_.connect(&clients[c], logs[c].callback());
    });
  }
  sessions().runIn(acting, [&] {
    chat_.login(text("ann"));
    chat_.sendMessage(text("ann"), text("one"));
    chat_.sendMessage(text("ann"), text("two"));
    chat_.logout(text("ann"));
  });
  // Whatever the sessions run next comes after the events posted to them.
  for (const std::string& other : others)
    sessions().runIn(other, [] {});

  for (int c = 0; c < kSessions * kClientsEach; ++c) {
    SCOPED_TRACE("client " + std::to_string(c));
    EXPECT_THAT(logs[c].events(), ElementsAre(loginOf("ann"), messageOf("ann", "one"),
                                              messageOf("ann", "two"), logoutOf("ann")));
    // Integer division gives back the session a client was connected in, for example 257 / 100 =
    // 2, the third one.
    EXPECT_THAT(logs[c].sessions(), Each(others[c / kClientsEach]));
  }
}

TEST_F(SimpleChatServerTest, HandlersMayDisconnectTheirClientWhileAnEventIsDelivered)
{
  const std::string session = sessions().openSession();
  SimpleChatServer::Client clients[2];
  EventLog logs[2];
  sessions().runIn(session, [&] {
    // The index is captured by value in the handler, because the loop variable is gone by the time
    // an event arrives.
    for (int i = 0; i < 2; ++i)
      chat_.connect(&clients[i], [&, i](const ChatEvent& event) {
        logs[i].record(event);
        // Removes the client from within its own callback; the second client must still get the
        // login, and the later logout must reach neither.
        chat_.disconnect(&clients[i]);
      });
    chat_.login(text("ann"));
    chat_.logout(text("ann"));
  });

  // No empty task is needed first: the whole exchange ran inside the clients' own session, where
  // delivery is finished when the call returns.
  for (const EventLog& log : logs)
    EXPECT_THAT(log.events(), ElementsAre(loginOf("ann")));
}

TEST_F(SimpleChatServerTest, SessionsRacingForTheSameNamesClaimEachOnce)
{
  constexpr int threadCount = 8;
  constexpr int nameCount = 200;
  const std::string session = sessions().openSession();
  SimpleChatServer::Client client;
  EventLog log;
  sessions().runIn(session, [&] { chat_.connect(&client, log.callback()); });

  // One row for each thread, because neighbouring entries of a vector<bool> may share a byte and
  // writing them from several threads would be a data race.
  std::vector<std::vector<bool>> claimed(threadCount, std::vector<bool>(nameCount));
  std::vector<std::jthread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < nameCount; ++n)
        claimed[t][n] = chat_.login(text("user " + std::to_string(n)));
    });
  // Destroying a jthread joins it, so all logins are finished before the results are read.
  threads.clear();
  sessions().runIn(session, [] {});

  for (int n = 0; n < nameCount; ++n) {
    // Of the 8 threads that try a name exactly one may succeed, so 1600 attempts yield 200 logins.
    int winners = 0;
    for (int t = 0; t < threadCount; ++t)
      winners += claimed[t][n];
    EXPECT_EQ(winners, 1) << "user " << n;
  }
  EXPECT_THAT(chat_.userNames(), SizeIs(nameCount));
  // One event for each name: the 1400 refused logins must not be announced.
  EXPECT_THAT(log.events(), SizeIs(nameCount));
}

// The room spanning processes: its names are claimed in a PostgreSQL database.
class SharedChatServerTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Skipping here returns from the setup, and the test body does not run, so the members left
    // unset are not used.
    if (!TestPostgresServer::available())
      GTEST_SKIP() << TestPostgresServer::missingMessage();
    database_ = TestPostgresServer::shared().createDatabase();
    sessions_ = std::make_unique<LoopbackSessions>(
        std::map<std::string, std::string>{{"chat-database", database_}});
  }

  std::string database_;
  std::unique_ptr<LoopbackSessions> sessions_;
};

TEST_F(SharedChatServerTest, ALoginWaitingOnTheDatabaseHoldsUpNoOtherSessionsMessages)
{
  SimpleChatServer chat(sessions_->server());
  const std::string session = sessions_->openSession();
  SimpleChatServer::Client client;
  EventLog log;
  sessions_->runIn(session, [&] { chat.connect(&client, log.callback()); });

  // Taken after the room is built, because the table has to exist before it can be locked.
  NameTableLock lock(database_);
  // Needs a thread of its own, as the call cannot return until the lock is released.
  std::jthread loggingIn([&] { EXPECT_TRUE(chat.login(text("ann"))); });
  // Without this wait the message could be sent before the login has reached the database, and the
  // test would prove nothing.
  ASSERT_TRUE(lock.waitForAWaiter());
  auto sending =
      std::async(std::launch::async, [&] { chat.sendMessage(text("bob"), text("meanwhile")); });
  // A generous bound, only so that a failing run ends.
  const bool sent = sending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Makes sure the message has been handled before the log is read; if the send is still stuck,
  // there is nothing to wait for.
  if (sent)
    sessions_->runIn(session, [] {});
  // Kept from before the release, to tell what arrived during the wait from what came later.
  const auto heardWhileWaiting = log.events();
  // Asked while the claim is pending: the name must not count as logged in until the database has
  // granted it.
  EXPECT_FALSE(chat.isLoggedIn(text("ann")));
  // Has to come before the join, since the login waits for this very lock.
  lock.release();
  loggingIn.join();
  sessions_->runIn(session, [] {});

  EXPECT_TRUE(sent) << "the message waited for the login";
  EXPECT_THAT(heardWhileWaiting, ElementsAre(messageOf("bob", "meanwhile")));
  EXPECT_THAT(log.events(), ElementsAre(messageOf("bob", "meanwhile"), loginOf("ann")));
  EXPECT_TRUE(chat.isLoggedIn(text("ann")));
}
