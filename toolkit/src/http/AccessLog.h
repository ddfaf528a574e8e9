#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace Wt::detail {

/// The `--accesslog` file: one line per answered request, in the common log format, with the
/// path only: query strings, bodies and cookies can carry secrets and are never written.
/// Thread safe.
class AccessLog {
public:
  /// "-" writes to standard output. Throws `WServer::Exception` when the file cannot be opened.
  explicit AccessLog(const std::string& fileName);

  /// Opens the file again under its name (after log rotation); standard output stays.
  /// Throws as the constructor.
  void reopen();

  void write(const std::string& clientAddress, const std::string& method, const std::string& path,
             unsigned version, unsigned status, std::size_t bytes);

private:
  std::mutex mutex_;
  std::ofstream file_;
  std::string fileName_;
  std::ostream* out_;
};

} // namespace Wt::detail
