/*
 * Builds an unstarted Wt server from an argument list and a configuration file written for this
 * one process. The file exists only while the server's constructor runs.
 */
#include "ChatBenchServer.h"

#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

// `properties` is pasted in as it stands, so it must be well-formed `<property>` elements, or
// nothing.
std::string configuration(const std::string& properties)
{
  return "<server><application-settings location=\"*\"><session-management>"
         "<max-sessions>100000</max-sessions>"
         "<max-new-sessions-per-minute>1000000</max-new-sessions-per-minute>"
         "</session-management><log-level>error</log-level><properties>"
         "<property name=\"chat-messages-per-second\">1000000</property>"
         "<property name=\"chat-message-burst\">1000</property>" +
         properties + "</properties></application-settings></server>\n";
}

} // namespace

std::unique_ptr<Wt::WServer> makeChatBenchServer(const std::filesystem::path& sourceDir,
                                                 const std::string& properties, int threads)
{
  // The process id keeps benchmarks that run side by side apart: process 4321 writes
  // bench-chat-4321-wt_config.xml.
  const auto config = std::filesystem::temp_directory_path() /
                      ("bench-chat-" + std::to_string(getpid()) + "-wt_config.xml");
  // The unnamed stream is closed at the end of this statement, so the text is written out before
  // the constructor gets the path.
  std::ofstream(config) << configuration(properties);
  std::vector<std::string> args = {"bench_chat",
                                   "--docroot",
                                   (sourceDir / "docroot").string(),
                                   "--approot",
                                   (sourceDir / "approot").string(),
                                   "-c",
                                   config.string(),
                                   "--http-address",
                                   "127.0.0.1",
                                   "--http-port",
                                   "0"};
  // Without the option the server picks its own number of threads.
  if (threads > 0) {
    args.push_back("--threads");
    args.push_back(std::to_string(threads));
  }
  // These pointers lead into the strings of `args`, which must not change from here until the
  // constructor has returned.
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  auto server = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
  std::filesystem::remove(config);
  return server;
}
