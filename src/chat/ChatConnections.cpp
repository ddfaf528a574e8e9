#include "ChatConnections.h"

#include "ChatBus.h"

#include <libpq-fe.h>

#include <poll.h>

namespace {

void ignoreNotice(void*, const char*) {}

pg_conn* connectTo(const std::string& connectionString)
{
  pg_conn* conn = PQconnectdb(connectionString.c_str());
  // "relation already exists, skipping" and the like are not worth a line in the log.
  PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message names the host and the reason, never the password.
    const std::string reason = PQerrorMessage(conn);
    // Frees the error text too, hence the copy made before.
    PQfinish(conn);
    throw ChatBus::Error("the chat cannot reach its PostgreSQL database: " + reason);
  }
  return conn;
}

// An idle connection has nothing to read unless the server is ending it (a restart of the
// database, an administrator), which libpq learns only when the next command fails.
bool endedByServer(pg_conn* conn)
{
  pollfd fd{PQsocket(conn), POLLIN, 0};
  return fd.fd < 0 || ::poll(&fd, 1, 0) != 0;
}

} // namespace

ChatConnections::ChatConnections(std::string connectionString, std::size_t limit)
    : connectionString_(std::move(connectionString)), limit_(limit)
{
  idle_.push_back(connectTo(connectionString_));
  open_ = 1;
}

ChatConnections::~ChatConnections()
{
  for (pg_conn* conn : idle_)
    PQfinish(conn);
}

ChatConnections::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(other.conn_)
{
  other.conn_ = nullptr;
}

ChatConnections::Lease::~Lease()
{
  if (conn_)
    pool_->giveBack(conn_);
}

ChatConnections::Lease ChatConnections::borrow()
{
  pg_conn* conn = nullptr;
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || open_ < limit_; });
    if (!idle_.empty()) {
      conn = idle_.back();
      idle_.pop_back();
    } else {
      ++open_;
    }
  }
  if (!conn) {
    try {
      conn = connectTo(connectionString_);
    } catch (...) {
      std::lock_guard lock(mutex_);
      --open_;
      returned_.notify_one();
      throw;
    }
  } else if (PQstatus(conn) != CONNECTION_OK || endedByServer(conn)) {
    PQreset(conn);
  }
  return Lease(*this, conn);
}

void ChatConnections::giveBack(pg_conn* conn)
{
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }
  returned_.notify_one();
}
