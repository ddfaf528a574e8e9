#include "http/HttpDate.h"

#include <chrono>

namespace Wt::detail {

std::string formatHttpDate(std::time_t time)
{
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  const auto size = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return std::string(text, size);
}

std::optional<std::time_t> parseHttpDate(std::string_view text)
{
  const std::string copy(text);
  std::tm parts{};
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (!end || *end != '\0')
    return std::nullopt;
  return timegm(&parts);
}

const std::string& currentHttpDate()
{
  // Per thread: every answer asks, and a lock shared by all workers would make them queue.
  thread_local std::time_t cachedTime = 0;
  thread_local std::string cachedText;
  const std::time_t now = std::time(nullptr);
  if (now != cachedTime) {
    cachedTime = now;
    cachedText = formatHttpDate(now);
  }
  return cachedText;
}

} // namespace Wt::detail
