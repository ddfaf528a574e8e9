// The argument file beside the executable, tried against a copy of the real server in a
// temporary folder (never beside the build's own executable).
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LaunchFolder {
public:
  LaunchFolder()
      : root_(fs::temp_directory_path() /
              ("orvanta-launch-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
  {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "docroot");
    fs::copy_file(ORVANTA_EXECUTABLE, executable());
    std::ofstream(root_ / "docroot" / "hello.txt") << "hello\n";
    std::ofstream(root_ / "work" / "wt_config.xml")
        << "<server><application-settings location=\"*\"/></server>\n";
  }
  ~LaunchFolder() { fs::remove_all(root_); }

  std::string executable() const { return (root_ / "bin" / "orvanta").string(); }
  std::string work() const { return (root_ / "work").string(); }
  std::string docroot() const { return (root_ / "docroot").string(); }
  fs::path argumentFile() const { return root_ / "bin" / "arguments.json"; }

  void writeArguments(const std::string& json) const { std::ofstream(argumentFile()) << json; }

  /// An argument file naming every option, with `port` spliced in as JSON text.
  std::string completeArguments(const std::string& port, const std::string& extra = "") const
  {
    return "{" + extra + "\"--http-port\": " + port + ", \"--http-address\": \"127.0.0.1\", " +
           "\"--docroot\": \"" + docroot() + "\", \"-c\": \"" + work() + "/wt_config.xml\"}";
  }

private:
  static inline int counter_ = 0;
  fs::path root_;
};

struct Outcome {
  int exitStatus;
  std::string out;
  std::string err;
  std::optional<int> servedStatus; // set when the server came up and answered
};

// Starts the copy; when it comes up on `port`, asks for a static file and stops it with SIGTERM.
Outcome launch(const LaunchFolder& folder, const std::vector<std::string>& arguments, int port)
{
  ChildProcess server(folder.executable(), arguments, folder.work());
  std::optional<int> served;
  if (port > 0 && waitForListener(port, 10)) {
    served = httpGetStatus(port, "/hello.txt");
    server.signal(SIGTERM);
  }
  int status = server.wait(30);
  return {status, server.standardOutput(), server.standardError(), served};
}

const std::string kMissingFileLine = "arguments.json does not existed\n";

// Standard error without what every start on a new blog database without an administrator
// password writes (the statements that look for the blog's tables, and the line that names the
// missing property): what is left is about the arguments.
std::string withoutBlogStart(const std::string& err)
{
  std::istringstream lines(err);
  std::string rest;
  for (std::string line; std::getline(lines, line);) {
    const std::string word = line.substr(0, line.find(' '));
    if (word == "select" || word == "begin" || word == "commit" ||
        line.find("blog-admin-password") != std::string::npos)
      continue;
    rest += line + '\n';
  }
  return rest;
}

TEST(LaunchArguments, WithoutFileTheCommandLineReachesTheServerUnchanged)
{
  LaunchFolder folder;
  const int port = freeLoopbackPort();
  Outcome served = launch(folder,
                          {"--http-address", "127.0.0.1", "--http-port", std::to_string(port),
                           "--docroot", folder.docroot(), "-c", folder.work() + "/wt_config.xml"},
                          port);
  EXPECT_EQ(served.out, kMissingFileLine);
  EXPECT_EQ(served.servedStatus, 200);
  EXPECT_EQ(served.exitStatus, 0);
  EXPECT_EQ(withoutBlogStart(served.err), "");

  // An option the server does not know shows that the rest of the line is passed on too; the
  // server's own error is reported bare.
  Outcome refused = launch(folder, {"--no-such-option"}, 0);
  EXPECT_EQ(refused.out, kMissingFileLine);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("--no-such-option"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.rfind("exception: ", 0), std::string::npos) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

TEST(LaunchArguments, FileReplacesTheCommandLine)
{
  struct Case {
    const char* name;
    bool numberPort;
    std::string extraMembers;
  };
  const Case cases[] = {
      {"port as string", false, ""},
      {"port as number", true, ""},
      {"other members are ignored", false,
       "\"--threads\": \"not a number\", \"--http-port-2\": 1, \"nested\": {\"-c\": \"x\"}, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchFolder folder;
    const int port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    folder.writeArguments(
        folder.completeArguments(c.numberPort ? portText : "\"" + portText + "\"", c.extraMembers));
    // Whatever was typed is dropped, even options the server would refuse.
    Outcome outcome = launch(folder, {"--no-such-option", "--http-port", "1"}, port);
    EXPECT_EQ(outcome.out.find("does not existed"), std::string::npos);
    EXPECT_EQ(outcome.servedStatus, 200);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(withoutBlogStart(outcome.err), "");
  }
}

// The four keys, and one more member holding arrays `depth` levels deep.
std::string nested(std::size_t depth)
{
  return R"({"-c": "c.xml", "--docroot": "d", "--http-address": "a", "--http-port": 1, "x": )" +
         std::string(depth, '[') + "\"[{\\\"\"" + std::string(depth, ']') + "}";
}

TEST(LaunchArguments, UnusableFileStopsStartUpWithOneLine)
{
  struct Case {
    const char* name;
    std::optional<std::string> content; // none: a directory named arguments.json
    std::string expectedStart;
    std::string expectedPart;
  };
  const Case cases[] = {
      {"missing key", "{\"-c\": \"c.xml\", \"--http-address\": \"127.0.0.1\", \"--http-port\": 1}",
       "exception: No such node (--docroot)\n", ""},
      {"missing port", "{\"-c\": \"c.xml\", \"--docroot\": \"d\", \"--http-address\": \"a\"}",
       "exception: No such node (--http-port)\n", ""},
      // The wording of a failed read is the library's own.
      {"directory", std::nullopt, "exception: ", ""},
      {"empty file", "", "exception: ", "arguments.json(1): "},
      {"lone bracket", "[", "exception: ", "arguments.json(1): "},
      {"nested 100 deep", nested(100), "exception: arguments.json: nested deeper than 64", ""},
      {"nested 10,000 deep", nested(10'000), "exception: arguments.json: nested deeper", ""},
      {"nested 100,000 deep", nested(100'000), "exception: arguments.json: nested deeper", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchFolder folder;
    if (c.content)
      folder.writeArguments(*c.content);
    else
      fs::create_directory(folder.argumentFile());
    Outcome outcome = launch(folder, {}, 0);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind(c.expectedStart, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.expectedPart), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
}

TEST(LaunchArguments, StartUpFailuresExitWithStatusOne)
{
  LaunchFolder folder;
  // A port another process holds: the listener cannot open.
  const int port = freeLoopbackPort();
  ChildProcess holder(folder.executable(),
                      {"--http-address", "127.0.0.1", "--http-port", std::to_string(port),
                       "--docroot", folder.docroot(), "-c", folder.work() + "/wt_config.xml"},
                      folder.work());
  ASSERT_TRUE(waitForListener(port, 10));
  Outcome busy = launch(folder,
                        {"--http-address", "127.0.0.1", "--http-port", std::to_string(port),
                         "--docroot", folder.docroot(), "-c", folder.work() + "/wt_config.xml"},
                        0);
  EXPECT_EQ(busy.exitStatus, 1) << busy.err;
  const std::string failure = withoutBlogStart(busy.err);
  EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << busy.err;
  holder.signal(SIGTERM);
  EXPECT_EQ(holder.wait(30), 0);

  // A configuration file that does not exist.
  Outcome unreadable = launch(folder, {"-c", folder.work() + "/missing.xml"}, 0);
  EXPECT_EQ(unreadable.exitStatus, 1) << unreadable.err;
}

TEST(LaunchArguments, HelpPrintsTheUsageAndCreatesNothing)
{
  LaunchFolder folder;
  Outcome help = launch(folder, {"--help"}, 0);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("--http-port"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  // The application root is the working folder: no database may appear there.
  EXPECT_FALSE(fs::exists(fs::path(folder.work()) / "blog.db"));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder.work()))
    files += entry.path().filename() != "wt_config.xml";
  EXPECT_EQ(files, 0u);
}

} // namespace
