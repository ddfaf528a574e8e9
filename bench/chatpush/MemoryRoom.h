#pragma once

#include "MemorySocket.h"
#include "SimpleChatServer.h"

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WServer.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Wt::detail {
class ApplicationHost;
}

/// The embeddable chat ("/chat.js" and its chat server) on a real server whose visitors are
/// reached in memory: their requests go straight to the server's session host, as the HTTP
/// layer hands them over, and their push sockets are `MemorySocket`s. Everything a session
/// does for a chat message runs as in the site (the host's strands on the application
/// threads, the widgets, the updates), without the network in between.
///
/// Only one may exist at a time (the process has one `Wt::WServer`). Not thread safe: use it
/// from one thread.
class MemoryRoom {
public:
  /// One visitor: a session of "/chat.js" whose box is open (and so logged in under a guest
  /// name), with its push socket bound.
  struct Visitor {
    std::string session;
    std::string input;  // the element id of the message input
    std::shared_ptr<MemorySocket> socket;
  };

  /// Starts the server with `threads` application threads (its listener on a free loopback
  /// port, unused). Throws what the server throws when it cannot start.
  MemoryRoom(const std::filesystem::path& sourceDir, int threads);
  ~MemoryRoom();

  MemoryRoom(const MemoryRoom&) = delete;
  MemoryRoom& operator=(const MemoryRoom&) = delete;

  /// A new visitor, as a browser's first visit makes one: the script, the click on the box's
  /// bar, the push socket. Returns once the socket is bound. Throws `std::runtime_error` when
  /// the server answers otherwise than a browser expects.
  const Visitor& join();

  /// `visitor` types `text` and presses Enter; returns once its event is answered (the other
  /// sessions' pushes may still be on their way: see `pushes()`).
  void say(const Visitor& visitor, const std::string& text);

  /// The visitor who joined first; the room must have one.
  const Visitor& firstVisitor() const { return *visitors_.front(); }

  /// What has reached the visitors' sockets.
  PushCount& pushes() { return pushes_; }

private:
  std::unique_ptr<Wt::WServer> server_;
  std::unique_ptr<SimpleChatServer> chat_;
  Wt::detail::ApplicationHost* host_ = nullptr;
  std::string hostHeader_;
  PushCount pushes_;
  std::vector<std::unique_ptr<Visitor>> visitors_;

  Wt::Http::Request request(const std::string& method, const std::string& path) const;
  Wt::Http::Response exchange(Wt::Http::Request&& request);
  std::string event(const Visitor& visitor, const std::string& json);
};
