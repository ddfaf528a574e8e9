#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

// A program started by the benchmark, spoken to through its standard input and output lines.
// The child's standard error stays the benchmark's unless merged into the output. Not thread
// safe, except that `readLine` may run on one thread while another asks for the memory or
// stops the child; neither copyable nor movable.
class ChildProcess {
public:
  enum class Errors { Inherited, Merged };

  /// Starts `argv[0]` (searched in PATH) with the arguments; throws std::runtime_error when the
  /// program cannot be started. With `Errors::Merged` its standard error goes to the lines
  /// `readLine` reads (a server's log).
  explicit ChildProcess(const std::vector<std::string>& argv, Errors errors = Errors::Inherited);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Closes the child's input (its signal to finish) and waits for it to end.
  ~ChildProcess();

  /// The next line the child writes, without its newline; throws when the child ends first.
  std::string readLine();
  void writeLine(const std::string& line);

  /// The child's resident memory now, from /proc/<pid>/status (VmRSS), in kilobytes.
  long residentKilobytes() const;

  /// Asks the child to finish (SIGTERM), for programs that do not read their input.
  void terminate();

private:
  std::atomic<pid_t> pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::string name_;

  /// Waits for the child's end and describes it.
  std::string endStatus();
};
