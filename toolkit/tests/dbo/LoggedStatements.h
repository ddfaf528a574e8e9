#ifndef WT_DBO_TESTS_LOGGED_STATEMENTS_H
#define WT_DBO_TESTS_LOGGED_STATEMENTS_H

#include "core/Log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Captures the statements that connections with "show-queries" write to the log (standard
// error, level debug) from construction until `take()`.
class LoggedStatements {
public:
  LoggedStatements()
  {
    Wt::detail::flushLog();
    Wt::detail::setLogLevel(Wt::detail::LogLevel::Debug);
    testing::internal::CaptureStderr();
  }
  ~LoggedStatements() { Wt::detail::setLogLevel(Wt::detail::LogLevel::Warning); }

  LoggedStatements(const LoggedStatements&) = delete;
  LoggedStatements& operator=(const LoggedStatements&) = delete;

  // The messages logged so far, each without its time and level. Call once.
  std::vector<std::string> take()
  {
    Wt::detail::flushLog();
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
      const auto mark = line.find("] ");
      messages.push_back(mark == std::string::npos ? line : line.substr(mark + 2));
    }
    return messages;
  }

  // The messages joined by line breaks, for substring checks.
  std::string text()
  {
    std::string joined;
    for (const auto& message : take())
      joined += message + '\n';
    return joined;
  }
};

#endif
