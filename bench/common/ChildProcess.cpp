/*
 * Forks and runs a program with one pipe to its standard input and another from its standard
 * output, then exchanges newline-ended lines with it. Bytes read beyond a line wait in `pending_`
 * for the next `readLine`. `pid_` turns to -1 once `endStatus` has collected the child, which
 * tells `terminate` and the destructor that no process is left to signal or wait for.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Errors errors)
{
  for (const auto& arg : argv)
    name_ += (name_.empty() ? "" : " ") + arg;
  int toChild[2];
  int fromChild[2];
  // Close-on-exec, so that a second child does not hold the first one's input open.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make pipes for " + name_ + ": " + std::strerror(errno));
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("cannot start " + name_ + ": " + std::strerror(errno));
  if (pid_ == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (errors == Errors::Merged)
      dup2(fromChild[1], STDERR_FILENO);
    // Copies made by dup2 survive the exec, so the originals can go. A child that kept the write
    // end of its own input would never see that input end.
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
      close(fd);
    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. `_exit` skips the exit handlers and stdio buffers copied
    // from the parent; `readLine` then reports "exit status 127".
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  input_ = toChild[1];
  output_ = fromChild[0];
}

ChildProcess::~ChildProcess()
{
  // The input must close before the wait: a child that reads until end of input would otherwise
  // never exit, and waitpid would block.
  close(input_);
  close(output_);
  if (pid_ > 0)
    waitpid(pid_, nullptr, 0);
}

std::string ChildProcess::endStatus()
{
  int status = 0;
  if (const pid_t pid = pid_; waitpid(pid, &status, 0) != pid)
    return "status unknown";
  pid_ = -1;
  if (WIFSIGNALED(status))
    return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

std::string ChildProcess::readLine()
{
  // One read may bring part of a line or several: "a\nb" returns "a" and keeps "b" until its
  // newline arrives.
  for (;;) {
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char chunk[65536];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      throw std::runtime_error(name_ + " ended before answering (" + endStatus() + ")");
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

void ChildProcess::writeLine(const std::string& line)
{
  const std::string text = line + "\n";
  if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write to " + name_ + ": " + std::strerror(errno));
}

long ChildProcess::residentKilobytes() const
{
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string field;
  while (status >> field) {
    if (field == "VmRSS:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  throw std::runtime_error("no resident memory for " + name_);
}

void ChildProcess::terminate()
{
  if (pid_ > 0)
    kill(pid_, SIGTERM);
}
