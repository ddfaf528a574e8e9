/*
 * Starts a program with its output and error redirected into two pipes, collects both while
 * waiting for it to end, and offers small loopback helpers for talking to a server started this
 * way. The constructor forks and keeps the read ends. Waiting alternates between draining the
 * pipes and polling for the exit, then reads whatever is left. A process id or descriptor of -1
 * means there is nothing left to signal, reap or close. Captured text is complete only after a
 * wait that did not time out.
 */
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

void closeFd(int& fd)
{
  if (fd >= 0) {
    ::close(fd);
    // Marking it closed makes a second call harmless and takes the pipe out of later polling.
    fd = -1;
  }
}

int connectLoopback(int port)
{
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory)
{
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0)
    throw std::runtime_error("cannot create pipes for " + program);

  pid_ = ::fork();
  if (pid_ < 0)
    throw std::runtime_error("cannot start " + program);

  // The child leaves through _exit on failure, so it neither runs the parent's exit handlers nor
  // flushes buffers copied by the fork.
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    if (::chdir(workingDirectory.c_str()) != 0)
      ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
      argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }

  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its write ends. Otherwise it would hold the pipes open itself and never
  // see their end.
  outPipe_ = out[0];
  errPipe_ = err[0];
}

ChildProcess::~ChildProcess()
{
  // Reaping after the kill keeps a zombie from staying behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeFd(outPipe_);
  closeFd(errPipe_);
}

void ChildProcess::signal(int signalNumber)
{
  if (pid_ > 0)
    ::kill(pid_, signalNumber);
}

void ChildProcess::drainPipes(int timeoutMilliseconds)
{
  // poll ignores negative descriptors, so a pipe already closed is skipped and its revents stay
  // zero.
  pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMilliseconds) <= 0)
    return;
  std::string* sinks[2] = {&out_, &err_};
  int* pipes[2] = {&outPipe_, &errPipe_};
  for (int i = 0; i < 2; ++i) {
    // A hang-up may arrive without data; the read then returns 0 and the pipe is closed.
    if (!(fds[i].revents & (POLLIN | POLLHUP)))
      continue;
    char buffer[4096];
    // At most 4096 bytes are taken per pipe and call, so 10,000 waiting bytes need at least three
    // calls.
    ssize_t n = ::read(*pipes[i], buffer, sizeof buffer);
    if (n > 0)
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    else
      closeFd(*pipes[i]);
  }
}

int ChildProcess::wait(int timeoutSeconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (pid_ > 0) {
    // Draining while the child runs matters, because a child that fills a pipe blocks and would
    // never exit. The 50 ms also paces the loop.
    drainPipes(50);
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the id may be reused by the system, so it must not be signalled again.
      pid_ = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
  }
  // Output can remain in the pipes after the exit. This ends when both reach end of file, which
  // needs every holder of a write end to be gone.
  while (outPipe_ >= 0 || errPipe_ >= 0)
    drainPipes(200);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freeLoopbackPort()
{
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Binding with port 0 lets the system choose one, and getsockname reads it back. The socket is
  // closed before returning, so another process could take the port first.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool waitForListener(int port, int timeoutSeconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = connectLoopback(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int httpGetStatus(int port, const std::string& path)
{
  int fd = connectLoopback(port);
  if (fd < 0)
    return -1;
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  std::string response;
  char buffer[4096];
  ssize_t n;
  // The request asks for the connection to be closed, so reading until end of file yields the
  // whole response.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    response.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  // "HTTP/1.1 200 OK"
  if (response.size() < 12 || response.compare(0, 5, "HTTP/") != 0)
    return -1;
  // The code sits at offset 9, after "HTTP/1.1 ", so three characters from there give 200. That is
  // why at least 12 are required.
  return std::stoi(response.substr(9, 3));
}
