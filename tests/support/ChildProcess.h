#pragma once

#include <string>
#include <vector>

/// A program started by a test, with its standard output and error captured.
///
/// The destructor kills a child that is still running, so a failing test never leaves a server
/// behind.
class ChildProcess {
public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingDirectory);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Sends a signal (e.g. SIGTERM) to the child.
  void signal(int signalNumber);

  /// Waits for the child to end (killing it after `timeoutSeconds`) and returns its exit status;
  /// -1 when it did not exit normally.
  int wait(int timeoutSeconds = 30);

  const std::string& standardOutput() const { return out_; }
  const std::string& standardError() const { return err_; }

private:
  void drainPipes(int timeoutMilliseconds);

  int pid_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  std::string out_;
  std::string err_;
};

/// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

/// True once something accepts connections on 127.0.0.1:port, waiting up to `timeoutSeconds`.
bool waitForListener(int port, int timeoutSeconds = 20);

/// The status code of a plain GET of `path` on 127.0.0.1:port, or -1 when no answer came.
int httpGetStatus(int port, const std::string& path);
