/*
 * Sets up one chat server behind a widget-set script and a plain application at the root, and
 * serves both until destruction. Both entry points are added before the server starts, so the
 * first request already finds them.
 */
#include "ChatSite.h"

#include "ChatBenchServer.h"
#include "ChatWidget.h"

#include <Wt/WApplication.h>
#include <Wt/WEnvironment.h>

#include <string>

ChatSite::ChatSite(const std::filesystem::path& sourceDir, const std::string& database, int threads)
{
  server_ = makeChatBenchServer(
      sourceDir,
      database.empty() ? std::string()
                       : "<property name=\"chat-database\">" + database + "</property>",
      threads);
  chat_ = std::make_unique<SimpleChatServer>(*server_);
  server_->addEntryPoint(
      Wt::EntryPointType::WidgetSet,
      [this](const Wt::WEnvironment& env) { return std::make_unique<ChatWidget>(env, *chat_); },
      "/chat.js");
  server_->addEntryPoint(Wt::EntryPointType::Application, [](const Wt::WEnvironment& env) {
    return std::make_unique<Wt::WApplication>(env);
  });
  server_->start();
}

ChatSite::~ChatSite()
{
  // Stopping comes first because the "/chat.js" callback dereferences chat_ for every new session.
  server_->stop();
  chat_.reset();
}

unsigned short ChatSite::port() const
{
  return static_cast<unsigned short>(server_->httpPort());
}
