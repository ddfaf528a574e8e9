#include <Wt/Dbo/backend/PostgresListener.h>

#include <Wt/Dbo/Exception.h>

#include <libpq-fe.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace Wt {
namespace Dbo {
namespace backend {

namespace {

constexpr int kReconnectMilliseconds = 1000;

bool allowedChannel(const std::string& name)
{
  return !name.empty() && name.size() < 64 &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

} // namespace

PostgresListener::PostgresListener(const std::string& connectionString,
                                   std::vector<std::string> channels, Callback callback)
    : connectionString_(connectionString), channels_(std::move(channels)),
      callback_(std::move(callback))
{
  for (const auto& channel : channels_)
    if (!allowedChannel(channel))
      throw Exception("PostgresListener: \"" + channel + "\" is not a channel name");
  if (!connect()) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    PQfinish(conn_);
    throw Exception("PostgresListener: cannot listen: " + message, "08006");
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    PQfinish(conn_);
    throw Exception("PostgresListener: cannot make a pipe");
  }
  thread_ = std::thread([this] { run(); });
}

PostgresListener::~PostgresListener()
{
  char byte = 0;
  if (write(wake_[1], &byte, 1) < 0) {
    // The thread then ends at its next wake-up; nothing else can be done.
  }
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
  PQfinish(conn_);
}

bool PostgresListener::connect()
{
  PQfinish(conn_);
  conn_ = PQconnectdb(connectionString_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK)
    return false;
  // The server's notices (and its message when it ends the connection) are not for the log.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  for (const auto& channel : channels_) {
    // The name was checked to be a plain identifier; quoted, it is taken as it is.
    PGresult* result = PQexec(conn_, ("listen \"" + channel + "\"").c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok)
      return false;
  }
  return true;
}

void PostgresListener::deliver()
{
  while (PGnotify* notification = PQnotifies(conn_)) {
    callback_(notification->relname, notification->extra ? notification->extra : "", false);
    PQfreemem(notification);
  }
}

void PostgresListener::run()
{
  for (;;) {
    const bool connected = PQstatus(conn_) == CONNECTION_OK;
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {connected ? PQsocket(conn_) : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, connected ? -1 : kReconnectMilliseconds);
    if (ready > 0 && (fds[0].revents & POLLIN))
      return;
    if (!connected) {
      if (connect())
        for (const auto& channel : channels_)
          callback_(channel, std::string(), true);
      continue;
    }
    if (ready <= 0)
      continue;
    if (PQconsumeInput(conn_) == 1) {
      deliver();
    } else {
      // The connection is lost: the next round reconnects.
      PQfinish(conn_);
      conn_ = nullptr;
    }
  }
}

} // namespace backend
} // namespace Dbo
} // namespace Wt
