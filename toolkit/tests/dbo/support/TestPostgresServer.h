#ifndef WT_DBO_TESTS_TEST_POSTGRES_SERVER_H
#define WT_DBO_TESTS_TEST_POSTGRES_SERVER_H

#include <filesystem>
#include <memory>
#include <string>

// A PostgreSQL server of the tests' own: `initdb` into a fresh temporary folder, then
// `pg_ctl start` listening only on 127.0.0.1 at a free port (and a socket in the folder),
// without fsync, trusting local connections. When the tests run as root, the server runs as
// the unprivileged user "postgres" (PostgreSQL refuses root). Stopped, and the folder removed,
// by the destructor.
//
// The binaries come from /usr/lib/postgresql/15/bin, or the folder in the environment
// variable ORVANTA_POSTGRES_BIN. Not thread-safe; one per process is enough (`shared()`).
class TestPostgresServer {
public:
  // Whether the server's binaries are installed; tests that need them skip otherwise, with
  // `missingMessage()`.
  static bool available();
  static std::string missingMessage();

  // The server of this process, started at the first call and stopped at exit. Throws
  // std::runtime_error (with the server's log) when it cannot be started.
  static TestPostgresServer& shared();

  TestPostgresServer();
  ~TestPostgresServer();

  TestPostgresServer(const TestPostgresServer&) = delete;
  TestPostgresServer& operator=(const TestPostgresServer&) = delete;

  int port() const { return port_; }

  // A new empty database with a name not used before in this server; returns its libpq
  // connection string (key-value form).
  std::string createDatabase();

  // The connection string of an existing database of this server.
  std::string connectionString(const std::string& database) const;

private:
  std::filesystem::path folder_;
  int port_ = 0;
  bool running_ = false;
  int databases_ = 0;
  int watchdog_ = -1;
  int watchdogPipe_ = -1;

  void startWatchdog();
  void stop() noexcept;
};

#endif
