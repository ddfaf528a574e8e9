/*
 * Builds the server's settings from the command line and an XML file, and answers lookups on them.
 * The order in fromCommandLine matters: options come first, as they name the application root and
 * the configuration file; then the file and its local sibling are read; the folders are checked
 * last. Options and file elements set different fields, so neither source overrides the other. Bad
 * options and elements are reported as WServer::Exception. The lookups at the end only read what
 * loading has stored and normalised, and they normalise their own argument the same way before
 * comparing.
 */
#include "http/Configuration.h"

#include "http/Limits.h"

#include <Wt/WServer.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace Wt::detail {

namespace {

using Exception = WServer::Exception;

// Text of nothing but whitespace becomes an empty string. Blanks inside stay, so "128 kB" reaches
// parseSize with its space.
std::string trimmed(std::string_view text)
{
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

long long parseNumber(const std::string& text, const std::string& what, long long min,
                      long long max)
{
  std::size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Comparing used with the length catches trailing characters: "80x" converts to 80 but uses 2 of
  // 3. Empty text needs its own test, because there both are 0.
  if (text.empty() || used != text.size() || value < min || value > max)
    throw Exception(what + " must be a number from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not \"" + text + "\"");
  return value;
}

// For "128 kB" the suffix is cut and the rest trimmed to "128", the unit becomes 1024 and the
// result is 131072. A number without a suffix counts bytes.
std::size_t parseSize(const std::string& text, const std::string& what)
{
  std::string number = text;
  long long unit = 1;
  // A match also changes number, cutting off the suffix, so the calls below must stop at the first
  // one that succeeds.
  auto endsWith = [&](std::string_view suffix) {
    if (number.size() < suffix.size() ||
        number.compare(number.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    number = trimmed(number.substr(0, number.size() - suffix.size()));
    return true;
  };
  // The bare "B" is tried last because "kB" and "MB" end with it too; tried first, it would eat
  // part of the longer unit.
  if (endsWith("kB") || endsWith("KB") || endsWith("k"))
    unit = 1024;
  else if (endsWith("MB") || endsWith("M"))
    unit = 1024 * 1024;
  else
    endsWith("B");
  // The upper limit is divided by the unit before the check, so the product stays within 4 GB and
  // cannot overflow: "kB" allows up to 4194304, "MB" up to 4096.
  constexpr long long kMaxBytes = 1LL << 32;
  return static_cast<std::size_t>(parseNumber(number, what, 1, kMaxBytes / unit) * unit);
}

// The match is exact and case-sensitive: "Warning" is refused.
LogLevel parseLogLevel(const std::string& text)
{
  static const std::map<std::string, LogLevel> levels{{"error", LogLevel::Error},
                                                      {"warning", LogLevel::Warning},
                                                      {"info", LogLevel::Info},
                                                      {"debug", LogLevel::Debug}};
  const auto it = levels.find(text);
  if (it == levels.end())
    throw Exception("log-level must be error, warning, info or debug, not \"" + text + "\"");
  return it->second;
}

// Tells whether the address equals a single entry or lies in a network entry. An address and an
// entry of different families do not match. An entry that does not parse gives false, not an
// error, which is why checkAddressEntry tests entries at load time.
bool addressInNetwork(const boost::asio::ip::address& address, const std::string& entry)
{
  boost::system::error_code ec;
  if (entry.find('/') == std::string::npos) {
    const auto other = boost::asio::ip::make_address(entry, ec);
    if (ec)
      return false;
    if (other.is_v6() && other.to_v6().is_v4_mapped())
      return address == boost::asio::ip::address(boost::asio::ip::make_address_v4(
                            boost::asio::ip::v4_mapped, other.to_v6()));
    return address == other;
  }
  if (address.is_v4()) {
    const auto network = boost::asio::ip::make_network_v4(entry, ec);
    return !ec && boost::asio::ip::network_v4(address.to_v4(), network.prefix_length()).network() ==
                      network.network();
  }
  const auto network = boost::asio::ip::make_network_v6(entry, ec);
  return !ec && boost::asio::ip::network_v6(address.to_v6(), network.prefix_length()).network() ==
                    network.network();
}

// Rejects a mistyped entry while the file is read; otherwise it would silently match no peer. With
// no peer address at hand, a colon in the entry tells an IPv6 network from an IPv4 one.
void checkAddressEntry(const std::string& entry)
{
  boost::system::error_code ec;
  if (entry.find('/') == std::string::npos)
    boost::asio::ip::make_address(entry, ec);
  else if (entry.find(':') == std::string::npos)
    boost::asio::ip::make_network_v4(entry, ec);
  else
    boost::asio::ip::make_network_v6(entry, ec);
  if (ec)
    throw Exception("trusted proxy \"" + entry + "\" is not an address or a network");
}

// Repeating the call changes nothing, which matters because appRoot_ can pass through here in the
// constructor, in fromCommandLine and again in finishFolders.
std::string withTrailingSlash(std::string path)
{
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

std::string withoutTrailingSlash(std::string path)
{
  // The size test keeps a lone "/", so the root folder does not turn into an empty path.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

} // namespace

// The working directory is taken at construction and stands until --approot replaces it.
Configuration::Configuration()
    : appRoot_(withTrailingSlash(std::filesystem::current_path().string()))
{
}

// This text is kept by hand, apart from the option table in parseOptions and the defaults in the
// header, so a change to either must be repeated here.
std::string Configuration::usage()
{
  return "Options:\n"
         "  --docroot DIR            folder of the static files (required)\n"
         "  --approot DIR            folder of the application's files (default: working "
         "directory)\n"
         "  -c, --config FILE        XML configuration file (default: APPROOT/wt_config.xml)\n"
         "  --http-address ADDR      address to listen on (default 0.0.0.0)\n"
         "  --http-port PORT         port to listen on (default 8080; 0 picks a free one)\n"
         "  --https-address ADDR     address for HTTPS (default 0.0.0.0; enables HTTPS)\n"
         "  --https-port PORT        port for HTTPS (default 8443; enables HTTPS)\n"
         "  --ssl-certificate FILE   certificate chain (PEM) for HTTPS\n"
         "  --ssl-private-key FILE   private key (PEM) for HTTPS\n"
         "  --threads N              worker threads (default: number of cores, at least 2)\n"
         "  --deploy-path PATH       URL path of the application (default /)\n"
         "  --accesslog FILE         access log file (\"-\" for standard output)\n"
         "  --server-id ID           name of this process behind a load balancer, sent as "
         "X-Server-Id\n"
         "  --help                   show this text\n";
}

Configuration Configuration::fromCommandLine(int argc, char** argv,
                                             const std::string& defaultConfigFile)
{
  Configuration configuration;
  configuration.parseOptions(argc, argv);
  // The slash must be there before the fallback name is appended below.
  configuration.appRoot_ = withTrailingSlash(configuration.appRoot_);
  // Help returns before any file or folder is looked at, so it works without --docroot. The
  // options have all been parsed by then, so a bad one is still reported.
  if (configuration.help_)
    return configuration;
  // The file comes from --config, else from the caller's default, else from wt_config.xml in the
  // application root. Only that last one may be absent, leaving the defaults in place; a file
  // named by the first two must be readable.
  if (configuration.configFile_.empty())
    configuration.configFile_ = defaultConfigFile;
  if (configuration.configFile_.empty()) {
    const std::string fallback = configuration.appRoot_ + "wt_config.xml";
    if (std::filesystem::exists(fallback))
      configuration.configFile_ = fallback;
  }
  if (!configuration.configFile_.empty())
    configuration.readFile(configuration.configFile_);
  configuration.finishFolders();
  return configuration;
}

void Configuration::parseOptions(int argc, char** argv)
{
  // The loop below treats only Flag differently, as it takes no value. Ranges are checked in each
  // option's apply function.
  enum class Kind { Text, Port, Count, Flag };
  struct Option {
    Kind kind;
    std::function<void(Configuration&, const std::string&)> apply;
  };
  const std::map<std::string, Option> options{
      {"--docroot", {Kind::Text, [](Configuration& c, const std::string& v) { c.docRoot_ = v; }}},
      {"--approot", {Kind::Text, [](Configuration& c, const std::string& v) { c.appRoot_ = v; }}},
      {"--config", {Kind::Text, [](Configuration& c, const std::string& v) { c.configFile_ = v; }}},
      {"--http-address",
       {Kind::Text, [](Configuration& c, const std::string& v) { c.httpAddress_ = v; }}},
      {"--http-port",
       {Kind::Port,
        [](Configuration& c, const std::string& v) {
          c.httpPort_ = static_cast<int>(parseNumber(v, "--http-port", 0, 65535));
        }}},
      {"--https-address",
       {Kind::Text,
        [](Configuration& c, const std::string& v) {
          c.httpsAddress_ = v;
          // Naming either the HTTPS address or the HTTPS port turns HTTPS on, and the check after
          // the loop then demands the certificate and the key.
          c.httpsEnabled_ = true;
        }}},
      {"--https-port",
       {Kind::Port,
        [](Configuration& c, const std::string& v) {
          c.httpsPort_ = static_cast<int>(parseNumber(v, "--https-port", 0, 65535));
          c.httpsEnabled_ = true;
        }}},
      {"--ssl-certificate",
       {Kind::Text, [](Configuration& c, const std::string& v) { c.sslCertificate_ = v; }}},
      {"--ssl-private-key",
       {Kind::Text, [](Configuration& c, const std::string& v) { c.sslPrivateKey_ = v; }}},
      {"--threads",
       {Kind::Count,
        [](Configuration& c, const std::string& v) {
          c.threads_ = static_cast<int>(parseNumber(v, "--threads", 1, 1024));
        }}},
      {"--deploy-path",
       {Kind::Text,
        [](Configuration& c, const std::string& v) {
          if (v.empty() || v.front() != '/')
            throw Exception("--deploy-path must start with \"/\", not \"" + v + "\"");
          // "/app" is stored as "/app/", which keeps the promise made by deployPath().
          c.deployPath_ = withTrailingSlash(v);
        }}},
      {"--accesslog",
       {Kind::Text, [](Configuration& c, const std::string& v) { c.accessLog_ = v; }}},
      {"--server-id",
       {Kind::Text,
        [](Configuration& c, const std::string& v) {
          // It is a cookie value at the load balancer: letters, digits, "-" and "_" only.
          if (v.empty() || v.size() > 64 ||
              v.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "0123456789-_") != std::string::npos)
            // The value is not repeated: it may hold the line breaks that made it wrong.
            throw Exception("--server-id takes 1 to 64 letters, digits, \"-\" or \"_\"");
          c.serverId_ = v;
        }}},
      {"--help", {Kind::Flag, [](Configuration& c, const std::string&) { c.help_ = true; }}},
  };

  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i] ? argv[i] : "";
    std::optional<std::string> value;
    if (name == "-c" || name == "-h")
      name = name == "-c" ? "--config" : "--help";
    else if (const auto equals = name.find('=');
             name.rfind("--", 0) == 0 && equals != std::string::npos) {
      // The split is at the first "=", so --config=a=b.xml gives the value "a=b.xml". An empty
      // value after "=" still counts as given, and the next argument is not consumed.
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const auto it = options.find(name);
    if (it == options.end())
      throw Exception(name.rfind("-", 0) == 0 ? "unknown option " + name
                                              : "unexpected argument \"" + name + "\"");
    if (it->second.kind == Kind::Flag) {
      if (value)
        throw Exception("option " + name + " takes no value");
    } else if (!value) {
      if (i + 1 >= argc)
        throw Exception("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, so "-" works for --accesslog. Advancing
      // i keeps the loop from reading the value as an option.
      value = argv[++i];
    }
    // Each apply function assigns, so the last of several equal options wins.
    it->second.apply(*this, value.value_or(""));
  }
  // This waits until the loop is done because the options may come in any order.
  if (httpsEnabled_ && (sslCertificate_.empty() || sslPrivateKey_.empty()))
    throw Exception("HTTPS needs both --ssl-certificate and --ssl-private-key");
  // Zero means that --threads was not given. The core count may itself be reported as 0 when
  // unknown; the minimum below covers that, and it also raises an explicit --threads that is too
  // low.
  if (threads_ == 0)
    threads_ = static_cast<int>(std::thread::hardware_concurrency());
  threads_ = std::max(threads_, limits::kMinThreads);
}

// Only the last extension is split off: conf/site.v2.xml becomes conf/site.v2.local.xml, and a
// name without an extension just gains ".local".
std::string Configuration::localFileName(const std::string& path)
{
  const std::filesystem::path file(path);
  const std::string stem = file.stem().string();
  return (file.parent_path() / (stem + ".local" + file.extension().string())).string();
}

// The sibling is read second so that its values land on top of the first file's.
void Configuration::readFile(const std::string& path)
{
  readOneFile(path);
  const std::string local = localFileName(path);
  if (std::filesystem::exists(local))
    readOneFile(local);
}

// Settings are stored as they are met, so an error half-way leaves the earlier ones changed.
// fromCommandLine lets the exception pass, and its half-filled object is dropped.
void Configuration::readOneFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Exception("cannot read configuration file " + path + ": " + std::strerror(errno));
  std::stringstream content;
  content << in.rdbuf();
  pugi::xml_document document;
  const auto parsed = document.load_string(content.str().c_str());
  if (!parsed)
    throw Exception("cannot read configuration file " + path + ": " + parsed.description() +
                    " at offset " + std::to_string(parsed.offset));
  const auto server = document.child("server");
  if (!server)
    throw Exception("cannot read configuration file " + path +
                    ": the top element must be <server>");

  // Returns the exception instead of throwing it, so that each place of use shows its own throw.
  auto fail = [&](const std::string& message) -> Exception {
    return Exception("configuration file " + path + ": " + message);
  };
  auto text = [](const pugi::xml_node& node) { return trimmed(node.text().get()); };
  // The parsers know the element but not the file, so their errors are caught here and rethrown
  // with the file's name in front. Code inside a step must therefore throw a plain Exception;
  // using fail there would add the prefix twice.
  auto guarded = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const Exception& e) {
      throw fail(e.what());
    }
  };

  for (const auto& settings : server.children()) {
    if (settings.type() != pugi::node_element)
      continue;
    if (std::string(settings.name()) != "application-settings")
      throw fail("unknown element <" + std::string(settings.name()) + "> in <server>");
    // A missing location counts as "*". A block for another location is skipped whole, so its
    // contents are not even checked.
    const std::string location = settings.attribute("location").as_string("*");
    if (location != "*")
      continue;
    for (const auto& node : settings.children()) {
      if (node.type() != pugi::node_element)
        continue;
      const std::string name = node.name();
      if (name == "session-management") {
        for (const auto& item : node.children()) {
          if (item.type() != pugi::node_element)
            continue;
          const std::string itemName = item.name();
          // The smallest value for every item here is 1, so 0 cannot be used to switch a limit
          // off. Times are whole seconds: up to a week (7 * 24 * 3600 = 604800) for timeout and
          // disconnect-grace, up to an hour for provisional-timeout.
          guarded([&] {
            if (itemName == "timeout")
              sessionTimeout_ =
                  std::chrono::seconds(parseNumber(text(item), "timeout", 1, 7 * 24 * 3600));
            else if (itemName == "disconnect-grace")
              disconnectGrace_ = std::chrono::seconds(
                  parseNumber(text(item), "disconnect-grace", 1, 7 * 24 * 3600));
            else if (itemName == "provisional-timeout")
              provisionalTimeout_ =
                  std::chrono::seconds(parseNumber(text(item), "provisional-timeout", 1, 3600));
            else if (itemName == "max-provisional-sessions")
              maxProvisionalSessions_ = static_cast<std::size_t>(
                  parseNumber(text(item), "max-provisional-sessions", 1, 10'000'000));
            else if (itemName == "max-sessions")
              maxSessions_ =
                  static_cast<std::size_t>(parseNumber(text(item), "max-sessions", 1, 10'000'000));
            else if (itemName == "max-new-sessions-per-minute")
              maxNewSessionsPerMinute_ = static_cast<std::size_t>(
                  parseNumber(text(item), "max-new-sessions-per-minute", 1, 10'000'000));
            else
              throw Exception("unknown element <" + itemName + "> in <session-management>");
          });
        }
      } else if (name == "max-request-size") {
        guarded([&] { maxRequestSize_ = parseSize(text(node), "max-request-size"); });
      } else if (name == "log-level") {
        guarded([&] { logLevel_ = parseLogLevel(text(node)); });
      } else if (name == "log-file") {
        logFile_ = text(node);
      } else if (name == "trusted-proxies") {
        // A list replaces the earlier one instead of adding to it: a trusted-proxies element in
        // the local file must repeat the entries it wants to keep, and an empty one removes them
        // all. The same holds for allowed-origins.
        trustedProxies_.clear();
        for (const auto& proxy : node.children("proxy")) {
          guarded([&] { checkAddressEntry(text(proxy)); });
          trustedProxies_.push_back(text(proxy));
        }
      } else if (name == "allowed-origins") {
        allowedOrigins_.clear();
        // Origins are stored without a trailing slash because isAllowedOrigin strips it from its
        // argument before comparing.
        for (const auto& origin : node.children("origin"))
          allowedOrigins_.push_back(withoutTrailingSlash(text(origin)));
      } else if (name == "properties") {
        for (const auto& property : node.children()) {
          if (property.type() != pugi::node_element)
            continue;
          if (std::string(property.name()) != "property" || !property.attribute("name"))
            throw fail("<properties> holds only <property name=\"...\"> elements");
          // Unlike the lists, properties merge by name: a later value replaces the one of the same
          // name and the others stay.
          properties_[property.attribute("name").as_string()] = text(property);
        }
      } else {
        throw fail("unknown element <" + name + "> in <application-settings>");
      }
    }
  }
}

void Configuration::finishFolders()
{
  namespace fs = std::filesystem;
  if (docRoot_.empty())
    throw Exception("no document root: give --docroot");
  // With an error code, is_directory returns false for a path that is missing or cannot be
  // examined, so both cases end in the messages below instead of a filesystem exception.
  std::error_code ec;
  if (!fs::is_directory(docRoot_, ec))
    throw Exception("document root " + docRoot_ + " is not a folder");
  if (!fs::is_directory(appRoot_, ec))
    throw Exception("application root " + appRoot_ + " is not a folder");
  appRoot_ = withTrailingSlash(appRoot_);
  docRoot_ = withoutTrailingSlash(docRoot_);
  // Resolving symbolic links and ".." first makes the comparison work on real locations, not on
  // the spelling of the options.
  const fs::path doc = fs::weakly_canonical(docRoot_);
  const fs::path app = fs::weakly_canonical(appRoot_);
  // The closing slash on both sides makes the prefix test respect folder names: /srv/www/ is no
  // prefix of /srv/www2/.
  const auto docText = withTrailingSlash(doc.string());
  const auto appText = withTrailingSlash(app.string());
  // The static files must not include the application's own, such as its configuration file.
  // Document root /srv with application root /srv/app is refused, as are equal folders;
  // /srv/app/docroot inside /srv/app passes.
  if (appText.rfind(docText, 0) == 0)
    throw Exception(
        "refusing to serve: the document root " + docRoot_ +
        (docText == appText ? " is the application root" : " contains the application root ") +
        (docText == appText ? "" : appRoot_));
}

bool Configuration::isTrustedProxy(const std::string& address) const
{
  if (trustedProxies_.empty())
    return false;
  boost::system::error_code ec;
  auto peer = boost::asio::ip::make_address(address, ec);
  if (ec)
    return false;
  // A socket that serves both families reports an IPv4 client as ::ffff:10.1.2.3. Unwrapped, it
  // can match entries written as IPv4.
  if (peer.is_v6() && peer.to_v6().is_v4_mapped())
    peer = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6());
  for (const auto& entry : trustedProxies_)
    if (addressInNetwork(peer, entry))
      return true;
  return false;
}

// Apart from trailing slashes the comparison is exact, so scheme, case and port must agree with
// the entry. An empty list allows no origin.
bool Configuration::isAllowedOrigin(const std::string& origin) const
{
  const std::string wanted = withoutTrailingSlash(origin);
  for (const auto& allowed : allowedOrigins_)
    if (allowed == "*" || allowed == wanted)
      return true;
  return false;
}

// When the property is missing, value is left untouched, so a default the caller put there
// survives.
bool Configuration::readProperty(const std::string& name, std::string& value) const
{
  const auto it = properties_.find(name);
  if (it == properties_.end())
    return false;
  value = it->second;
  return true;
}

} // namespace Wt::detail
