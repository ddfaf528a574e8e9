#include "SimpleChatServer.h"

#include <Wt/WApplication.h>
#include <Wt/WServer.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

std::string chatDatabase(const Wt::WServer& server)
{
  std::string connection;
  if (!server.readConfigurationProperty("chat-database", connection) || connection.empty())
    server.readConfigurationProperty("blog-database", connection);
  return connection;
}

ChatBus::Timing busTiming(const Wt::WServer& server)
{
  ChatBus::Timing timing;
  std::string expiry;
  if (server.readConfigurationProperty("chat-name-expiry", expiry)) {
    std::size_t used = 0;
    long seconds = 0;
    try {
      seconds = std::stol(expiry, &used);
    } catch (const std::exception&) {
    }
    if (used != expiry.size() || seconds < 3 || seconds > 3600)
      throw std::invalid_argument("chat-name-expiry must be a number of seconds from 3 to "
                                  "3600, not \"" +
                                  expiry + "\"");
    timing.expiry = std::chrono::seconds(seconds);
    timing.renewal = std::chrono::seconds(std::max(1L, seconds / 6));
  }
  return timing;
}

void logFailure(const ChatBus::Error& e)
{
  std::cerr << "chat: " << e.what() << std::endl;
}

} // namespace

// The thread that receives other processes' events is not one of the web server's: each task
// it posted into a session would take the shared queue's lock and wake a thread, thousands of
// times per event, one after another. Instead it hands the event to a few lanes, strands of
// the application threads, that post to their share of the clients side by side, each
// queueing its tasks in one go when its share is done.
//
// A session's own broadcast must be in every other session before the call returns, so that
// its later calls stay in order with it. To a large room it is posted side by side too: the
// calling thread and idle application threads each take the next unposted share until none is
// left, and the call returns once the shares taken by others are done. It never waits for a
// share nobody runs, so it cannot wait for itself when every application thread is calling.
class SimpleChatServer::FanOut {
public:
  static constexpr std::size_t kLanes = 8;
  using Shares = std::array<std::vector<SharedClient>, kLanes>;

  explicit FanOut(boost::asio::io_context& io)
      : io_(io), lanes_{make(io), make(io), make(io), make(io),
                        make(io), make(io), make(io), make(io)}
  {
  }

  template <class Job> void post(std::size_t lane, Job&& job)
  {
    boost::asio::post(lanes_[lane], std::forward<Job>(job));
  }

  void postTogether(Wt::WServer& server, Shares shares, std::shared_ptr<const ChatEvent> event)
  {
    auto batch = std::make_shared<Together>(server, std::move(shares), std::move(event));
    for (std::size_t helper = 1; helper < kLanes; ++helper)
      boost::asio::post(io_, [batch] { batch->postShares(); });
    batch->postShares();
    for (std::size_t done = batch->done.load(); done < kLanes; done = batch->done.load())
      batch->done.wait(done);
  }

private:
  struct Together {
    Together(Wt::WServer& server, Shares shares, std::shared_ptr<const ChatEvent> event)
        : server(server), shares(std::move(shares)), event(std::move(event))
    {
    }

    void postShares()
    {
      for (std::size_t share; (share = next.fetch_add(1)) < kLanes;) {
        for (const SharedClient& client : shares[share])
          SimpleChatServer::post(server, client, event);
        if (done.fetch_add(1) + 1 == kLanes)
          done.notify_all();
      }
    }

    Wt::WServer& server;
    const Shares shares;
    const std::shared_ptr<const ChatEvent> event;
    std::atomic<std::size_t> next = 0;
    std::atomic<std::size_t> done = 0;
  };

  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
  static Strand make(boost::asio::io_context& io) { return boost::asio::make_strand(io); }
  boost::asio::io_context& io_;
  std::array<Strand, kLanes> lanes_;
};

SimpleChatServer::SimpleChatServer(Wt::WServer& server)
    : SimpleChatServer(server, ChatLimits::fromConfiguration(server))
{
}

SimpleChatServer::~SimpleChatServer() = default;

SimpleChatServer::SimpleChatServer(Wt::WServer& server, const ChatLimits& limits)
    : webServer_(server), limits_(limits), fanOut_(std::make_unique<FanOut>(server.ioContext()))
{
  const std::string database = chatDatabase(server);
  if (database.empty())
    return;
  bus_ = std::make_unique<ChatBus>(
      database, [this](const ChatEvent& event) { receiveRemote(event); }, [this] { reloadNames(); },
      busTiming(server));
  reloadNames();
}

void SimpleChatServer::reloadNames()
{
  try {
    UserNameSet names = bus_->names();
    std::lock_guard lock(mutex_);
    names_ = std::move(names);
  } catch (const ChatBus::Error& e) {
    logFailure(e);
  }
}

bool SimpleChatServer::connect(Client* client, const ChatEventCallback& handleEvent)
{
  const Wt::WApplication* app = Wt::WApplication::instance();
  if (!app)
    throw std::logic_error("SimpleChatServer::connect must be called inside a session: the "
                           "client's events are delivered to the session that connects it");

  std::lock_guard lock(mutex_);
  if (clients_.contains(client))
    return false;
  clients_.emplace(client, std::make_shared<const ClientInfo>(ClientInfo{
                               app->sessionId(), handleEvent, nextLane_++ % FanOut::kLanes}));
  return true;
}

bool SimpleChatServer::disconnect(Client* client)
{
  std::lock_guard lock(mutex_);
  return clients_.erase(client) == 1;
}

SimpleChatServer::LoginResult SimpleChatServer::tryLogin(const Wt::WString& user)
{
  // The database's answer comes without the lock held, so that the other sessions' events do
  // not wait on the round trip.
  if (bus_) {
    try {
      if (!bus_->claim(user))
        return LoginResult::NameTaken;
    } catch (const ChatBus::Error& e) {
      logFailure(e);
      return LoginResult::Unreachable;
    }
  }
  std::lock_guard lock(mutex_);
  if (!names_.insert(user).second && !bus_)
    return LoginResult::NameTaken;
  broadcast(ChatEvent(ChatEvent::Login, user));
  return LoginResult::LoggedIn;
}

bool SimpleChatServer::login(const Wt::WString& user)
{
  return tryLogin(user) == LoginResult::LoggedIn;
}

void SimpleChatServer::logout(const Wt::WString& user)
{
  if (bus_) {
    try {
      if (!bus_->release(user))
        return;
    } catch (const ChatBus::Error& e) {
      // Still gone here; the room frees the name once this process stops renewing it.
      logFailure(e);
    }
  }
  std::lock_guard lock(mutex_);
  if (names_.erase(user) == 1)
    broadcast(ChatEvent(ChatEvent::Logout, user));
}

bool SimpleChatServer::rename(const Wt::WString& user, const Wt::WString& newUser)
{
  if (user == newUser)
    return true;

  if (bus_) {
    if (!isLoggedIn(user) || isLoggedIn(newUser))
      return false;
    try {
      if (!bus_->rename(user, newUser))
        return false;
    } catch (const ChatBus::Error& e) {
      logFailure(e);
      return false;
    }
  }
  std::lock_guard lock(mutex_);
  if (!bus_ && (!names_.contains(user) || names_.contains(newUser)))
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
  const ChatEvent event(ChatEvent::Message, user, {}, message);
  // The other processes first: their visitors wait for the database's round trip as well, so
  // they start while this process hands the event to its own.
  if (bus_) {
    try {
      bus_->publish(event);
    } catch (const ChatBus::Error& e) {
      logFailure(e);
    }
  }
  broadcast(event);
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

void SimpleChatServer::broadcast(const ChatEvent& event, Posting posting)
{
  std::lock_guard lock(mutex_);
  const Wt::WApplication* app = Wt::WApplication::instance();
  // One copy of the event serves every task: it is never changed, so sharing it is as good as
  // a copy per session, and a broadcast to thousands of sessions does not copy it thousands of
  // times (nor free those copies on as many other threads).
  std::shared_ptr<const ChatEvent> shared;
  FanOut::Shares lanes;
  std::size_t others = 0;
  for (auto it = clients_.begin(); it != clients_.end();) {
    const SharedClient info = it->second;
    if (app && app->sessionId() == info->sessionId) {
      // The handler may connect or disconnect clients of its own session, itself included, so
      // the walk finds the next entry afresh.
      Client* const client = it->first;
      info->onEvent(event);
      it = clients_.upper_bound(client);
      continue;
    }
    if (!shared)
      shared = std::make_shared<const ChatEvent>(event);
    std::vector<SharedClient>& lane = lanes[info->lane];
    if (lane.empty())
      lane.reserve(clients_.size() / FanOut::kLanes + 1);
    lane.push_back(info);
    ++others;
    ++it;
  }
  if (others == 0)
    return;

  if (posting == Posting::Now) {
    if (others >= kPostedTogether)
      return fanOut_->postTogether(webServer_, std::move(lanes), std::move(shared));
    for (const auto& lane : lanes)
      for (const SharedClient& client : lane)
        post(webServer_, client, shared);
    return;
  }
  for (std::size_t lane = 0; lane < FanOut::kLanes; ++lane)
    if (!lanes[lane].empty())
      fanOut_->post(lane, [&server = webServer_, shared, clients = std::move(lanes[lane])] {
        for (const SharedClient& client : clients)
          post(server, client, shared);
      });
}

void SimpleChatServer::post(Wt::WServer& server, const SharedClient& client,
                            const std::shared_ptr<const ChatEvent>& event)
{
  // The task owns its client and its share of the event, so it touches nothing of this server
  // when it runs later in the target session; a session that has ended simply drops it.
  server.post(client->sessionId, [client, event] { client->onEvent(*event); }, {});
}

void SimpleChatServer::receiveRemote(const ChatEvent& event)
{
  std::lock_guard lock(mutex_);
  switch (event.type()) {
  case ChatEvent::Login:
    names_.insert(event.user());
    break;
  case ChatEvent::Logout:
    names_.erase(event.user());
    break;
  case ChatEvent::Rename:
    names_.erase(event.user());
    names_.insert(event.newName());
    break;
  case ChatEvent::Message:
    break;
  }
  broadcast(event, Posting::ByLanes);
}
