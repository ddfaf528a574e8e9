/*
 * Runs a Wt server on a loopback port from a temporary folder and opens sessions in it over plain
 * HTTP. The entry point runs on the server's threads and notes the id of each application it
 * makes; `openSession` picks that id up after its page request is answered. `runIn` then posts
 * work to a session by that id and blocks the caller until the work has finished or failed.
 */
#include "LoopbackSessions.h"

#include <Wt/WApplication.h>
#include <Wt/WEnvironment.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fstream>
#include <future>
#include <random>
#include <stdexcept>

namespace {

namespace http = boost::beast::http;

std::filesystem::path makeTemporaryFolder()
{
  std::random_device random;
  // Two random numbers in the name keep test processes that run at the same time out of each
  // other's folders.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("chat-tests-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(folder / "docroot");
  std::filesystem::create_directories(folder / "approot");
  return folder;
}

// Every test opens a few sessions of its own; the default cap on new sessions per address
// would otherwise decide how many tests may run.
void writeConfiguration(const std::filesystem::path& file,
                        const std::map<std::string, std::string>& properties)
{
  std::ofstream out(file);
  out << "<server><application-settings location=\"*\"><session-management>"
         "<max-new-sessions-per-minute>100000</max-new-sessions-per-minute>"
         "</session-management><properties>";
  for (const auto& [name, value] : properties)
    out << "<property name=\"" << name << "\">" << value << "</property>";
  out << "</properties></application-settings></server>\n";
  // One check at the end is enough, since a stream that failed to open or write stays failed.
  if (!out)
    throw std::runtime_error("cannot write the test configuration " + file.string());
}

} // namespace

LoopbackSessions::LoopbackSessions(const std::map<std::string, std::string>& properties)
    : folder_(makeTemporaryFolder())
{
  const std::string config = (folder_ / "approot" / "wt_config.xml").string();
  writeConfiguration(config, properties);
  std::vector<std::string> args = {"chat_tests",
                                   "--docroot=" + (folder_ / "docroot").string(),
                                   "--approot=" + (folder_ / "approot").string(),
                                   "--config=" + config,
                                   "--http-address=127.0.0.1",
                                   "--http-port=0"};
  // Holds pointers into the strings of `args`, so `args` must not change or go away before the
  // server has been constructed.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());

  server_ = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
  server_->addEntryPoint(Wt::EntryPointType::Application, [this](const Wt::WEnvironment& env) {
    auto app = std::make_unique<Wt::WApplication>(env);
    // The entry point runs on a server thread, while `openSession` reads the list on the test's
    // thread.
    std::lock_guard lock(mutex_);
    startedSessions_.push_back(app->sessionId());
    return app;
  });
  server_->start();
}

LoopbackSessions::~LoopbackSessions()
{
  // The order matters: sessions and server threads end first, then the server object goes, and
  // only then the folder it was started with.
  server_->stop();
  server_.reset();
  // The overload with an error code does not throw, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string LoopbackSessions::openSession()
{
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  // The server was started with port 0, so the port the system chose has to be asked for.
  stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                static_cast<unsigned short>(server_->httpPort())));
  http::request<http::empty_body> request(http::verb::get, "/", 11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::user_agent, "chat-tests");
  http::write(stream, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  if (response.result() != http::status::ok)
    throw std::runtime_error("the page request was answered with " +
                             std::to_string(response.result_int()));

  std::lock_guard lock(mutex_);
  if (startedSessions_.empty())
    throw std::runtime_error("the page request started no session");
  // The list is emptied after each use, so the id found here belongs to the request just made.
  std::string id = startedSessions_.back();
  startedSessions_.clear();
  return id;
}

void LoopbackSessions::runIn(const std::string& sessionId, const std::function<void()>& task)
{
  // Shared because both callbacks need the promise, and a std::promise cannot be copied into a
  // std::function.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  server_->post(
      sessionId,
      [done, task] {
        try {
          task();
          done->set_value();
        } catch (...) {
          done->set_exception(std::current_exception());
        }
      },
      [done, sessionId] {
        done->set_exception(std::make_exception_ptr(std::runtime_error("no session " + sessionId)));
      });
  // Rethrows what the task threw, or the error for a missing session. Calling `runIn` from inside
  // the same session would block for good, as the task could not start until the caller was done.
  finished.get();
}
