/*
 * Runs a private PostgreSQL server by starting `initdb` and `pg_ctl` as child processes. The
 * constructor makes the folder, fills it, starts the server and last forks a watchdog; `stop`
 * undoes this for both the destructor and a constructor that fails halfway. `running_` and
 * `watchdogPipe_` tell `stop` how far the start got. Once the server is up, `createDatabase`
 * reaches it through libpq.
 */
#include "TestPostgresServer.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnprivilegedUser = "postgres";

// A variable that is set but empty counts as unset.
fs::path binaries()
{
  const char* configured = std::getenv("ORVANTA_POSTGRES_BIN");
  return configured && *configured ? fs::path(configured) : fs::path("/usr/lib/postgresql/15/bin");
}

bool runningAsRoot()
{
  return geteuid() == 0;
}

int freePort()
{
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Port 0 in the zeroed address lets the kernel choose one, and `getsockname` writes the choice
  // back. If a call fails, `port` stays 0 and the function throws after closing the socket.
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (s >= 0)
    close(s);
  if (!port)
    throw std::runtime_error("TestPostgresServer: no free loopback port");
  return port;
}

// Runs a program of the server's binaries (as the unprivileged user when root) with its
// output appended to `log`; returns its exit status.
int runBinary(const std::string& program, const std::vector<std::string>& arguments,
              const fs::path& log)
{
  std::vector<std::string> argv;
  // As root the command becomes `runuser -u postgres -- <folder>/initdb -D ...`; the `--` keeps
  // the program's options from being read by runuser.
  if (runningAsRoot())
    argv = {"/usr/sbin/runuser", "-u", kUnprivilegedUser, "--"};
  argv.push_back((binaries() / program).string());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("TestPostgresServer: cannot fork");
  if (pid == 0) {
    // The server's user may have no access to the directory the tests were started in, so the
    // child moves to the log's folder first.
    if (chdir(log.parent_path().c_str()) != 0)
      _exit(126);
    // Opened before runuser changes the user, and the duplicated descriptors stay open across
    // exec. If the log cannot be opened, the output goes where the test's own output goes.
    FILE* out = std::fopen(log.c_str(), "a");
    if (out) {
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
    }
    std::vector<char*> raw;
    for (auto& a : argv)
      raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // Reached only when execv fails. `_exit` skips exit handlers and static destructors, so the
    // child cannot run the parent's cleanup, such as that of the shared server.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child ended by a signal has no exit status; -1 makes callers, which compare with 0, treat it
  // as failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives an empty string for a file that cannot be opened, so an error message can include the
// server's log even if none was written.
std::string fileText(const fs::path& path)
{
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

// The user matters only when running as root. The constructor calls this first and relies on it
// when it looks the user up again.
bool TestPostgresServer::available()
{
  return fs::exists(binaries() / "initdb") && fs::exists(binaries() / "pg_ctl") &&
         (!runningAsRoot() || getpwnam(kUnprivilegedUser));
}

std::string TestPostgresServer::missingMessage()
{
  return "PostgreSQL's server binaries are not installed in " + binaries().string() +
         (runningAsRoot() ? std::string(" (or there is no user \"") + kUnprivilegedUser + "\")"
                          : std::string()) +
         ": install the Debian package postgresql-15 (./run does)";
}

TestPostgresServer& TestPostgresServer::shared()
{
  // If the constructor throws, the static stays uninitialised and the next call tries again.
  static TestPostgresServer server;
  return server;
}

TestPostgresServer::TestPostgresServer()
{
  if (!available())
    throw std::runtime_error(missingMessage());
  // `mkdtemp` replaces the six X in place, so `pattern` then holds the real path.
  std::string pattern = (fs::temp_directory_path() / "orvanta-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("TestPostgresServer: cannot make a temporary folder");
  folder_ = pattern;
  // The commands' output is written by this process, the server's log by the server's user.
  const fs::path data = folder_ / "data", log = folder_ / "commands.log",
                 serverLog = folder_ / "server.log";
  // The new folder is open to its owner only, so the server's user must own it to create anything
  // inside.
  if (runningAsRoot()) {
    passwd* user = getpwnam(kUnprivilegedUser);
    if (chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      // Removed by hand: the try block below is not entered yet, and a constructor that throws
      // gets no destructor call.
      fs::remove_all(folder_);
      throw std::runtime_error("TestPostgresServer: cannot hand the folder to " +
                               std::string(kUnprivilegedUser));
    }
  }
  try {
    if (runBinary("initdb",
                  {"-D", data.string(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
                   "--no-locale", "--no-sync"},
                  log) != 0)
      throw std::runtime_error("TestPostgresServer: initdb failed:\n" + fileText(log));
    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
      port_ = freePort();
      std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                            " -c unix_socket_directories=" + folder_.string() +
                            " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
      // With `-w`, pg_ctl waits up to 60 seconds for the server to be ready, so status 0 means
      // that it can be used. Another attempt keeps the data folder and changes only the port.
      running_ = runBinary("pg_ctl",
                           {"-D", data.string(), "-l", serverLog.string(), "-o", options, "-w",
                            "-t", "60", "start"},
                           log) == 0;
    }
    if (!running_)
      throw std::runtime_error("TestPostgresServer: the server did not start:\n" + fileText(log) +
                               fileText(serverLog));
    startWatchdog();
  } catch (...) {
    // The destructor does not run for a half-built object, so the server and folder are cleaned up
    // here.
    stop();
    throw;
  }
}

TestPostgresServer::~TestPostgresServer()
{
  stop();
}

void TestPostgresServer::startWatchdog()
{
  // A test process that crashes runs no destructor; a child that waits for the end of a pipe
  // only this process holds then stops the server and removes the folder all the same.
  std::string stopCommand = (binaries() / "pg_ctl").string() + " -D '" +
                            (folder_ / "data").string() + "' -m immediate -w stop";
  if (runningAsRoot())
    stopCommand = std::string("/usr/sbin/runuser -u ") + kUnprivilegedUser + " -- " + stopCommand;
  std::string script = stopCommand + " > /dev/null 2>&1; rm -rf '" + folder_.string() + "'";
  std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), script.data(),
                             nullptr};
  int ends[2];
  // Close-on-exec keeps programs started later from inheriting the write end; a copy held by one
  // of them would hide the end of this process from the watchdog.
  if (pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("TestPostgresServer: cannot make a pipe");
  watchdog_ = fork();
  if (watchdog_ < 0)
    throw std::runtime_error("TestPostgresServer: cannot fork");
  if (watchdog_ == 0) {
    // The child's own copy of the write end would keep its read waiting forever.
    close(ends[1]);
    setsid(); // not killed with the test's process group
    char byte;
    ssize_t n;
    // Nothing is ever written to the pipe, so the read blocks until the write end closes, in
    // `stop` or when the process dies. A read interrupted by a signal is repeated.
    do
      n = read(ends[0], &byte, 1);
    while (n > 0 || (n < 0 && errno == EINTR));
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[0]);
  watchdogPipe_ = ends[1];
}

// The order matters: the server stops and the folder goes before the pipe closes. The watchdog
// then wakes with nothing left to do, and `waitpid` collects it. Closing the pipe first would have
// both stop the server and delete files at once.
void TestPostgresServer::stop() noexcept
{
  try {
    if (running_)
      runBinary("pg_ctl", {"-D", (folder_ / "data").string(), "-m", "immediate", "-w", "stop"},
                folder_ / "commands.log");
    running_ = false;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    if (watchdogPipe_ >= 0) {
      close(watchdogPipe_);
      watchdogPipe_ = -1;
      int status = 0;
      waitpid(watchdog_, &status, 0);
    }
  } catch (...) {
  }
}

std::string TestPostgresServer::connectionString(const std::string& database) const
{
  return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + database;
}

// Process 4711 gets `test_4711_1`, then `test_4711_2`. The counter rises before the attempt, so a
// failed name is not used again.
std::string TestPostgresServer::createDatabase()
{
  std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
  PGconn* conn = PQconnectdb(connectionString("postgres").c_str());
  // Errors are copied here rather than thrown at once: libpq's message belongs to the connection,
  // and `PQfinish` must run on every path.
  std::string error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = PQerrorMessage(conn);
  } else {
    // The name is made here of digits and letters only.
    PGresult* result = PQexec(conn, ("create database " + name).c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
      error = PQerrorMessage(conn);
    PQclear(result);
  }
  PQfinish(conn);
  if (!error.empty())
    throw std::runtime_error("TestPostgresServer: cannot create database " + name + ": " + error);
  return connectionString(name);
}
