// The real executable on a temporary application root: stopped by SIGTERM while a page and an
// embedded chat are open, it ends cleanly and leaves a sound database, and a second start on
// that database keeps its content.
#include "support/ChildProcess.h"

#include "LoopbackHttp.h"
#include "support/TestPostgresServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The first group of `pattern` in `text`; fails the test when there is none.
std::string firstMatch(const std::string& text, const std::string& pattern)
{
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    ADD_FAILURE() << "no match for " << pattern << " in: " << text.substr(0, 2000);
    return {};
  }
  return match[1];
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Lines the server writes when something went wrong: the toolkit's error and fatal log lines,
// the entry function's handler, and the toolkit's notes of failed handlers, tasks, starts and
// commits.
std::vector<std::string> errorLines(const std::string& standardError)
{
  static const std::regex problem(R"(\[(error|fatal)\]|^exception: | failed: |could not)");
  std::vector<std::string> lines;
  std::istringstream in(standardError);
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, problem))
      lines.push_back(line);
  return lines;
}

// The rows of a one-column query on the database file `path`, opened read-only.
std::vector<std::string> queryColumn(const fs::path& path, const std::string& sql)
{
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  auto collect = [](void* out, int, char** values, char**) {
    static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "NULL");
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return rows;
}

// The rows of a one-column query on a PostgreSQL database, through libpq itself.
std::vector<std::string> postgresColumn(const std::string& connection, const std::string& sql)
{
  std::vector<std::string> rows;
  PGconn* conn = PQconnectdb(connection.c_str());
  PGresult* result = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
  if (PQresultStatus(result) == PGRES_TUPLES_OK) {
    for (int row = 0; row < PQntuples(result); ++row)
      rows.push_back(PQgetisnull(result, row, 0) ? "NULL" : PQgetvalue(result, row, 0));
  } else {
    ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
  }
  PQclear(result);
  PQfinish(conn);
  return rows;
}

std::string randomPassword()
{
  static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string password;
  for (int i = 0; i < 24; ++i)
    password += letters[pick(device)];
  return password;
}

// Sends one event of the client runtime to `session` and acknowledges the updates it answers
// with, as the runtime does: `applied` is the number of the last update applied.
HttpAnswer sendEvent(int port, const std::string& session, const std::string& fields,
                     long long& applied)
{
  HttpAnswer answer =
      loopbackRequest(port, "POST", "/wt-runtime/event",
                      "{" + fields + ",\"session\":\"" + session +
                          "\",\"values\":{},\"ack\":" + std::to_string(applied) + "}");
  static const std::regex number(R"re("n":(\d+)[,}])re");
  for (std::sregex_iterator i(answer.body.begin(), answer.body.end(), number), end; i != end; ++i)
    applied = std::max(applied, std::stoll((*i)[1]));
  return answer;
}

class ServerLifecycle : public testing::Test {
protected:
  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "orvanta-lifecycle-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directory(approot());
    for (const auto& entry : fs::directory_iterator(fs::path(ORVANTA_SOURCE_DIR) / "approot")) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".xml" && name.rfind("wt_config", 0) != 0)
        fs::copy_file(entry.path(), approot() / name);
    }
    writeConfig("");
  }

  // The configuration: errors only, a random administrator password, and `properties`.
  void writeConfig(const std::string& properties)
  {
    std::ofstream(config()) << "<server><application-settings location=\"*\">"
                            << "<log-level>error</log-level><properties>"
                            << "<property name=\"blog-admin-password\">" << randomPassword()
                            << "</property>" << properties
                            << "</properties></application-settings></server>";
  }

  void TearDown() override { fs::remove_all(folder_); }

  fs::path approot() const { return folder_ / "approot"; }
  fs::path config() const { return folder_ / "wt_config.xml"; }
  fs::path database() const { return approot() / "blog.db"; }

  std::unique_ptr<ChildProcess> start()
  {
    auto server = launch();
    EXPECT_TRUE(waitForListener(port_)) << server->standardError();
    return server;
  }

  // Starts the server on a new port (`port_`) without waiting for it to listen.
  std::unique_ptr<ChildProcess> launch()
  {
    port_ = freeLoopbackPort();
    return std::make_unique<ChildProcess>(
        ORVANTA_EXECUTABLE,
        std::vector<std::string>{"--docroot", std::string(ORVANTA_SOURCE_DIR) + "/docroot",
                                 "--approot", approot().string(), "-c", config().string(),
                                 "--http-address", "127.0.0.1", "--http-port",
                                 std::to_string(port_)},
        folder_.string());
  }

  // Opens the blog page as a browser's first request would; returns the page.
  std::string openBlog()
  {
    HttpAnswer page = loopbackRequest(port_, "GET", "/blog/");
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("Welcome!"));
    return page.body;
  }

  // The welcome post's permalink, as the page names it.
  static std::string welcomeLink(const std::string& page)
  {
    return firstMatch(page, R"re(class="blog-post" id="(/blog/[0-9/]+/welcome_)")re");
  }

  fs::path folder_;
  int port_ = 0;
};

TEST_F(ServerLifecycle, StopsCleanlyWithOpenSessionsAndStartsAgainOnItsDatabase)
{
  auto server = start();
  const std::string page = openBlog();
  const std::string pageSession = firstMatch(page, R"re("session":"([0-9a-f]+)")re");
  long long pageApplied = 0;
  EXPECT_EQ(sendEvent(port_, pageSession, R"("type":"ping")", pageApplied).status, 200);

  // The embedded chat: its own session, logged in under a name as the blog page would do.
  HttpAnswer script = loopbackRequest(port_, "GET", "/chat.js?div=chat");
  ASSERT_EQ(script.status, 200);
  const std::string chatSession = firstMatch(script.body, R"re("session":"([0-9a-f]+)")re");
  const std::string chatApp = firstMatch(script.body, R"re("app":"(\w+)")re");
  const std::string bar = firstMatch(script.body, R"re(id=\\"(\w+)\\" class=\\"chat-bar\\")re");
  long long chatApplied = 0;
  HttpAnswer login = sendEvent(port_, chatSession,
                               R"("type":"jsignal","target":")" + chatApp +
                                   R"(","name":"login","args":["lifecycle"])",
                               chatApplied);
  EXPECT_EQ(login.status, 200) << login.body;
  HttpAnswer opened =
      sendEvent(port_, chatSession,
                R"("type":"signal","target":")" + bar + R"(","name":"click","e":{})", chatApplied);
  EXPECT_EQ(opened.status, 200) << opened.body;
  EXPECT_THAT(opened.body, HasSubstr("lifecycle")) << "the box is open under the given name";
  EXPECT_THAT(opened.body, HasSubstr("(1 user)"));

  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(), 0);
  EXPECT_THAT(errorLines(server->standardError()), IsEmpty()) << server->standardError();
  EXPECT_THAT(server->standardError(), HasSubstr("Created database, and user admin"));
  EXPECT_EQ(queryColumn(database(), "pragma integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(queryColumn(database(), "select title from post"),
            std::vector<std::string>{"Welcome!"});

  auto again = start();
  EXPECT_EQ(welcomeLink(openBlog()), welcomeLink(page));
  again->signal(SIGTERM);
  EXPECT_EQ(again->wait(), 0);
  const std::string restarted = again->standardError();
  // The start prepares the database once; opening the blog tries nothing of the kind again.
  EXPECT_EQ(occurrences(restarted, "Using existing database\n"), 1u) << restarted;
  EXPECT_THAT(restarted, Not(HasSubstr("already exists")));
  EXPECT_THAT(restarted, Not(HasSubstr("Created database")));
  EXPECT_EQ(queryColumn(database(), "pragma integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(queryColumn(database(), "select count(*) from user"), std::vector<std::string>{"1"});
}

// The text of `file` once it holds `needle`, waiting up to five seconds (the log is written
// by its own thread a few milliseconds after the line).
std::string waitForText(const fs::path& file, const std::string& needle)
{
  std::string text;
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.find(needle) != std::string::npos)
      break;
    usleep(50'000);
  }
  return text;
}

TEST_F(ServerLifecycle, StatementsGoToTheLogFileWhichSighupReopensAfterRotation)
{
  const fs::path log = folder_ / "orvanta.log";
  std::ofstream(config()) << "<server><application-settings location=\"*\">"
                          << "<log-level>debug</log-level><log-file>" << log.string()
                          << "</log-file><properties>"
                          << "<property name=\"blog-admin-password\">" << randomPassword()
                          << "</property></properties></application-settings></server>";
  auto server = start();
  openBlog();
  const std::string before = waitForText(log, "[debug] select");
  EXPECT_THAT(before, HasSubstr("from \"post\""));

  fs::rename(log, folder_ / "orvanta.log.1");
  server->signal(SIGHUP);
  const std::string reopened = waitForText(log, "log files reopened");
  EXPECT_THAT(reopened, HasSubstr("log files reopened"));
  openBlog();
  EXPECT_THAT(waitForText(log, "[debug] select"), HasSubstr("[debug] select"));

  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(), 0);
  EXPECT_THAT(server->standardError(), Not(HasSubstr("[debug]")));
}

TEST_F(ServerLifecycle, ShowQueriesFalseKeepsStatementsOutOfTheDebugLog)
{
  const fs::path log = folder_ / "orvanta.log";
  std::ofstream(config()) << "<server><application-settings location=\"*\">"
                          << "<log-level>debug</log-level><log-file>" << log.string()
                          << "</log-file><properties>"
                          << "<property name=\"show-queries\">false</property>"
                          << "<property name=\"blog-admin-password\">" << randomPassword()
                          << "</property></properties></application-settings></server>";
  auto server = start();
  openBlog();
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(), 0);
  std::ifstream in(log);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_THAT(text, HasSubstr("[info] listening on"));
  EXPECT_THAT(text, Not(HasSubstr("select")));
}

TEST_F(ServerLifecycle, ThreeProcessesStartingTogetherOnAnEmptyPostgresDatabaseMakeOneBlog)
{
  if (!TestPostgresServer::available())
    GTEST_SKIP() << TestPostgresServer::missingMessage();
  // The server trusts loopback connections, so the password only has to stay out of sight.
  const std::string secret = "Db-" + randomPassword();
  const std::string database = TestPostgresServer::shared().createDatabase();
  writeConfig(R"(<property name="blog-database">)" + database + " password=" + secret +
              "</property>");

  std::vector<std::unique_ptr<ChildProcess>> servers;
  std::vector<int> ports;
  for (int i = 0; i < 3; ++i) {
    servers.push_back(launch());
    ports.push_back(port_);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(waitForListener(ports[i])) << servers[i]->standardError();
    port_ = ports[i];
    openBlog();
  }
  EXPECT_THAT(postgresColumn(database, "select name || ' ' || role from \"user\""),
              testing::ElementsAre("admin 1"));
  EXPECT_THAT(postgresColumn(database, "select title from post"), testing::ElementsAre("Welcome!"));
  EXPECT_THAT(postgresColumn(database, "select count(1) from comment"), testing::ElementsAre("1"));

  // Each process keeps its feed; a post committed elsewhere (here by plain SQL) reaches all.
  for (int port : ports)
    EXPECT_THAT(loopbackRequest(port, "GET", "/wt/blog/feed/").body, HasSubstr("Welcome!"));
  postgresColumn(database, "insert into post (version, state, title, brief_src, brief_html, "
                           "body_src, body_html, date) values (0, 1, 'Written elsewhere', '', "
                           "'', '', '', now() + interval '1 minute') returning id");
  for (int port : ports) {
    std::string feed;
    for (int i = 0; i < 200 && feed.find("Written elsewhere") == std::string::npos; ++i) {
      if (i)
        usleep(50'000);
      feed = loopbackRequest(port, "GET", "/wt/blog/feed/").body;
    }
    EXPECT_THAT(feed, HasSubstr("Written elsewhere")) << "port " << port;
  }

  std::string logs;
  for (auto& server : servers) {
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait(), 0);
    EXPECT_THAT(errorLines(server->standardError()), IsEmpty()) << server->standardError();
    logs += server->standardError();
  }
  EXPECT_EQ(1u, occurrences(logs, "Created database, and user admin")) << logs;
  EXPECT_EQ(2u, occurrences(logs, "Using existing database")) << logs;
  EXPECT_THAT(logs, Not(HasSubstr(secret)));
}

} // namespace
