/*
 * Gives the HTTP tests a throwaway site on disk, a server built from command-line options, and a
 * client on a plain blocking socket. A TestSite lays out its folders and configuration first;
 * create() then builds the server, and start() opens it and returns the port it got. On the client
 * side request() composes a message, exchange() carries the bytes and parseAnswer() splits what
 * came back, so a test can enter at the level it needs. Because exchange() reads until the
 * connection ends, a raw request has to make the server close it, or the call blocks.
 */
#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace Wt::test {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
  std::random_device random;
  // Two random numbers go into the name because create_directories() accepts an existing folder
  // without complaint, so a clash would make two tests share files.
  path_ = fs::temp_directory_path() /
          ("wt-http-test-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
  // The overload taking an error code reports failure without throwing; an exception leaving a
  // destructor would end the process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempFolder::write(const std::string& relative, const std::string& contents) const
{
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << contents;
  return file;
}

std::string HttpAnswer::header(const std::string& lowerName) const
{
  const auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

namespace {

class Socket {
public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
};

} // namespace

std::string exchange(int port, const std::string& raw, bool halfClose)
{
  Socket socket(port);
  std::size_t sent = 0;
  while (sent < raw.size()) {
    // send() may take just part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
    // closed connection into an error return instead of a SIGPIPE, and the answer is still read
    // after such a failure.
    const auto n = ::send(socket.fd(), raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<std::size_t>(n);
  }
  if (halfClose)
    ::shutdown(socket.fd(), SHUT_WR);
  std::string received;
  char buffer[65536];
  for (;;) {
    const auto n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

HttpAnswer parseAnswer(const std::string& raw)
{
  HttpAnswer answer;
  const auto headEnd = raw.find("\r\n\r\n");
  // Without a blank line headEnd is npos, so the whole text is parsed as head and the body stays
  // empty.
  const std::string head = raw.substr(0, headEnd);
  std::size_t lineStart = 0;
  bool first = true;
  while (lineStart < head.size()) {
    auto lineEnd = head.find("\r\n", lineStart);
    if (lineEnd == std::string::npos)
      lineEnd = head.size();
    const std::string line = head.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 2;
    if (first) {
      first = false;
      // In "HTTP/1.1 200" the code takes offsets 9 to 11, so 12 characters are the minimum; a
      // shorter line leaves the status at 0.
      if (line.size() >= 12)
        answer.status = std::stoi(line.substr(9, 3));
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto value = line.find_first_not_of(' ', colon + 1);
    // A repeated header overwrites the earlier value, so tests that count repeats search the raw
    // text instead.
    answer.headers[name] = value == std::string::npos ? std::string() : line.substr(value);
  }
  if (headEnd != std::string::npos) {
    const std::string length = answer.header("content-length");
    const std::size_t bodyStart = headEnd + 4;
    // With a Content-Length the body is cut there and later bytes are dropped; without one,
    // everything after the head is the body.
    const std::size_t size = length.empty() ? raw.size() - bodyStart : std::stoul(length);
    answer.body = raw.substr(bodyStart, size);
  }
  answer.closed = answer.header("connection") == "close";
  return answer;
}

HttpAnswer request(int port, const std::string& method, const std::string& target,
                   const std::vector<std::string>& headers, const std::string& body)
{
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& header : headers)
    raw += header + "\r\n";
  if (!body.empty())
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n" + body;
  return parseAnswer(exchange(port, raw));
}

TestSite::TestSite(const std::string& configuration)
{
  fs::create_directories(docRoot());
  fs::create_directories(appRoot());
  folder_.write("approot/wt_config.xml", configuration);
}

// Members are destroyed in reverse order of declaration, so the server goes before the folder it
// serves from.
TestSite::~TestSite() = default;

WServer& TestSite::create(const std::vector<std::string>& extra)
{
  std::vector<std::string> args{"test",
                                "--docroot",
                                docRoot().string(),
                                "--approot",
                                appRoot().string(),
                                "-c",
                                (appRoot() / "wt_config.xml").string(),
                                "--http-address",
                                "127.0.0.1",
                                "--http-port",
                                "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The new server is constructed while server_ still holds the old one, and a process may have
  // just one, so create() works once per site.
  server_ = makeServer(args);
  return *server_;
}

int TestSite::start(const std::vector<std::string>& extra)
{
  // After an earlier create() the options passed here are ignored.
  if (!server_)
    create(extra);
  server_->start();
  return server_->httpPort();
}

std::unique_ptr<WServer> makeServer(const std::vector<std::string>& args)
{
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies)
    argv.push_back(arg.data());
  // The terminating null follows the argv convention and is not counted in the size passed on.
  argv.push_back(nullptr);
  return std::make_unique<WServer>(static_cast<int>(copies.size()), argv.data());
}

} // namespace Wt::test
