#pragma once

// The server's settings: the command-line options and the XML configuration file.
//
// Configuration file (the committed default is approot/wt_config.xml):
//
//   <server>
//     <application-settings location="*">
//       <session-management>
//         <timeout>600</timeout>                       seconds without a request or keep-alive
//         <disconnect-grace>120</disconnect-grace>     the same, for a page without a WebSocket
//         <provisional-timeout>30</provisional-timeout>  a first page's session, unconfirmed
//         <max-sessions>5000</max-sessions>            sessions of open pages alive at once
//         <max-provisional-sessions>1000</max-provisional-sessions>  unconfirmed, oldest go first
//         <max-new-sessions-per-minute>600</max-new-sessions-per-minute>   per client address
//       </session-management>
//       <max-request-size>128 kB</max-request-size>    body limit: bytes, "kB" or "MB"
//       <log-level>warning</log-level>                 error | warning | info | debug
//       <log-file>/var/log/orvanta.log</log-file>      the log's file (reopened on SIGHUP);
//                                                      standard error when absent
//       <trusted-proxies>                              only these may set X-Forwarded-*
//         <proxy>127.0.0.1</proxy>                     an address or a network (10.0.0.0/8)
//       </trusted-proxies>
//       <allowed-origins>                              extra WebSocket origins of widget sets
//         <origin>https://partner.example</origin>     "*" allows every origin
//       </allowed-origins>
//       <properties>
//         <property name="google-maps-api-key">...</property>
//       </properties>
//     </application-settings>
//   </server>
//
// Every element is optional; an unknown element or a bad value is an error. After the file F
// (say wt_config.xml) the file beside it with ".local" before the extension
// (wt_config.local.xml) is read when it exists: its settings and properties add to and
// override F's. That file holds this machine's secrets; property values are never logged.

#include "core/Log.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Wt::detail {

/// Parsed settings. A plain value, read-only once the server is constructed (so safe to read
/// from any thread). A default-constructed one holds the defaults (tests use it).
class Configuration {
public:
  /// Named defaults, in one place.
  static constexpr std::chrono::seconds kDefaultSessionTimeout{600};
  static constexpr std::chrono::seconds kDefaultDisconnectGrace{120};
  static constexpr std::chrono::seconds kDefaultProvisionalTimeout{30};
  static constexpr std::size_t kDefaultMaxRequestSize = 128 * 1024;
  static constexpr std::size_t kDefaultMaxSessions = 5'000;
  static constexpr std::size_t kDefaultMaxProvisionalSessions = 1'000;
  static constexpr std::size_t kDefaultMaxNewSessionsPerMinute = 600;
  static constexpr int kDefaultHttpPort = 8080;
  static constexpr int kDefaultHttpsPort = 8443;

  Configuration();

  /// Parses the options (argv[0] is the program name) and reads the configuration file.
  /// Throws `WServer::Exception` with a one-line message.
  static Configuration fromCommandLine(int argc, char** argv, const std::string& defaultConfigFile);

  /// Reads configuration file `path` over the current settings, then its `.local` sibling.
  void readFile(const std::string& path);

  /// The `.local` sibling of a configuration file name (wt_config.xml -> wt_config.local.xml).
  static std::string localFileName(const std::string& path);

  // Command-line options.
  const std::string& appRoot() const { return appRoot_; }
  const std::string& docRoot() const { return docRoot_; }
  const std::string& configFile() const { return configFile_; }
  const std::string& httpAddress() const { return httpAddress_; }
  int httpPort() const { return httpPort_; }
  /// True when `--https-port` or `--https-address` was given.
  bool httpsEnabled() const { return httpsEnabled_; }
  const std::string& httpsAddress() const { return httpsAddress_; }
  int httpsPort() const { return httpsPort_; }
  const std::string& sslCertificate() const { return sslCertificate_; }
  const std::string& sslPrivateKey() const { return sslPrivateKey_; }
  int threads() const { return threads_; }
  /// Starts and ends with "/" ("/" by default).
  const std::string& deployPath() const { return deployPath_; }
  /// Empty: no access log. "-": standard output.
  const std::string& accessLog() const { return accessLog_; }
  bool helpRequested() const { return help_; }
  /// `--server-id`: empty, or this process's name among several behind a load balancer; every
  /// HTTP answer carries it as `X-Server-Id`.
  const std::string& serverId() const { return serverId_; }
  /// The text printed for `--help`.
  static std::string usage();

  // Configuration file.
  /// Longest silence of an open page (no request, keep-alive or socket message).
  std::chrono::seconds sessionTimeout() const { return sessionTimeout_; }
  /// Longest silence of an open page whose WebSocket is gone (or that never had one).
  std::chrono::seconds disconnectGrace() const { return disconnectGrace_; }
  /// How long a first page's session lives unless its page's runtime confirms it.
  std::chrono::seconds provisionalTimeout() const { return provisionalTimeout_; }
  /// Unconfirmed sessions kept at once; past it the oldest is dropped.
  std::size_t maxProvisionalSessions() const { return maxProvisionalSessions_; }
  std::size_t maxRequestSize() const { return maxRequestSize_; }
  /// Confirmed sessions (open pages) alive at once; past it first pages are refused.
  std::size_t maxSessions() const { return maxSessions_; }
  std::size_t maxNewSessionsPerMinute() const { return maxNewSessionsPerMinute_; }
  LogLevel logLevel() const { return logLevel_; }
  /// Empty: standard error.
  const std::string& logFile() const { return logFile_; }
  const std::vector<std::string>& trustedProxies() const { return trustedProxies_; }
  /// True when `address` (the TCP peer) is, or lies in a network of, the trusted proxies.
  bool isTrustedProxy(const std::string& address) const;
  const std::vector<std::string>& allowedOrigins() const { return allowedOrigins_; }
  /// True when `origin` is on the widget-set origin allow-list (or the list holds "*").
  bool isAllowedOrigin(const std::string& origin) const;
  bool readProperty(const std::string& name, std::string& value) const;

  /// For tests of other parts that need particular limits.
  void setMaxRequestSize(std::size_t bytes) { maxRequestSize_ = bytes; }
  void setSessionTimeout(std::chrono::seconds timeout) { sessionTimeout_ = timeout; }
  void setDisconnectGrace(std::chrono::seconds grace) { disconnectGrace_ = grace; }
  void setProvisionalTimeout(std::chrono::seconds timeout) { provisionalTimeout_ = timeout; }
  void setMaxProvisionalSessions(std::size_t count) { maxProvisionalSessions_ = count; }
  void setMaxSessions(std::size_t count) { maxSessions_ = count; }
  void setMaxNewSessionsPerMinute(std::size_t count) { maxNewSessionsPerMinute_ = count; }
  void setProperty(const std::string& name, const std::string& value) { properties_[name] = value; }

private:
  std::string appRoot_;
  std::string docRoot_;
  std::string configFile_;
  std::string httpAddress_ = "0.0.0.0";
  int httpPort_ = kDefaultHttpPort;
  bool httpsEnabled_ = false;
  std::string httpsAddress_ = "0.0.0.0";
  int httpsPort_ = kDefaultHttpsPort;
  std::string sslCertificate_;
  std::string sslPrivateKey_;
  int threads_ = 0;
  std::string deployPath_ = "/";
  std::string accessLog_;
  bool help_ = false;
  std::string serverId_;

  std::chrono::seconds sessionTimeout_ = kDefaultSessionTimeout;
  std::chrono::seconds disconnectGrace_ = kDefaultDisconnectGrace;
  std::chrono::seconds provisionalTimeout_ = kDefaultProvisionalTimeout;
  std::size_t maxProvisionalSessions_ = kDefaultMaxProvisionalSessions;
  std::size_t maxRequestSize_ = kDefaultMaxRequestSize;
  std::size_t maxSessions_ = kDefaultMaxSessions;
  std::size_t maxNewSessionsPerMinute_ = kDefaultMaxNewSessionsPerMinute;
  LogLevel logLevel_ = LogLevel::Warning;
  std::string logFile_;
  std::vector<std::string> trustedProxies_;
  std::vector<std::string> allowedOrigins_;
  std::map<std::string, std::string> properties_;

  void parseOptions(int argc, char** argv);
  void readOneFile(const std::string& path);
  void finishFolders();
};

} // namespace Wt::detail
