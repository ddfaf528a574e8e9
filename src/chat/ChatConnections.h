#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

struct pg_conn;

/// The chat's connections to its PostgreSQL database, lent one at a time, so that one session's
/// command waiting on the database (a name being claimed while another transaction holds the
/// row) does not hold up the others' messages. At most `limit` connections are open; a borrower
/// waits while all of them are lent. Connections open when first needed and are reset when
/// found lost, or ended by the server while idle (a restart of the database).
///
/// Thread safety: `borrow` may be called from any thread; a `Lease` belongs to the thread that
/// borrowed it and must end before the pool does. The connection string is never printed.
class ChatConnections {
public:
  /// Opens the first connection; throws `ChatBus::Error` when the database cannot be reached.
  ChatConnections(std::string connectionString, std::size_t limit);
  ~ChatConnections();

  ChatConnections(const ChatConnections&) = delete;
  ChatConnections& operator=(const ChatConnections&) = delete;

  /// One connection, the pool's again when the lease ends.
  class Lease {
  public:
    Lease(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    pg_conn* get() const { return conn_; }

  private:
    friend class ChatConnections;
    Lease(ChatConnections& pool, pg_conn* conn) : pool_(&pool), conn_(conn) {}
    ChatConnections* pool_;
    pg_conn* conn_;
  };

  /// A connection that is open (reset when it was lost); throws `ChatBus::Error` when none can
  /// be opened.
  Lease borrow();

private:
  const std::string connectionString_;
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<pg_conn*> idle_;
  std::size_t open_ = 0;

  void giveBack(pg_conn* conn);
};
