#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace Wt {

class WApplication;
class WEnvironment;
class WResource;

namespace detail {
class Configuration;
class ServerImpl;
} // namespace detail

/// What an entry point answers: a full page (Application) or a script that embeds widgets in
/// another site's page (WidgetSet).
enum class EntryPointType { Application = 0, WidgetSet = 1 };

/// Builds the application of a new session. Called once per session, on an application thread,
/// under that session; it may throw, which ends the session with an error answer.
using ApplicationCreator = std::function<std::unique_ptr<WApplication>(const WEnvironment&)>;

/// The built-in HTTP server: options and configuration, listener, static files, resources and
/// the entry points whose sessions are kept by the application layer.
///
/// One per process (`instance()`). Construct it, register resources and entry points, then
/// call `run()` (or `start()` ... `stop()`). Registration is not thread safe and must happen
/// before `start()`; everything else may be called from any thread.
class WServer {
public:
  /// A start-up failure: a bad option, an unreadable configuration, unusable folders, a port
  /// that cannot be opened. `what()` is one line that names the problem.
  class Exception : public std::exception {
  public:
    explicit Exception(std::string message);
    const char* what() const noexcept override;

  private:
    std::string message_;
  };

  /// One registered entry point. `path` always starts with "/" (an empty path given to
  /// `addEntryPoint` becomes the deployment path, "/" unless `--deploy-path` says otherwise).
  struct EntryPoint {
    EntryPointType type;
    ApplicationCreator create;
    std::string path;
    std::string favicon;
  };

  /// Parses the command line (`--docroot`, `--approot`, `--http-address`, `--http-port`,
  /// `-c`/`--config`, `--threads`, `--deploy-path`, `--accesslog`, `--https-address`,
  /// `--https-port`, `--ssl-certificate`, `--ssl-private-key`, `--help`; `--opt value` and
  /// `--opt=value`) and reads the XML configuration: `-c` if given, else `wtConfigFile` if not
  /// empty, else `<approot>/wt_config.xml` when that file exists. The file beside it with
  /// `.local` before the extension is read too when it exists; its properties win.
  /// `--help` prints the options to standard output; `helpRequested()` then tells the caller.
  /// Throws `Exception` on any problem. Does not open a port yet.
  WServer(int argc, char** argv, const std::string& wtConfigFile = "");

  /// Stops the server if it still runs. Never throws.
  ~WServer();

  WServer(const WServer&) = delete;
  WServer& operator=(const WServer&) = delete;

  /// The server of this process, or null when none exists.
  static WServer* instance();

  /// Registers an entry point. `favicon` is the URL given to the page's icon link (empty: none).
  void addEntryPoint(EntryPointType type, ApplicationCreator callback, const std::string& path = "",
                     const std::string& favicon = "");

  /// Serves `resource` at `path` (and below it, the rest being the request's `pathInfo()`).
  /// Does not take ownership: the resource must outlive the server's run or call
  /// `WResource::beingDeleted()` first (its destructor does).
  void addResource(WResource* resource, const std::string& path);

  /// Opens the listening ports and starts the network and application threads. Returns false when
  /// already running. Throws `Exception` when a port cannot be opened.
  bool start();

  /// Stops listening, destroys every session, closes connections and joins the threads.
  /// Must not be called from a thread of the server (it joins them). Harmless when not running.
  void stop();

  bool isRunning() const;

  /// `start()`, then blocks until SIGINT, SIGTERM or `stop()` from another thread, then
  /// stops (every session destroyed) and returns.
  void run();

  /// The application root: `--approot`, or the working directory; always ends in "/".
  std::string appRoot() const;

  /// The document root from `--docroot` (without a trailing "/").
  std::string docRoot() const;

  /// The port the HTTP listener really uses (useful with `--http-port 0`); 0 before `start()`.
  int httpPort() const;

  /// The port the HTTPS listener really uses; 0 before `start()` or without HTTPS.
  int httpsPort() const;

  /// True when `--help` was given: the options were printed and nothing should be served.
  bool helpRequested() const;

  /// Looks up `<property name="...">` of the configuration (the `.local` file overrides).
  /// Returns false and leaves `value` alone when the property is not set.
  bool readConfigurationProperty(const std::string& name, std::string& value) const;

  /// Runs `task` inside session `sessionId` (one at a time with the session's other work), or
  /// `fallback` when that session does not exist (any more). Returns at once; thread safe.
  void post(const std::string& sessionId, const std::function<void()>& task,
            const std::function<void()>& fallback = {});
  /// The same, taking the task over instead of copying it: a broadcast into thousands of
  /// sessions makes one task for each.
  void post(const std::string& sessionId, std::function<void()>&& task,
            std::function<void()>&& fallback = {});

  /// Toolkit-internal: a short name of the contents of document-root file `path` ("/css/a.css"),
  /// for links that may be cached for good; empty when no such file may be served.
  std::string staticFileVersion(const std::string& path) const;

  /// Toolkit-internal: the parsed settings (see src/http/Configuration.h).
  const detail::Configuration& configuration() const;

  /// Toolkit-internal: the entry points in registration order.
  const std::vector<EntryPoint>& entryPoints() const;

  /// Toolkit-internal: the I/O context of the application threads (`--threads` of them), where
  /// the application layer keeps session strands and timers. The network threads are apart.
  boost::asio::io_context& ioContext();

private:
  std::unique_ptr<detail::ServerImpl> impl_;
};

} // namespace Wt
