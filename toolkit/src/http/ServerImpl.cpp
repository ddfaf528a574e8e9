/*
 * Runs the server's life cycle: the constructor applies the settings, registrations follow,
 * start() opens the listeners and threads, and stop() takes them down in a fixed order. An
 * accepted socket becomes an HttpConnection that keeps itself alive through its shared pointer.
 * run() wraps start() and stop() around a wait for a signal. lifecycle_ keeps start and stop
 * apart, while stopMutex_ guards only the wish to stop, so that asking for a stop does not wait
 * for a start or stop in progress.
 */
#include "http/ServerImpl.h"

#include "core/Log.h"
#include "http/HttpConnection.h"
#include "http/Listener.h"
#include "http/Allocator.h"

#include <Wt/WResource.h>

#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <csignal>

namespace Wt::detail {

namespace {

ApplicationHostFactory& hostFactory()
{
  // A static inside the function exists from the first call, so a factory can be installed even
  // during static initialization.
  static ApplicationHostFactory factory = nullptr;
  return factory;
}

// Gives paths one form for comparison: "app/" becomes "/app", and both "" and "/" become "/",
// since the loop stops at one character.
std::string normalizedPath(std::string path)
{
  if (path.empty() || path.front() != '/')
    path.insert(path.begin(), '/');
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& certificate,
                                                          const std::string& key)
{
  namespace ssl = boost::asio::ssl;
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  // Leaves TLS 1.2 and later.
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                       ssl::context::single_dh_use);
  boost::system::error_code ec;
  context->use_certificate_chain_file(certificate, ec);
  if (ec)
    throw WServer::Exception("cannot read TLS certificate " + certificate + ": " + ec.message());
  context->use_private_key_file(key, ssl::context::pem, ec);
  if (ec)
    throw WServer::Exception("cannot read TLS private key " + key + ": " + ec.message());
  return context;
}

} // namespace

void setApplicationHostFactory(ApplicationHostFactory factory)
{
  hostFactory() = factory;
}

// The initializers read configuration_, not the parameter, which has been moved from by then. They
// rely on configuration_ being declared before the members built from it.
ServerImpl::ServerImpl(WServer& owner, Configuration configuration)
    : owner_(owner), configuration_(std::move(configuration)),
      network_(static_cast<std::size_t>(configuration_.threads())),
      staticFiles_(configuration_.docRoot(), configuration_.appRoot()), router_(*this)
{
  setUpAllocator();
  setLogLevel(configuration_.logLevel());
  if (!configuration_.logFile().empty()) {
    try {
      setLogFile(configuration_.logFile());
    } catch (const std::exception& e) {
      throw WServer::Exception(e.what());
    }
  }
  if (configuration_.httpsEnabled())
    tls_ = makeTlsContext(configuration_.sslCertificate(), configuration_.sslPrivateKey());
  if (!configuration_.accessLog().empty())
    accessLog_ = std::make_unique<AccessLog>(configuration_.accessLog());
}

ServerImpl::~ServerImpl()
{
  stop();
  // After stop() the application threads are joined, so none of them is inside the host when it is
  // destroyed.
  host_.reset();
}

void ServerImpl::createHost()
{
  // Without a factory host_ stays null, so its users must test it.
  if (hostFactory())
    host_ = hostFactory()(owner_);
}

void ServerImpl::addEntryPoint(WServer::EntryPoint entryPoint)
{
  entryPoint.path = entryPoint.path.empty() ? normalizedPath(configuration_.deployPath())
                                            : normalizedPath(entryPoint.path);
  entryPoints_.push_back(std::move(entryPoint));
}

void ServerImpl::addResource(WResource* resource, const std::string& path)
{
  resources_.push_back({normalizedPath(path), resource, resource->gate()});
  // Longest path first, so that a resource below another one wins.
  std::stable_sort(
      resources_.begin(), resources_.end(),
      [](const ResourceEntry& a, const ResourceEntry& b) { return a.path.size() > b.path.size(); });
}

bool ServerImpl::start()
{
  std::lock_guard lock(lifecycle_);
  if (running_)
    return false;
  // A client that goes away while sendfile writes to it must cost an error code, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  {
    std::lock_guard stopLock(stopMutex_);
    // Cleared before any application thread runs: a signal caught since run() armed its handler is
    // still queued in io_ and sets the flag afterwards, so it is not lost.
    stopWanted_ = false;
  }
  // A context stopped by an earlier stop() would make run() return at once.
  io_.restart();
  // The listeners are made before any thread, so an exception here leaves nothing to join. Their
  // handlers read the port when a connection arrives, by which time it has been stored below.
  auto listener = std::make_shared<Listener>(
      network_, configuration_.httpAddress(), configuration_.httpPort(),
      [this](boost::asio::ip::tcp::socket&& socket) {
        std::make_shared<HttpConnection<PlainStream>>(
            std::move(socket), *this, static_cast<unsigned short>(httpPort_), nullptr)
            ->start();
      });
  std::shared_ptr<Listener> tlsListener;
  if (tls_)
    tlsListener = std::make_shared<Listener>(
        network_, configuration_.httpsAddress(), configuration_.httpsPort(),
        [this](boost::asio::ip::tcp::socket&& socket) {
          std::make_shared<HttpConnection<TlsStream>>(
              std::move(socket), *this, static_cast<unsigned short>(httpsPort_), tls_.get())
              ->start();
        });
  httpPort_ = listener->port();
  httpsPort_ = tlsListener ? tlsListener->port() : 0;
  listener_ = listener;
  tlsListener_ = tlsListener;
  stopping_ = false;
  // Keeps io_.run() from returning while no work is queued.
  work_.emplace(io_.get_executor());
  for (int i = 0; i < configuration_.threads(); ++i)
    threads_.emplace_back([this] {
      for (;;) {
        try {
          // An exception from a handler leaves run() but does not stop the context, so the loop
          // simply enters it again and the thread is kept.
          io_.run();
          return;
        } catch (const std::exception& e) {
          log(LogLevel::Error,
              std::string("uncaught exception in an application thread: ") + e.what());
        }
      }
    });
  network_.start();
  listener_->start();
  if (tlsListener_)
    tlsListener_->start();
  running_ = true;
  log(LogLevel::Info,
      "listening on " + configuration_.httpAddress() + " port " + std::to_string(httpPort_));
  return true;
}

void ServerImpl::stop()
{
  std::lock_guard lock(lifecycle_);
  // Comes before the test of running_, so that run() wakes in either case.
  requestStop();
  if (!running_)
    return;
  // Set before anything closes, so that answers still being sent close their connections.
  stopping_ = true;
  listener_->close();
  listener_.reset();
  if (tlsListener_)
    tlsListener_->close();
  tlsListener_.reset();
  // The host shuts down while the application threads still run and io_ still takes work.
  if (host_)
    host_->shutdown();
  network_.stop();
  work_.reset();
  io_.stop();
  // Must not be reached on an application thread, which would join itself. The signal handler
  // therefore only calls requestStop() and leaves the stopping to run().
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
  // No thread runs now: close what is still open, then let the aborted operations finish so
  // that the connections are released.
  connections_.closeAll();
  network_.drain();
  // poll() does nothing on a stopped context, so it is restarted first; the handlers left behind
  // then run on this thread.
  io_.restart();
  io_.poll();
  running_ = false;
  httpPort_ = 0;
  httpsPort_ = 0;
  log(LogLevel::Info, "stopped");
}

void ServerImpl::requestStop()
{
  std::lock_guard lock(stopMutex_);
  // Changed under the mutex, so the change cannot fall between the waiter's test and its sleep.
  stopWanted_ = true;
  stopRequested_.notify_all();
}

void ServerImpl::waitForHangUp(boost::asio::signal_set& hangUps)
{
  // SIGHUP: log rotation moved the files away; write on under their names.
  hangUps.async_wait([this, &hangUps](const boost::system::error_code& ec, int) {
    // The cancel at the end of run() arrives here as an error and ends the chain of waits.
    if (ec)
      return;
    try {
      reopenLogFile();
      if (accessLog_)
        accessLog_->reopen();
      log(LogLevel::Info, "log files reopened");
    } catch (const std::exception& e) {
      log(LogLevel::Error, e.what());
    }
    // One wait covers one signal, so it is armed again, also after a failed reopening.
    waitForHangUp(hangUps);
  });
}

void ServerImpl::run()
{
  // The signals are caught before the server runs, so that a signal never finds the process
  // with its default handler once the port is open.
  boost::asio::signal_set signals(io_, SIGINT, SIGTERM);
  signals.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec)
      requestStop();
  });
  boost::asio::signal_set hangUps(io_, SIGHUP);
  waitForHangUp(hangUps);
  start();
  {
    std::unique_lock lock(stopMutex_);
    // The predicate also catches a stop requested before the wait began.
    stopRequested_.wait(lock, [this] { return stopWanted_; });
  }
  stop();
  boost::system::error_code ec;
  signals.cancel(ec);
  hangUps.cancel(ec);
  // Runs the cancelled handlers now, while the signal sets they refer to still exist on this
  // stack.
  io_.poll();
}

} // namespace Wt::detail
