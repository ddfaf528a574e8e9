#include "ChatBus.h"

#include "ChatConnections.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/backend/PostgresListener.h>

#include <libpq-fe.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr const char* kChannel = "chat_room";
// Connections open at once: enough for the server's threads to claim names side by side.
constexpr std::size_t kConnections = 8;
// The event ids remembered as handed on; the rows themselves are kept for a minute.
constexpr std::size_t kRemembered = 65536;

// The tail of a statement whose CTE `changed` gives a row per change and `body` the encoded
// event of each: the events are stored, and each is notified with its id and, when it fits in
// a notification (PostgreSQL refuses 8000 bytes or more), its text.
std::string announcing(const std::string& changedCte, const std::string& body)
{
  return "WITH changed AS (" + changedCte + "), stored AS (INSERT INTO chat_event (body) SELECT " +
         body + " FROM changed RETURNING id, body) SELECT pg_notify('" + kChannel +
         "', CASE WHEN octet_length(body) < 7900 THEN id || ' ' || body ELSE '#' || id END) "
         "FROM stored";
}

// The encoded `Logout` of each deleted name, computed in SQL; `$prefix` holds "<type> <origin> ".
std::string logoutBody(const std::string& prefix)
{
  return prefix + " || octet_length(name) || ':' || name || '0:0:'";
}

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string randomOwner()
{
  std::random_device random;
  std::string owner;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", random());
    owner += part;
  }
  return owner;
}

Result run(pg_conn* conn, const std::string& sql, const std::vector<std::string>& parameters)
{
  std::vector<const char*> values;
  for (const std::string& p : parameters)
    values.push_back(p.c_str());
  Result result(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0));
  const auto status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    // A name taken between the check and the change is a refusal, not a failure.
    if (state && std::string(state) == "23505")
      return nullptr;
    throw ChatBus::Error(std::string("the chat's database refused a command: ") +
                         PQerrorMessage(conn));
  }
  return result;
}

int touched(const Result& result)
{
  if (!result)
    return 0;
  return PQresultStatus(result.get()) == PGRES_TUPLES_OK ? PQntuples(result.get())
                                                         : std::atoi(PQcmdTuples(result.get()));
}

// PostgreSQL text cannot hold U+0000, and libpq would cut a parameter there: such a name is
// never claimed, and such an event stays in its own process.
bool storable(const Wt::WString& text)
{
  return text.toUTF8().find('\0') == std::string::npos;
}

void appendField(std::string& out, const Wt::WString& field)
{
  const std::string text = field.toUTF8();
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// "<type> <origin> <n>:<user><n>:<new name><n>:<message>"; origin is empty for the sweeper.
std::string encode(const std::string& origin, const ChatEvent& event)
{
  std::string out = std::to_string(event.type()) + ' ' + origin + ' ';
  appendField(out, event.user());
  appendField(out, event.newName());
  appendField(out, event.message());
  return out;
}

bool readField(const std::string& in, std::size_t& at, Wt::WString& field)
{
  const std::size_t colon = in.find(':', at);
  if (colon == std::string::npos || colon == at || colon - at > 9)
    return false;
  std::size_t length = 0;
  for (std::size_t i = at; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9')
      return false;
    length = length * 10 + static_cast<std::size_t>(in[i] - '0');
  }
  if (length > in.size() - colon - 1)
    return false;
  field = Wt::WString::fromUTF8(in.substr(colon + 1, length));
  at = colon + 1 + length;
  return true;
}

struct Decoded {
  std::string origin;
  std::unique_ptr<ChatEvent> event;
};

Decoded decode(const std::string& in)
{
  Decoded decoded;
  const std::size_t first = in.find(' ');
  const std::size_t second = first == std::string::npos ? first : in.find(' ', first + 1);
  if (second == std::string::npos || first != 1 || in[0] < '0' || in[0] > '3')
    return decoded;
  decoded.origin = in.substr(first + 1, second - first - 1);
  std::size_t at = second + 1;
  Wt::WString user, newName, message;
  if (readField(in, at, user) && readField(in, at, newName) && readField(in, at, message) &&
      at == in.size())
    decoded.event = std::make_unique<ChatEvent>(static_cast<ChatEvent::Type>(in[0] - '0'), user,
                                                newName, message);
  return decoded;
}

} // namespace

ChatBus::ChatBus(const std::string& connectionString, RemoteEvent onRemote,
                 std::function<void()> onLost, Timing timing)
    : onRemote_(std::move(onRemote)), onLost_(std::move(onLost)), timing_(timing),
      owner_(randomOwner()),
      connections_(std::make_unique<ChatConnections>(connectionString, kConnections))
{
  // Two processes starting together may both try to create the tables; the loser's failure
  // is harmless, so each statement stands alone and is tried twice.
  for (const char* sql :
       {"CREATE TABLE IF NOT EXISTS chat_name (name text PRIMARY KEY, owner text NOT NULL, "
        "renewed timestamptz NOT NULL DEFAULT now())",
        "CREATE INDEX IF NOT EXISTS chat_name_owner ON chat_name (owner)",
        "CREATE TABLE IF NOT EXISTS chat_event (id bigserial PRIMARY KEY, body text NOT NULL, "
        "created timestamptz NOT NULL DEFAULT now())"}) {
    try {
      execute(sql);
    } catch (const Error&) {
      execute(sql);
    }
  }
  // The listening thread's first notification waits until `floor_` is set.
  std::lock_guard listening(listenMutex_);
  try {
    listener_ = std::make_unique<Wt::Dbo::backend::PostgresListener>(
        connectionString, std::vector<std::string>{kChannel},
        [this](const std::string&, const std::string& payload, bool lost) {
          deliver(payload, lost);
        });
  } catch (const Wt::Dbo::Exception& e) {
    throw Error(std::string("the chat cannot listen to its PostgreSQL database: ") + e.what());
  }
  // Listening now: what is stored from here on is notified to us; what was before is not ours.
  auto lease = connections_->borrow();
  Result last = run(lease.get(), "SELECT coalesce(max(id), 0) FROM chat_event", {});
  floor_ = std::atoll(PQgetvalue(last.get(), 0, 0));
  renewThread_ = std::thread([this] { renew(); });
}

ChatBus::~ChatBus()
{
  listener_.reset();
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  renewThread_.join();
  try {
    execute(
        announcing("DELETE FROM chat_name WHERE owner = $1 RETURNING name", logoutBody("$2::text")),
        {owner_, std::to_string(ChatEvent::Logout) + ' ' + owner_ + ' '});
  } catch (const Error& e) {
    std::cerr << "chat: " << e.what() << std::endl;
  }
}

int ChatBus::execute(const std::string& sql, std::initializer_list<std::string> parameters)
{
  auto lease = connections_->borrow();
  return touched(run(lease.get(), sql, parameters));
}

bool ChatBus::claim(const Wt::WString& user)
{
  if (!storable(user))
    return false;
  return execute(announcing("INSERT INTO chat_name (name, owner) VALUES ($1, $2) "
                            "ON CONFLICT (name) DO NOTHING RETURNING name",
                            "$3::text"),
                 {user.toUTF8(), owner_, encode(owner_, ChatEvent(ChatEvent::Login, user))}) == 1;
}

bool ChatBus::release(const Wt::WString& user)
{
  return execute(announcing("DELETE FROM chat_name WHERE name = $1 AND owner = $2 RETURNING name",
                            "$3::text"),
                 {user.toUTF8(), owner_, encode(owner_, ChatEvent(ChatEvent::Logout, user))}) == 1;
}

bool ChatBus::rename(const Wt::WString& user, const Wt::WString& newUser)
{
  if (!storable(newUser))
    return false;
  // A unique-key violation (the new name taken meanwhile) counts as no row changed.
  return execute(announcing("UPDATE chat_name SET name = $2, renewed = now() "
                            "WHERE name = $1 AND owner = $3 RETURNING name",
                            "$4::text"),
                 {user.toUTF8(), newUser.toUTF8(), owner_,
                  encode(owner_, ChatEvent(ChatEvent::Rename, user, newUser))}) == 1;
}

void ChatBus::publish(const ChatEvent& event)
{
  if (!storable(event.user()) || !storable(event.message()))
    throw Error("a chat message with a U+0000 character stays in its own process");
  execute(announcing("SELECT 1", "$1::text"), {encode(owner_, event)});
}

std::set<Wt::WString> ChatBus::names()
{
  auto lease = connections_->borrow();
  Result result = run(lease.get(), "SELECT name FROM chat_name", {});
  std::set<Wt::WString> names;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    names.insert(Wt::WString::fromUTF8(PQgetvalue(result.get(), row, 0)));
  return names;
}

void ChatBus::deliver(const std::string& payload, bool lost)
{
  std::lock_guard listening(listenMutex_);
  try {
    if (lost) {
      catchUp();
      onLost_();
      return;
    }
    const bool large = !payload.empty() && payload[0] == '#';
    const std::size_t space = large ? payload.size() : payload.find(' ');
    if (space == std::string::npos)
      return;
    const std::int64_t id = std::atoll(payload.c_str() + (large ? 1 : 0));
    if (seen_.contains(id))
      return;
    if (!large) {
      handOn(id, payload.substr(space + 1));
      return;
    }
    auto lease = connections_->borrow();
    Result row =
        run(lease.get(), "SELECT body FROM chat_event WHERE id = $1::bigint", {std::to_string(id)});
    if (row && PQntuples(row.get()) == 1)
      handOn(id, PQgetvalue(row.get(), 0, 0));
  } catch (const std::exception& e) {
    std::cerr << "chat: an event from another process was dropped: " << e.what() << std::endl;
  }
}

void ChatBus::catchUp()
{
  // Read in pages, so that a long outage at a busy time is not one huge result.
  for (;;) {
    std::vector<std::pair<std::int64_t, std::string>> missed;
    {
      auto lease = connections_->borrow();
      Result rows = run(lease.get(),
                        "SELECT id, body FROM chat_event WHERE id > $1::bigint ORDER BY id "
                        "LIMIT 1000",
                        {std::to_string(floor_)});
      for (int row = 0; row < PQntuples(rows.get()); ++row)
        missed.emplace_back(std::atoll(PQgetvalue(rows.get(), row, 0)),
                            PQgetvalue(rows.get(), row, 1));
    }
    for (const auto& [id, body] : missed)
      if (!seen_.contains(id))
        handOn(id, body);
    if (missed.size() < 1000)
      return;
    floor_ = std::max(floor_, missed.back().first);
  }
}

void ChatBus::handOn(std::int64_t id, const std::string& body)
{
  if (id > floor_) {
    seen_.insert(id);
    while (seen_.size() > kRemembered) {
      floor_ = *seen_.begin();
      seen_.erase(seen_.begin());
    }
  }
  Decoded decoded = decode(body);
  if (decoded.event && decoded.origin != owner_)
    onRemote_(*decoded.event);
}

void ChatBus::renew()
{
  std::unique_lock stopLock(stopMutex_);
  while (!stopped_.wait_for(stopLock, timing_.renewal, [this] { return stopping_; })) {
    try {
      execute("UPDATE chat_name SET renewed = now() WHERE owner = $1", {owner_});
      // Names a dead process left behind: whoever sweeps first announces them gone, to every
      // process this one included (the empty origin).
      execute(announcing("DELETE FROM chat_name WHERE renewed < now() - make_interval(secs => "
                         "$1::double precision) RETURNING name",
                         logoutBody("$2::text")),
              {std::to_string(timing_.expiry.count()), std::to_string(ChatEvent::Logout) + "  "});
      execute("DELETE FROM chat_event WHERE created < now() - interval '1 minute'");
    } catch (const Error& e) {
      std::cerr << "chat: " << e.what() << std::endl;
    }
  }
}
