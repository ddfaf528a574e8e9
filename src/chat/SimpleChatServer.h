#pragma once

#include "ChatBus.h"
#include "ChatEvent.h"
#include "ChatLimits.h"

#include <Wt/WString.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Wt {
class WServer;
}

/// How a client receives the chat's events.
using ChatEventCallback = std::function<void(const ChatEvent&)>;

/// The logged-in names, in `Wt::WString` order.
using UserNameSet = std::set<Wt::WString>;

/// The chat room, shared by every session of the process and, when the configuration names a
/// PostgreSQL database, by every process of the site.
///
/// It keeps two independent collections: the names that are logged in and the connected
/// clients. Every login, logout, rename and message becomes a `ChatEvent` delivered to every
/// connected client: synchronously to a client of the session that is making the call (before
/// the call returns), and through `Wt::WServer::post` to clients of other sessions, which then
/// handle it inside their own session. Nothing is kept: a client that connects later learns the
/// state only through `userNames()`.
///
/// With the property `chat-database` (or else `blog-database`) holding a PostgreSQL connection
/// string, the room spans every process that names the same database (`ChatBus`): names are
/// claimed there, so a name is unique across processes; each process's events reach the
/// others' clients, each sender's in the order sent; `userNames()` and `userCount()` are those
/// of the whole room. `chat-name-expiry` (seconds, default 30) is how long the names of a
/// process that died stay taken. Should the database fail, a login or rename is refused and the
/// failure is logged; messages still reach this process's clients. Without either property
/// the room is this process's alone.
///
/// Lifetime: create it after the `Wt::WServer` and destroy it after the server has stopped.
/// Clients must `disconnect` before they are destroyed; the server never drops them itself.
///
/// Thread safety: every operation may be called from any thread. One recursive mutex guards
/// both collections; a client's callback may call back into the server while it runs under
/// that lock. A session's own broadcast to a large room is posted by the calling thread and
/// idle application threads side by side, all before the call returns. The events of other
/// processes are posted into the sessions by a few lanes on
/// the web server's application threads side by side (each client always by the same lane,
/// so that it still gets each sender's events in the order sent), not by the thread that
/// receives them; such an event reaches the clients connected when it arrived. A login, logout or
/// rename asks the database before it takes the lock, so the other sessions' events never wait on
/// that round trip.
class SimpleChatServer {
public:
  /// The marker base of a chat client. The server knows a client only by this address and
  /// never calls anything on it.
  class Client {};

  /// Keeps a reference to `server` (for posting events into sessions); it must outlive this
  /// object. The limits on what a session may send come from the server's configuration
  /// properties (`ChatLimits::fromConfiguration`, which throws for a bad value). Throws
  /// `ChatBus::Error` when the configured database cannot be reached.
  explicit SimpleChatServer(Wt::WServer& server);
  SimpleChatServer(Wt::WServer& server, const ChatLimits& limits);

  ~SimpleChatServer();

  SimpleChatServer(const SimpleChatServer&) = delete;
  SimpleChatServer& operator=(const SimpleChatServer&) = delete;

  /// Registers `client` under the current session, which will receive its events. Returns
  /// false, changing nothing, when `client` is already registered. Must be called inside a
  /// session; throws `std::logic_error` otherwise.
  bool connect(Client* client, const ChatEventCallback& handleEvent);

  /// Unregisters `client`; false when it was not registered. Events already posted to the
  /// client's session still reach its callback afterwards, so a callback must check that the
  /// object it serves still exists (bind it through an observing pointer, not `this`).
  bool disconnect(Client* client);

  /// What became of a login.
  enum class LoginResult {
    LoggedIn,
    NameTaken,  ///< changing nothing
    Unreachable ///< the room's database failed (the failure is logged), changing nothing
  };

  /// Claims `user` (any text, the empty one included, compared exactly) and announces a
  /// `Login`. Another name may succeed where this one is `NameTaken`; while the room is
  /// `Unreachable`, none will.
  LoginResult tryLogin(const Wt::WString& user);

  /// Whether `tryLogin(user)` logged in.
  bool login(const Wt::WString& user);

  /// Releases `user` and announces a `Logout`; ignored when the name is not logged in.
  void logout(const Wt::WString& user);

  /// Replaces the logged-in `user` by the free `newUser` and announces a `Rename`. Renaming a
  /// name to itself succeeds at once, without an event, logged in or not. Returns false,
  /// changing nothing, when `user` is not logged in or `newUser` is taken.
  bool rename(const Wt::WString& user, const Wt::WString& newUser);

  /// The first of "guest 1", "guest 2", ... that is not logged in. Not reserved: a later
  /// `login` of it may still lose to another session.
  Wt::WString freeGuestName();

  /// Announces a `Message` from `user` with `message` as typed; the sender need not be
  /// logged in.
  void sendMessage(const Wt::WString& user, const Wt::WString& message);

  /// A copy of the logged-in names.
  UserNameSet userNames();

  /// How many names are logged in (without copying them: every chat box asks at every join).
  std::size_t userCount();

  /// Whether `name` is logged in.
  bool isLoggedIn(const Wt::WString& name);

  /// What one session may send; the chat widgets enforce it before they call `sendMessage`.
  /// Fixed for the server's life.
  const ChatLimits& limits() const { return limits_; }

private:
  struct ClientInfo {
    std::string sessionId;
    ChatEventCallback onEvent;
    // The fan-out lane that posts this client's events, the same for every event.
    std::size_t lane;
  };
  // Shared with the broadcasts under way, so that a broadcast to thousands of sessions copies
  // no session id and no callback.
  using SharedClient = std::shared_ptr<const ClientInfo>;
  class FanOut;

  Wt::WServer& webServer_;
  const ChatLimits limits_;
  std::recursive_mutex mutex_;
  std::map<Client*, SharedClient> clients_;
  std::size_t nextLane_ = 0;
  std::unique_ptr<FanOut> fanOut_;
  UserNameSet names_; // with a bus: the whole room's, kept current by its events
  // Last, so that it stops delivering other processes' events before the rest goes.
  std::unique_ptr<ChatBus> bus_;

  // How a broadcast reaches the clients of other sessions: posted into each session before it
  // returns (from a session, whose own events then stay in order with its later calls), or
  // through the lanes (the events of other processes, from the thread that receives them).
  enum class Posting { Now, ByLanes };
  // From this many other clients on, a broadcast posted now is posted by several threads.
  static constexpr std::size_t kPostedTogether = 256;
  void broadcast(const ChatEvent& event, Posting posting = Posting::Now);
  static void post(Wt::WServer& server, const SharedClient& client,
                   const std::shared_ptr<const ChatEvent>& event);
  void receiveRemote(const ChatEvent& event);
  // The room's names afresh from the database, after events may have been missed.
  void reloadNames();
};
