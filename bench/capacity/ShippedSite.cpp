/*
 * Prepares a private application root, runs the executable on it as a child process and turns its
 * log into figures. The constructor itself reads the log up to the listening line and only then
 * starts the log thread, so the child's output has one reader at a time. From then on the log
 * thread fills the reports and problem counts, and the getters hand out copies under the same
 * mutex.
 */
#include "ShippedSite.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

unsigned short freePort()
{
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

std::string randomPassword()
{
  std::random_device random;
  std::string password;
  // The alphabet has 25 small letters, 24 capitals and 8 digits, hence 57; the divisor has to
  // follow any change to it. Letters and digits alone need no escaping in the XML.
  for (int i = 0; i < 24; ++i)
    password += "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"[random() % 57];
  return password;
}

void replaceOnce(std::string& text, const std::string& what, const std::string& with)
{
  const auto at = text.find(what);
  if (at == std::string::npos)
    throw std::runtime_error("the shipped configuration no longer has " + what);
  text.replace(at, what.size(), with);
}

} // namespace

ShippedSite::ShippedSite(const fs::path& executable, const fs::path& sourceDir,
                         const fs::path& logCopy)
    : folder_(fs::temp_directory_path() / ("orvanta-capacity-" + std::to_string(getpid())))
{
  if (!logCopy.empty())
    logCopy_.open(logCopy);
  const fs::path approot = folder_ / "approot";
  fs::create_directories(approot);
  // Configuration files stay behind because the changed one is written beside approot and named
  // with -c.
  for (const auto& file : fs::directory_iterator(sourceDir / "approot")) {
    const std::string name = file.path().filename().string();
    if (file.path().extension() == ".xml" && !name.starts_with("wt_config"))
      fs::copy_file(file.path(), approot / name);
  }
  std::ifstream shipped(sourceDir / "approot/wt_config.xml");
  std::stringstream text;
  text << shipped.rdbuf();
  std::string config = text.str();
  replaceOnce(config, "<log-level>warning</log-level>", "<log-level>info</log-level>");
  replaceOnce(config, "<properties>",
              "<properties><property name=\"blog-admin-password\">" + randomPassword() +
                  "</property>");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server starts.
  std::ofstream(folder_ / "wt_config.xml") << config;

  port_ = freePort();
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{executable.string(), "--docroot", (sourceDir / "docroot").string(),
                               "--approot", approot.string(), "-c",
                               (folder_ / "wt_config.xml").string(), "--http-address", "127.0.0.1",
                               "--http-port", std::to_string(port_)},
      ChildProcess::Errors::Merged);
  // Lines read here reach neither the log copy nor the counts; apart from the listening line, only
  // an exception from readLine() ends the wait.
  for (;;) {
    const std::string line = process_->readLine();
    if (line.find("listening on") != std::string::npos)
      break;
  }
  logReader_ = std::jthread([this] { readLog(); });
}

ShippedSite::~ShippedSite()
{
  // Ending the server makes the log thread's readLine() throw, which lets the join return. The
  // process object may go only after that, as the thread uses it, and the folder only once the
  // server is done with it.
  process_->terminate();
  logReader_.join();
  process_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void ShippedSite::readLog()
{
  static const std::regex report(R"(sessions: (\d+) open, (\d+) provisional)");
  try {
    for (;;) {
      const std::string line = process_->readLine();
      if (logCopy_.is_open())
        logCopy_ << line << '\n';
      std::smatch match;
      // Taken after readLine(), so that the getters don't wait for the server's next line. The log
      // copy needs no lock, as only this thread writes it.
      std::lock_guard lock(mutex_);
      // The plain search spares most lines the regular expression. "sessions: 12 open, 3
      // provisional" is stored as 12 and 3.
      if (line.find("sessions: ") != std::string::npos && std::regex_search(line, match, report)) {
        reports_.push_back({Clock::now(), std::stol(match[1]), std::stol(match[2])});
      } else if (line.find("[warning]") != std::string::npos ||
                 line.find("[error]") != std::string::npos) {
        if (firstProblems_.size() < 5)
          firstProblems_.push_back(line);
        ++problems_;
      }
    }
  } catch (const std::runtime_error&) {
    // The server has ended.
  }
}

std::vector<ShippedSite::SessionReport> ShippedSite::sessionReports() const
{
  std::lock_guard lock(mutex_);
  return reports_;
}

long ShippedSite::problemLines() const
{
  std::lock_guard lock(mutex_);
  return problems_;
}

std::vector<std::string> ShippedSite::firstProblems() const
{
  std::lock_guard lock(mutex_);
  return firstProblems_;
}
