/*
 * Lets one server at a time exist in the process and forwards its public calls to the
 * implementation object it owns. Construction parses the command line, claims the process-wide
 * slot, then builds the implementation and its application host. Entry points and resources belong
 * before `start()`, because running threads read them. After a help request the object still
 * exists, but `start()` and `run()` return without starting anything.
 */
#include <Wt/WServer.h>

#include "http/ApplicationHost.h"
#include "http/Configuration.h"
#include "http/ServerImpl.h"

#include <atomic>
#include <iostream>
#include <utility>

namespace Wt {

namespace {

std::atomic<WServer*> theServer{nullptr};

} // namespace

WServer::Exception::Exception(std::string message) : message_(std::move(message)) {}

const char* WServer::Exception::what() const noexcept
{
  return message_.c_str();
}

WServer::WServer(int argc, char** argv, const std::string& wtConfigFile)
{
  // Parsed before the slot is claimed, so an exception here leaves nothing to undo.
  auto configuration = detail::Configuration::fromCommandLine(argc, argv, wtConfigFile);
  if (configuration.helpRequested())
    std::cout << "Usage: " << (argc > 0 && argv[0] ? argv[0] : "server") << " [options]\n"
              << detail::Configuration::usage() << std::flush;
  WServer* expected = nullptr;
  // Succeeds only while the slot is null. With another server present it throws outside the `try`
  // below, so that server's slot stays untouched.
  if (!theServer.compare_exchange_strong(expected, this))
    throw Exception("a WServer already exists in this process");
  try {
    impl_ = std::make_unique<detail::ServerImpl>(*this, std::move(configuration));
    impl_->createHost();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the slot must be released here or no
    // later server could be constructed.
    impl_.reset();
    theServer = nullptr;
    throw;
  }
}

WServer::~WServer()
{
  // Torn down before the slot is freed, so a successor cannot be constructed while this server's
  // threads and sockets still exist.
  impl_.reset();
  theServer = nullptr;
}

WServer* WServer::instance()
{
  return theServer;
}

void WServer::addEntryPoint(EntryPointType type, ApplicationCreator callback,
                            const std::string& path, const std::string& favicon)
{
  impl_->addEntryPoint({type, std::move(callback), path, favicon});
}

void WServer::addResource(WResource* resource, const std::string& path)
{
  impl_->addResource(resource, path);
}

bool WServer::start()
{
  // The result is also false for a help request; `helpRequested()` tells the two apart.
  if (helpRequested())
    return false;
  return impl_->start();
}

void WServer::stop()
{
  impl_->stop();
}

bool WServer::isRunning() const
{
  return impl_->isRunning();
}

void WServer::run()
{
  if (helpRequested())
    return;
  impl_->run();
}

std::string WServer::appRoot() const
{
  return impl_->configuration().appRoot();
}

std::string WServer::docRoot() const
{
  return impl_->configuration().docRoot();
}

int WServer::httpPort() const
{
  return impl_->httpPort();
}

int WServer::httpsPort() const
{
  return impl_->httpsPort();
}

bool WServer::helpRequested() const
{
  return impl_->configuration().helpRequested();
}

bool WServer::readConfigurationProperty(const std::string& name, std::string& value) const
{
  return impl_->configuration().readProperty(name, value);
}

void WServer::post(const std::string& sessionId, const std::function<void()>& task,
                   const std::function<void()>& fallback)
{
  // Without a host the task is dropped and `fallback`, unless empty, runs on the calling thread
  // before `post` returns.
  if (auto* host = impl_->host())
    host->post(sessionId, task, fallback);
  else if (fallback)
    fallback();
}

void WServer::post(const std::string& sessionId, std::function<void()>&& task,
                   std::function<void()>&& fallback)
{
  // The moves happen only in the host branch, so `fallback` is still intact in the other.
  if (auto* host = impl_->host())
    host->post(sessionId, std::move(task), std::move(fallback));
  else if (fallback)
    fallback();
}

std::string WServer::staticFileVersion(const std::string& path) const
{
  return impl_->staticFiles().version(path);
}

const detail::Configuration& WServer::configuration() const
{
  return impl_->configuration();
}

const std::vector<WServer::EntryPoint>& WServer::entryPoints() const
{
  return impl_->entryPoints();
}

boost::asio::io_context& WServer::ioContext()
{
  return impl_->io();
}

} // namespace Wt
