#ifndef WT_DBO_BACKEND_POSTGRES_LISTENER_H
#define WT_DBO_BACKEND_POSTGRES_LISTENER_H

#include <functional>
#include <string>
#include <thread>
#include <vector>

struct pg_conn;

namespace Wt {
namespace Dbo {
namespace backend {

/// One connection of its own that `LISTEN`s to PostgreSQL notification channels and hands
/// each notification to a callback, on a thread of its own. `NOTIFY` is delivered when the
/// notifying transaction commits, to every listening connection of every process, so this is
/// how one process learns what another one committed.
///
/// When the connection is lost the listener reconnects (retrying every second) and then calls
/// the callback once per channel with `lost` true, since notifications may have been missed
/// meanwhile. The connection string is never printed.
///
/// The callback runs on the listener's thread, one call at a time; it must not block for long
/// and must not throw. The destructor stops the thread and waits for it.
class PostgresListener {
public:
  using Callback =
      std::function<void(const std::string& channel, const std::string& payload, bool lost)>;

  /// Connects and listens to `channels` (names of letters, digits and "_"); returns once
  /// listening, so that nothing committed after the constructor is missed. Throws `Exception`
  /// when the first connection cannot be made or a channel name is not allowed.
  PostgresListener(const std::string& connectionString, std::vector<std::string> channels,
                   Callback callback);
  ~PostgresListener();

  PostgresListener(const PostgresListener&) = delete;
  PostgresListener& operator=(const PostgresListener&) = delete;

private:
  std::string connectionString_;
  std::vector<std::string> channels_;
  Callback callback_;
  pg_conn* conn_ = nullptr;
  int wake_[2] = {-1, -1}; // a pipe whose write end stops the thread
  std::thread thread_;

  bool connect();
  void run();
  void deliver();
};

} // namespace backend
} // namespace Dbo
} // namespace Wt

#endif
