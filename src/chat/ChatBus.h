#pragma once

#include "ChatEvent.h"

#include <Wt/WString.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

class ChatConnections;

namespace Wt::Dbo::backend {
class PostgresListener;
}

/// The chat room's link to the other server processes: one PostgreSQL database that every
/// process of the site uses, spoken to through libpq.
///
/// Names in use are rows of `chat_name` (the name is the primary key), each owned by the
/// process that claimed it. The owner renews its rows every `renewal`; a row not renewed for
/// `expiry` belongs to a process that died, and whichever process sweeps first deletes it and
/// announces its `Logout`. Every event is a row of `chat_event` (kept for a minute) whose id
/// and text are sent by `NOTIFY` on the channel `chat_room`, in the statement that changes the
/// names, so the room sees a login only once the name is really held; an event too large for
/// a notification (8000 bytes) is notified by its id alone and read from its row. Every
/// process listens on one connection of its own (a `Wt::Dbo::backend::PostgresListener`) and
/// hands the other processes' events to `onRemote`, each process's in the order it sent them.
/// When that connection was lost and is back, the events of the last minute it has not seen
/// are read from `chat_event` and handed on in order, then `onLost` is called (`names()` tells
/// the room's names again); what was sent during a longer outage is lost.
///
/// Lifetime: the constructor connects, creates the tables when missing and starts listening
/// and renewing; the destructor stops both and releases this process's names. Thread safety:
/// every member may be called from any thread; each command is one statement on a connection
/// of a small pool, so a command waiting on the database holds up no other. `onRemote` and
/// `onLost` run on the listening thread, one call at a time, and must not throw. The
/// connection string is never printed.
class ChatBus {
public:
  /// A database command failed (the connection was lost, the server refused it).
  class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  using RemoteEvent = std::function<void(const ChatEvent&)>;

  struct Timing {
    std::chrono::seconds renewal{5};
    std::chrono::seconds expiry{30};
  };

  /// Throws `Error` when the database cannot be reached or the tables cannot be made.
  ChatBus(const std::string& connectionString, RemoteEvent onRemote, std::function<void()> onLost,
          Timing timing);
  ~ChatBus();

  ChatBus(const ChatBus&) = delete;
  ChatBus& operator=(const ChatBus&) = delete;

  /// Claims `user` for this process and announces the login; false when any process holds it
  /// or it holds U+0000 (which the database cannot store). The other members throw `Error`
  /// when the database fails, as this one does.
  bool claim(const Wt::WString& user);

  /// Releases `user` when this process holds it, announcing the logout; false otherwise.
  bool release(const Wt::WString& user);

  /// Moves this process's `user` to the free `newUser`, announcing the rename; false when
  /// `user` is not this process's, `newUser` is held anywhere or holds U+0000.
  bool rename(const Wt::WString& user, const Wt::WString& newUser);

  /// Announces a message to the other processes; throws `Error` for one with U+0000, which
  /// reaches this process's clients only.
  void publish(const ChatEvent& event);

  /// The names held in the whole room.
  std::set<Wt::WString> names();

private:
  const RemoteEvent onRemote_;
  const std::function<void()> onLost_;
  const Timing timing_;
  const std::string owner_; // random, unique to this process's life
  std::unique_ptr<ChatConnections> connections_;
  std::mutex listenMutex_; // held by the listening thread's calls, and while it starts
  // The ids of `chat_event` above `floor_` already handed on.
  std::set<std::int64_t> seen_;
  std::int64_t floor_ = 0;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread renewThread_;
  std::unique_ptr<Wt::Dbo::backend::PostgresListener> listener_;

  // Runs `sql` with text parameters on a connection of the pool; returns the number of rows
  // it gave or touched, 0 when a unique key refused it. Throws `Error`.
  int execute(const std::string& sql, std::initializer_list<std::string> parameters = {});
  void renew();
  void deliver(const std::string& payload, bool lost);
  void catchUp();
  void handOn(std::int64_t id, const std::string& body);
};
