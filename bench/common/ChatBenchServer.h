#pragma once

#include <Wt/WServer.h>

#include <filesystem>
#include <memory>
#include <string>

/// A server for the chat benchmarks, not yet started: the site's docroot and approot under
/// `sourceDir`, on 127.0.0.1 at a free port, with `threads` threads (0: one per core). Its
/// configuration raises the session caps for thousands of quickly made sessions and lifts the
/// chat's rate limit (senders take turns as fast as the room delivers: the limit is not what is
/// measured); `properties` adds `<property>` elements of its own.
std::unique_ptr<Wt::WServer> makeChatBenchServer(const std::filesystem::path& sourceDir,
                                                 const std::string& properties = {},
                                                 int threads = 0);
