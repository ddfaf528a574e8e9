#include "ChatSite.h"

#include "ChatWidget.h"

#include <Wt/WApplication.h>
#include <Wt/WEnvironment.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string configuration(const std::string& database)
{
  return "<server><application-settings location=\"*\"><session-management>"
         "<max-sessions>100000</max-sessions>"
         "<max-new-sessions-per-minute>1000000</max-new-sessions-per-minute>"
         "</session-management><log-level>error</log-level><properties>"
         // Senders take turns as fast as the room delivers: the rate limit is not measured.
         "<property name=\"chat-messages-per-second\">1000000</property>"
         "<property name=\"chat-message-burst\">1000</property>" +
         (database.empty() ? std::string()
                           : "<property name=\"chat-database\">" + database + "</property>") +
         "</properties></application-settings></server>\n";
}

} // namespace

ChatSite::ChatSite(const std::filesystem::path& sourceDir, const std::string& database, int threads)
{
  const auto config = std::filesystem::temp_directory_path() /
                      ("bench-chat-" + std::to_string(getpid()) + "-wt_config.xml");
  std::ofstream(config) << configuration(database);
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
  if (threads > 0) {
    args.push_back("--threads");
    args.push_back(std::to_string(threads));
  }
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  server_ = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
  chat_ = std::make_unique<SimpleChatServer>(*server_);
  server_->addEntryPoint(
      Wt::EntryPointType::WidgetSet,
      [this](const Wt::WEnvironment& env) { return std::make_unique<ChatWidget>(env, *chat_); },
      "/chat.js");
  server_->addEntryPoint(Wt::EntryPointType::Application, [](const Wt::WEnvironment& env) {
    return std::make_unique<Wt::WApplication>(env);
  });
  server_->start();
  std::filesystem::remove(config);
}

ChatSite::~ChatSite()
{
  server_->stop();
  chat_.reset();
}

unsigned short ChatSite::port() const
{
  return static_cast<unsigned short>(server_->httpPort());
}
