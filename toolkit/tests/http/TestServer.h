#pragma once

// Helpers of the HTTP layer's tests: a temporary site folder, a real server on a free
// loopback port, and a raw-socket client that reads answers exactly as sent.

#include <Wt/WServer.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Wt::test {

/// A fresh temporary folder, removed with everything in it on destruction.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes `contents` to `relative` (creating folders); returns the full path.
  std::filesystem::path write(const std::string& relative, const std::string& contents) const;

private:
  std::filesystem::path path_;
};

/// A parsed answer.
struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers; // names in lower case
  std::string body;
  bool closed = false; // the server closed the connection after it

  std::string header(const std::string& lowerName) const;
};

/// Sends `raw` bytes to 127.0.0.1:`port`, then reads until the server closes the connection.
/// With `halfClose`, the sending side is shut down after writing.
std::string exchange(int port, const std::string& raw, bool halfClose = false);

/// Parses the first answer of `raw` (status line, headers, Content-Length body).
HttpAnswer parseAnswer(const std::string& raw);

/// A GET (or another method) with `Connection: close` and extra header lines.
HttpAnswer request(int port, const std::string& method, const std::string& target,
                   const std::vector<std::string>& headers = {}, const std::string& body = "");

/// A site: docroot/ and approot/ in a temporary folder, a configuration file, and a server
/// started on a free port with the given extra options.
class TestSite {
public:
  explicit TestSite(const std::string& configuration = "<server/>");
  ~TestSite();

  const TempFolder& folder() const { return folder_; }
  std::filesystem::path docRoot() const { return folder_.path() / "docroot"; }
  std::filesystem::path appRoot() const { return folder_.path() / "approot"; }

  /// Constructs the server (not started) from `--docroot`, `--approot`, `-c` and `extra`.
  WServer& create(const std::vector<std::string>& extra = {});
  /// Constructs if needed and starts; returns the port.
  int start(const std::vector<std::string>& extra = {});
  WServer& server() { return *server_; }

private:
  TempFolder folder_;
  std::unique_ptr<WServer> server_;
};

/// Runs `WServer(args)`; for options tests.
std::unique_ptr<WServer> makeServer(const std::vector<std::string>& args);

} // namespace Wt::test
