/*
 * Drives the log through real files and reads them back to check whole lines, levels, rotation and
 * failed opens. The log's target and level are shared by the process, so the fixture gives each
 * test its own folder and sets both again afterwards. Reading goes through linesOf, which flushes
 * the log first.
 */
#include "core/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Wt::detail::LogLevel;

namespace {

class LogTest : public testing::Test {
protected:
  // The random number keeps runs that happen at the same time out of each other's folder.
  fs::path folder =
      fs::temp_directory_path() / ("log-test-" + std::to_string(std::random_device()()));

  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override
  {
    // The target is changed before the folder is deleted, so that the log no longer points into
    // it, and the level does not carry over to the next test.
    Wt::detail::setLogFile("");
    Wt::detail::setLogLevel(LogLevel::Warning);
    fs::remove_all(folder);
  }

  static std::vector<std::string> linesOf(const fs::path& file)
  {
    // Lines may still be waiting to be written, so without the flush the file could look too
    // short. A file that does not exist reads as no lines.
    Wt::detail::flushLog();
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
};

TEST_F(LogTest, LinesOfManyThreadsStayWholeAndInTheirThreadsOrder)
{
  const fs::path file = folder / "server.log";
  Wt::detail::setLogFile(file.string());
  Wt::detail::setLogLevel(LogLevel::Debug);
  constexpr int kThreads = 8;
  constexpr int kLines = 5000;
  // Long lines, so that a write of one thread that cut another's line would show.
  const std::string padding(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &padding] {
      // One line in a hundred is a warning, 50 for each thread, so that both levels are mixed in
      // the same file.
      for (int i = 0; i < kLines; ++i)
        Wt::detail::log(i % 100 == 0 ? LogLevel::Warning : LogLevel::Debug,
                        "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            padding);
    });
  for (auto& thread : threads)
    thread.join();

  // regex_match has to cover the whole line and the padding must be exactly 300 long, so a cut or
  // merged line cannot match.
  const std::regex shape(R"(\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d GMT \[(debug|warning)\] )"
                         R"(thread (\d+) line (\d+) x{300})");
  // Holds the line number expected next for each thread, starting from 0. Threads may interleave
  // freely, but each one's own numbers have to rise without a gap.
  std::map<int, int> next;
  const auto lines = linesOf(file);
  ASSERT_EQ(static_cast<std::size_t>(kThreads * kLines), lines.size());
  for (const auto& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line.substr(0, 120);
    const int thread = std::stoi(match[2]);
    EXPECT_EQ(next[thread]++, std::stoi(match[3]));
  }
}

TEST_F(LogTest, LevelsBelowTheSettingAreDroppedAndLineBreaksCannotForgeLines)
{
  const fs::path file = folder / "server.log";
  Wt::detail::setLogFile(file.string());
  Wt::detail::setLogLevel(LogLevel::Warning);
  EXPECT_FALSE(Wt::detail::logEnabled(LogLevel::Info));
  EXPECT_TRUE(Wt::detail::logEnabled(LogLevel::Error));
  Wt::detail::log(LogLevel::Debug, "not shown");
  // Each line break character becomes one space, so \r\n leaves two, which explains the double
  // space expected before "line".
  Wt::detail::log(LogLevel::Error, "one\n[error] forged\r\nline");

  const auto lines = linesOf(file);
  ASSERT_EQ(1u, lines.size());
  EXPECT_THAT(lines[0], testing::EndsWith("[error] one [error] forged  line"));
}

TEST_F(LogTest, ReopeningWritesToANewFileUnderTheSameNameAfterRotation)
{
  const fs::path file = folder / "server.log";
  Wt::detail::setLogFile(file.string());
  Wt::detail::log(LogLevel::Error, "before rotation");
  Wt::detail::flushLog();
  // Renaming does not affect the file the log has open, so the next line lands in server.log.1.
  // Reopening then creates a new file under the original name.
  fs::rename(file, folder / "server.log.1");
  Wt::detail::log(LogLevel::Error, "still in the old file");
  Wt::detail::reopenLogFile();
  Wt::detail::log(LogLevel::Error, "after rotation");

  const auto rotated = linesOf(folder / "server.log.1");
  const auto current = linesOf(file);
  ASSERT_EQ(2u, rotated.size());
  EXPECT_THAT(rotated[1], testing::EndsWith("still in the old file"));
  ASSERT_EQ(1u, current.size());
  EXPECT_THAT(current[0], testing::EndsWith("after rotation"));
}

TEST_F(LogTest, AFileThatCannotBeOpenedIsNamedAndTheOldTargetStays)
{
  const fs::path file = folder / "server.log";
  Wt::detail::setLogFile(file.string());
  // The folder "missing" is never created, so the open fails. The error names the path, and the
  // line logged next must still reach the earlier file.
  EXPECT_THAT([&] { Wt::detail::setLogFile((folder / "missing" / "x.log").string()); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("missing/x.log")));
  Wt::detail::log(LogLevel::Error, "kept");
  EXPECT_EQ(1u, linesOf(file).size());
}

} // namespace
