#pragma once

#include <string>

struct pg_conn;

/// Holds the chat's name table locked against changes from a connection of its own, as a long
/// transaction of another process would: a claim, release or rename then waits on the database
/// until `release`. Reads of the table go on. The table must exist (a `ChatBus` made it).
/// Released by the destructor too. Throws std::runtime_error when the lock cannot be taken.
class NameTableLock {
public:
  explicit NameTableLock(const std::string& connectionString);
  ~NameTableLock();

  NameTableLock(const NameTableLock&) = delete;
  NameTableLock& operator=(const NameTableLock&) = delete;

  /// Waits (20 s at most) until some command of the database waits on this lock; false when
  /// none came.
  bool waitForAWaiter();

  void release();

private:
  pg_conn* conn_;
  bool held_ = true;
};

/// Takes the database away as a stopped database server would: it accepts no connection any
/// more, and every connection it had is ended (the constructor waits until they are gone).
/// `end` (or the destructor) lets connections in again; what the database held is kept.
/// Works through the server's maintenance database "postgres", as a superuser (the tests'
/// own server's user is one). Throws std::runtime_error when the outage cannot be made.
class DatabaseOutage {
public:
  explicit DatabaseOutage(const std::string& connectionString);
  ~DatabaseOutage();

  DatabaseOutage(const DatabaseOutage&) = delete;
  DatabaseOutage& operator=(const DatabaseOutage&) = delete;

  void end();

private:
  pg_conn* conn_;        // to the maintenance database
  std::string database_; // the name, quoted as an identifier
  bool ongoing_ = true;
};

/// Ends every connection of the database that is listening for notifications, and waits until
/// they are gone, as a restart of the database server or a network fault would. Returns how
/// many were ended.
int cutListeningConnections(const std::string& connectionString);
