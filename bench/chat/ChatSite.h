#pragma once

#include "SimpleChatServer.h"

#include <Wt/WServer.h>

#include <filesystem>
#include <memory>
#include <string>

// The site's server reduced to the chat: one chat server, the "/chat.js" entry point and an
// application at the root (the push socket's path belongs to it), on 127.0.0.1 at a free port,
// with session caps raised for thousands of quickly made sessions and no limit on the rate of
// messages. Given a PostgreSQL connection string (without markup), its room is shared with
// every process that names the same database; given `threads`, it runs that many (else one
// per core). Serves from construction until destruction;
// throws what the server throws when it cannot start.
class ChatSite {
public:
  explicit ChatSite(const std::filesystem::path& sourceDir, const std::string& database = {},
                    int threads = 0);
  ~ChatSite();

  unsigned short port() const;

private:
  std::unique_ptr<Wt::WServer> server_;
  std::unique_ptr<SimpleChatServer> chat_;
};
