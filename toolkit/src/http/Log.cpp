/*
 * Drops messages beyond a process-wide level and writes the others to standard error, stamped with
 * the current date. The level is atomic, so it may change while other threads log.
 */
#include "http/Log.h"

#include "http/HttpDate.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace Wt::detail {

namespace {

std::atomic<LogLevel> currentLevel{LogLevel::Warning};

const char* levelName(LogLevel level)
{
  switch (level) {
  case LogLevel::Error:
    return "error";
  case LogLevel::Warning:
    return "warning";
  case LogLevel::Info:
    return "info";
  case LogLevel::Debug:
    return "debug";
  }
  return "";
}

} // namespace

void setLogLevel(LogLevel level)
{
  currentLevel = level;
}

void log(LogLevel level, std::string_view message)
{
  if (level > currentLevel.load())
    return;
  // One lock for all callers keeps lines whole.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cerr << currentHttpDate() << " [" << levelName(level) << "] " << message << std::endl;
}

} // namespace Wt::detail
