// Logins per second while many sessions are alive, beside what bcrypt (cost 7, the blog's
// password hash) allows on this machine's cores, measured in the same run. A login here is
// what the blog's costs: one bcrypt verification and a new session id, in one event over the
// real protocol. The live sessions are small open pages, so that the figure shows what the
// session host's table costs, not the pages' memory.
//
// Settings (environment): SESSIONS (default "100,100000"), SECONDS (default 10), CLIENTS
// (default twice the cores).

#include "PageBoot.h"

#include <Wt/Auth/HashFunction.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WPushButton.h>
#include <Wt/WServer.h>
#include <Wt/WText.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const Wt::Auth::BCryptHashFunction kBcrypt(7);
const std::string kPassword = "correct horse battery staple";
const std::string kSalt = "bench-salt";
// Namespace-scope objects of one file are built from top to bottom, so the hash function, password
// and salt must stay above this line.
const std::string kHash = kBcrypt.compute(kPassword, kSalt);

// A page whose one button does all the work of a login inside a single event handler, so one click
// costs one verification and one id change. A failed verification throws instead of counting as a
// login.
class LoginApp : public Wt::WApplication {
public:
  explicit LoginApp(const Wt::WEnvironment& env) : Wt::WApplication(env)
  {
    auto* status = root()->addNew<Wt::WText>("visitor");
    root()->addNew<Wt::WPushButton>("Log in")->clicked().connect([this, status] {
      if (!kBcrypt.verify(kPassword, kSalt, kHash))
        throw std::runtime_error("the hash does not verify");
      // The new id reaches the client among the updates of the click's answer, where
      // `loginsPerSecond` picks it up for the next request.
      changeSessionId();
      status->setText("logged in " + std::to_string(++logins_));
    });
  }

private:
  int logins_ = 0;
};

// Splits at commas, so "100,100000" gives {100, 100000}. The fallback serves only an unset
// variable: a set but empty one gives an empty list, and an item that is no number makes
// `std::stoi` throw.
std::vector<int> numbersFrom(const char* text, std::vector<int> fallback)
{
  if (!text)
    return fallback;
  std::vector<int> numbers;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');)
    numbers.push_back(std::stoi(item));
  return numbers;
}

int numberFrom(const char* text, int fallback) { return text ? std::stoi(text) : fallback; }

/// One keep-alive connection speaking the runtime's protocol.
class Client {
public:
  explicit Client(int port) : stream_(io_)
  {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    host_ = "127.0.0.1:" + std::to_string(port);
  }

  // Sends one request and blocks until its whole answer is read, so a client never has two
  // requests under way. The 11 is HTTP/1.1, which keeps the connection open by default.
  std::string request(http::verb verb, const std::string& target, const std::string& body = "")
  {
    http::request<http::string_body> request(verb, target, 11);
    request.set(http::field::host, host_);
    if (verb == http::verb::post)
      request.set(http::field::content_type, "text/plain;charset=UTF-8");
    request.body() = body;
    // Sets the content length from the body, so it must follow the assignment of the body.
    request.prepare_payload();
    http::write(stream_, request);
    http::response<http::string_body> response;
    // A read may take in bytes beyond the answer; the buffer is a member so that they are kept for
    // the next read.
    http::read(stream_, buffer_, response);
    return std::move(response.body());
  }

  /// Opens a page and confirms it as its runtime would; returns {session, button id}.
  std::pair<std::string, std::string> openPage()
  {
    const std::string page = request(http::verb::get, "/");
    const auto boot = pageBoot(page);
    if (!boot)
      throw std::runtime_error("the page carries no runtime start-up");
    const std::string session(boot->at("session").as_string());
    const auto button = page.find(">Log in</button>");
    // Searches backwards from the button's label to the nearest id attribute, then skips the four
    // characters of `id="`. In `<button id="b7" class="x">Log in</button>` this lands on the b,
    // and the text up to the next quote is "b7".
    const auto idAt = page.rfind("id=\"", button) + 4;
    // The answer is not used, but waiting for it means that the server has handled the ping before
    // the caller goes on.
    request(http::verb::post, "/wt-runtime/event", R"({"session":")" + session + R"(","type":"ping"})");
    return {session, page.substr(idAt, page.find('"', idAt) - idAt)};
  }

private:
  // Declared before the stream, which is built on it and must be destroyed first.
  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string host_;
};

/// Verifications per second with every core busy.
double bcryptCeiling(int seconds)
{
  std::atomic<long> count{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
    threads.emplace_back([&] {
      while (!stop)
        if (kBcrypt.verify(kPassword, kSalt, kHash))
          ++count;
    });
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads)
    t.join();
  // The time is taken after the joins, so verifications still running at the stop count together
  // with the time they needed: 1608 of them in 10.05 s give 160 per second.
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

// Opens the pages from one thread per core, each with its own connection.
void fill(int port, int sessions)
{
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
    threads.emplace_back([&] {
      Client client(port);
      // The shared counter hands each number out once. With 100 sessions and 8 threads, 0 to 99
      // open a page and 100 to 107 end the eight loops.
      while (next++ < sessions)
        client.openPage();
    });
  for (auto& t : threads)
    t.join();
}

// Each client logs in again and again in a session of its own, sending the next click only after
// the last answer, so at most `clients` logins are under way at once. These sessions come on top
// of those that `fill` opened.
double loginsPerSecond(int port, int clients, int seconds)
{
  std::atomic<long> logins{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      Client client(port);
      auto [session, button] = client.openPage();
      while (!stop) {
        const std::string answer = client.request(http::verb::post, "/wt-runtime/event",
                                                  R"({"session":")" + session + R"(","type":"signal","name":"click","target":")" +
                                                      button + R"("})");
        // Copies the array, because the parsed value it belongs to is a temporary that is gone
        // after this statement.
        const auto updates = boost::json::parse(answer).as_object().at("updates").as_array();
        // Each login replaces the session id, so the next click has to carry the one announced
        // here; the button's id is kept from the opening page.
        for (const auto& update : updates)
          if (const auto* id = update.as_object().if_contains("session"))
            session = std::string(id->as_string());
        ++logins;
      }
    });
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Count and time are both read before the stop, so logins that finish while the threads wind
  // down enter neither.
  const long counted = logins;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  for (auto& t : threads)
    t.join();
  return counted / elapsed;
}

} // namespace

int main()
{
  const auto sessionCounts = numbersFrom(std::getenv("SESSIONS"), {100, 100'000});
  const int seconds = numberFrom(std::getenv("SECONDS"), 10);
  const int clients = numberFrom(std::getenv("CLIENTS"), 2 * static_cast<int>(std::thread::hardware_concurrency()));

  // The process id keeps the folders of runs at the same time apart.
  const auto folder = std::filesystem::temp_directory_path() / ("orvanta-logins-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "docroot");
  // The stream is a temporary, closed at the end of this statement, so the configuration is fully
  // written before a server reads it. The limits of ten million keep the server from turning away
  // the sessions that `fill` opens in quick succession.
  std::ofstream(folder / "wt_config.xml")
      << "<server><application-settings location=\"*\"><session-management>"
         "<max-sessions>10000000</max-sessions><max-provisional-sessions>10000000</max-provisional-sessions>"
         "<max-new-sessions-per-minute>10000000</max-new-sessions-per-minute>"
         "</session-management><log-level>error</log-level></application-settings></server>";
  // Port 0 lets the system choose a free port, which is why the port is asked of the server after
  // its start.
  std::vector<std::string> args = {"bench", "--docroot", (folder / "docroot").string(), "--approot", folder.string(),
                                   "-c", (folder / "wt_config.xml").string(), "--http-address", "127.0.0.1",
                                   "--http-port", "0"};
  // These pointers lead into the strings of `args`, which must stay unchanged while servers are
  // built from them.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());

  std::printf("bcrypt cost 7 on %u cores, the ceiling measured before each row\n", std::thread::hardware_concurrency());
  std::printf("%12s %14s %14s %10s\n", "live", "logins/s", "ceiling/s", "of ceiling");
  // Each row gets a new server, so the sessions of one row do not weigh on the next.
  for (int sessions : sessionCounts) {
    Wt::WServer server(static_cast<int>(argv.size()), argv.data());
    server.addEntryPoint(Wt::EntryPointType::Application,
                         [](const Wt::WEnvironment& env) { return std::make_unique<LoginApp>(env); });
    server.start();
    fill(server.httpPort(), sessions);
    const double ceiling = bcryptCeiling(seconds);
    const double rate = loginsPerSecond(server.httpPort(), clients, seconds);
    // The last column is the share of the ceiling reached: 150 logins against 160 verifications
    // per second print as 0.94x.
    std::printf("%12d %14.0f %14.0f %9.2fx\n", sessions, rate, ceiling, rate / ceiling);
    std::fflush(stdout);
    server.stop();
  }
  std::filesystem::remove_all(folder);
}
