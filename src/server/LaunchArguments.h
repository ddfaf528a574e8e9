#pragma once

#include <array>
#include <string>
#include <vector>

/// The argument list handed to the web server.
///
/// Without a file `arguments.json` in the executable's directory this is the process's own
/// command line, unchanged. With the file, it is rebuilt as argv[0] followed by the four options
/// "-c", "--docroot", "--http-address" and "--http-port" with their values from the file, in that
/// order; every other command-line argument is dropped and other members of the file are
/// ignored. The directory is that of argv[0] made absolute against the working directory.
///
/// The list and the strings it points to live as long as this object, which must outlive the
/// server. Construction throws what the filesystem or JSON libraries throw (an unreadable or
/// malformed file, or a missing key: "No such node (--docroot)").
class LaunchArguments {
public:
  LaunchArguments(int argc, char** argv);

  LaunchArguments(const LaunchArguments&) = delete;
  LaunchArguments& operator=(const LaunchArguments&) = delete;

  int argc() const { return static_cast<int>(arguments_.size()); }
  char** argv() { return arguments_.data(); }

private:
  static constexpr std::array<const char*, 4> fileOptions_{"-c", "--docroot", "--http-address",
                                                           "--http-port"};

  std::array<std::string, fileOptions_.size()> values_;
  std::vector<char*> arguments_;
};
