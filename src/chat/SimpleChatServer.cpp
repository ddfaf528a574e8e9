#include "SimpleChatServer.h"

#include <Wt/WApplication.h>
#include <Wt/WServer.h>

#include <memory>
#include <stdexcept>

SimpleChatServer::SimpleChatServer(Wt::WServer& server)
    : SimpleChatServer(server, ChatLimits::fromConfiguration(server))
{
}

SimpleChatServer::SimpleChatServer(Wt::WServer& server, const ChatLimits& limits)
    : webServer_(server), limits_(limits)
{
}

bool SimpleChatServer::connect(Client* client, const ChatEventCallback& handleEvent)
{
  const Wt::WApplication* app = Wt::WApplication::instance();
  if (!app)
    throw std::logic_error("SimpleChatServer::connect must be called inside a session: the "
                           "client's events are delivered to the session that connects it");

  std::lock_guard lock(mutex_);
  return clients_.try_emplace(client, ClientInfo{app->sessionId(), handleEvent}).second;
}

bool SimpleChatServer::disconnect(Client* client)
{
  std::lock_guard lock(mutex_);
  return clients_.erase(client) == 1;
}

bool SimpleChatServer::login(const Wt::WString& user)
{
  std::lock_guard lock(mutex_);
  if (!names_.insert(user).second)
    return false;
  broadcast(ChatEvent(ChatEvent::Login, user));
  return true;
}

void SimpleChatServer::logout(const Wt::WString& user)
{
  std::lock_guard lock(mutex_);
  if (names_.erase(user) == 1)
    broadcast(ChatEvent(ChatEvent::Logout, user));
}

bool SimpleChatServer::rename(const Wt::WString& user, const Wt::WString& newUser)
{
  if (user == newUser)
    return true;

  std::lock_guard lock(mutex_);
  if (!names_.contains(user) || names_.contains(newUser))
    return false;
  names_.erase(user);
  names_.insert(newUser);
  broadcast(ChatEvent(ChatEvent::Rename, user, newUser));
  return true;
}

Wt::WString SimpleChatServer::freeGuestName()
{
  std::lock_guard lock(mutex_);
  for (unsigned long n = 1;; ++n) {
    Wt::WString candidate = Wt::WString::fromUTF8("guest " + std::to_string(n));
    if (!names_.contains(candidate))
      return candidate;
  }
}

void SimpleChatServer::sendMessage(const Wt::WString& user, const Wt::WString& message)
{
  broadcast(ChatEvent(ChatEvent::Message, user, {}, message));
}

UserNameSet SimpleChatServer::userNames()
{
  std::lock_guard lock(mutex_);
  return names_;
}

std::size_t SimpleChatServer::userCount()
{
  std::lock_guard lock(mutex_);
  return names_.size();
}

bool SimpleChatServer::isLoggedIn(const Wt::WString& name)
{
  std::lock_guard lock(mutex_);
  return names_.contains(name);
}

void SimpleChatServer::broadcast(const ChatEvent& event)
{
  std::lock_guard lock(mutex_);
  const Wt::WApplication* app = Wt::WApplication::instance();
  // One copy of the event serves every task: it is never changed, so sharing it is as good as
  // a copy per session, and a broadcast to thousands of sessions does not copy it thousands of
  // times (nor free those copies on as many other threads).
  std::shared_ptr<const ChatEvent> shared;
  for (auto it = clients_.begin(); it != clients_.end();) {
    const ClientInfo& info = it->second;
    if (app && app->sessionId() == info.sessionId) {
      // The handler may connect or disconnect clients of its own session, itself included, so
      // it runs a copy of the callback and the walk finds the next entry afresh.
      Client* const client = it->first;
      const ChatEventCallback onEvent = info.onEvent;
      onEvent(event);
      it = clients_.upper_bound(client);
    } else {
      if (!shared)
        shared = std::make_shared<const ChatEvent>(event);
      // The task owns its callback and its share of the event, so it touches nothing of this
      // server when it runs later in the target session; a session that has ended simply
      // drops it.
      webServer_.post(info.sessionId, [onEvent = info.onEvent, shared] { onEvent(*shared); }, {});
      ++it;
    }
  }
}
