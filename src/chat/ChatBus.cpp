#include "ChatBus.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/backend/PostgresListener.h>

#include <libpq-fe.h>

#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr const char* kChannel = "chat_room";
// PostgreSQL refuses a notification payload of 8000 bytes or more.
constexpr std::size_t kLargestNotification = 7900;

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

void ignoreNotice(void*, const char*) {}

pg_conn* connectTo(const std::string& connectionString)
{
  pg_conn* conn = PQconnectdb(connectionString.c_str());
  // "relation already exists, skipping" and the like are not worth a line in the log.
  PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message names the host and the reason, never the password.
    const std::string reason = PQerrorMessage(conn);
    PQfinish(conn);
    throw ChatBus::Error("the chat cannot reach its PostgreSQL database: " + reason);
  }
  return conn;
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
      owner_(randomOwner())
{
  command_ = connectTo(connectionString);
  try {
    // Two processes starting together may both try to create the tables; the loser's
    // failure is harmless, so each statement stands alone and is tried twice.
    for (const char* sql :
         {"CREATE TABLE IF NOT EXISTS chat_name (name text PRIMARY KEY, owner text NOT NULL, "
          "renewed timestamptz NOT NULL DEFAULT now())",
          "CREATE INDEX IF NOT EXISTS chat_name_owner ON chat_name (owner)",
          "CREATE TABLE IF NOT EXISTS chat_event (id bigserial PRIMARY KEY, body text NOT NULL, "
          "created timestamptz NOT NULL DEFAULT now())"}) {
      try {
        run(command_, sql, {});
      } catch (const Error&) {
        run(command_, sql, {});
      }
    }
    listener_ = std::make_unique<Wt::Dbo::backend::PostgresListener>(
        connectionString, std::vector<std::string>{kChannel},
        [this](const std::string&, const std::string& payload, bool lost) {
          deliver(payload, lost);
        });
  } catch (const Wt::Dbo::Exception& e) {
    PQfinish(command_);
    throw Error(std::string("the chat cannot listen to its PostgreSQL database: ") + e.what());
  } catch (...) {
    PQfinish(command_);
    throw;
  }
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
  {
    std::lock_guard lock(commandMutex_);
    try {
      Result gone =
          run(command_, "DELETE FROM chat_name WHERE owner = $1 RETURNING name", {owner_});
      for (int row = 0; gone && row < PQntuples(gone.get()); ++row)
        notify(encode(owner_, ChatEvent(ChatEvent::Logout,
                                        Wt::WString::fromUTF8(PQgetvalue(gone.get(), row, 0)))));
    } catch (const Error& e) {
      std::cerr << "chat: " << e.what() << std::endl;
    }
  }
  PQfinish(command_);
}

int ChatBus::execute(const std::string& sql, std::initializer_list<std::string> parameters)
{
  if (PQstatus(command_) != CONNECTION_OK)
    PQreset(command_);
  Result result = run(command_, sql, parameters);
  if (!result)
    return 0;
  return PQresultStatus(result.get()) == PGRES_TUPLES_OK ? PQntuples(result.get())
                                                         : std::atoi(PQcmdTuples(result.get()));
}

void ChatBus::notify(const std::string& text)
{
  if (text.size() < kLargestNotification) {
    run(command_, "SELECT pg_notify($1, $2)", {kChannel, text});
  } else {
    run(command_,
        "WITH stored AS (INSERT INTO chat_event (body) VALUES ($2) RETURNING id) "
        "SELECT pg_notify($1, '#' || id) FROM stored",
        {kChannel, text});
  }
}

bool ChatBus::announceIf(bool changed, const ChatEvent& event)
{
  if (changed) {
    notify(encode(owner_, event));
    execute("COMMIT");
  } else {
    execute("ROLLBACK");
  }
  return changed;
}

bool ChatBus::claim(const Wt::WString& user)
{
  if (!storable(user))
    return false;
  std::lock_guard lock(commandMutex_);
  execute("BEGIN");
  try {
    return announceIf(execute("INSERT INTO chat_name (name, owner) VALUES ($1, $2) "
                              "ON CONFLICT (name) DO NOTHING",
                              {user.toUTF8(), owner_}) == 1,
                      ChatEvent(ChatEvent::Login, user));
  } catch (...) {
    execute("ROLLBACK");
    throw;
  }
}

bool ChatBus::release(const Wt::WString& user)
{
  std::lock_guard lock(commandMutex_);
  execute("BEGIN");
  try {
    return announceIf(execute("DELETE FROM chat_name WHERE name = $1 AND owner = $2",
                              {user.toUTF8(), owner_}) == 1,
                      ChatEvent(ChatEvent::Logout, user));
  } catch (...) {
    execute("ROLLBACK");
    throw;
  }
}

bool ChatBus::rename(const Wt::WString& user, const Wt::WString& newUser)
{
  if (!storable(newUser))
    return false;
  std::lock_guard lock(commandMutex_);
  execute("BEGIN");
  try {
    // A unique-key violation (the new name taken meanwhile) counts as no row changed.
    return announceIf(execute("UPDATE chat_name SET name = $2, renewed = now() "
                              "WHERE name = $1 AND owner = $3",
                              {user.toUTF8(), newUser.toUTF8(), owner_}) == 1,
                      ChatEvent(ChatEvent::Rename, user, newUser));
  } catch (...) {
    execute("ROLLBACK");
    throw;
  }
}

void ChatBus::publish(const ChatEvent& event)
{
  if (!storable(event.user()) || !storable(event.message()))
    throw Error("a chat message with a U+0000 character stays in its own process");
  std::lock_guard lock(commandMutex_);
  if (PQstatus(command_) != CONNECTION_OK)
    PQreset(command_);
  notify(encode(owner_, event));
}

std::set<Wt::WString> ChatBus::names()
{
  std::lock_guard lock(commandMutex_);
  if (PQstatus(command_) != CONNECTION_OK)
    PQreset(command_);
  Result result = run(command_, "SELECT name FROM chat_name", {});
  std::set<Wt::WString> names;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    names.insert(Wt::WString::fromUTF8(PQgetvalue(result.get(), row, 0)));
  return names;
}

void ChatBus::deliver(const std::string& payload, bool lost)
{
  try {
    if (lost) {
      onLost_();
      return;
    }
    std::string text = payload;
    if (!payload.empty() && payload[0] == '#') {
      std::lock_guard lock(commandMutex_);
      if (PQstatus(command_) != CONNECTION_OK)
        PQreset(command_);
      Result row =
          run(command_, "SELECT body FROM chat_event WHERE id = $1::bigint", {payload.substr(1)});
      if (!row || PQntuples(row.get()) != 1)
        return;
      text = PQgetvalue(row.get(), 0, 0);
    }
    Decoded decoded = decode(text);
    if (decoded.event && decoded.origin != owner_)
      onRemote_(*decoded.event);
  } catch (const std::exception& e) {
    std::cerr << "chat: an event from another process was dropped: " << e.what() << std::endl;
  }
}

void ChatBus::renew()
{
  std::unique_lock stopLock(stopMutex_);
  while (!stopped_.wait_for(stopLock, timing_.renewal, [this] { return stopping_; })) {
    std::lock_guard lock(commandMutex_);
    try {
      execute("UPDATE chat_name SET renewed = now() WHERE owner = $1", {owner_});
      // Names a dead process left behind: whoever sweeps first announces them gone, to every
      // process this one included (the empty origin).
      execute("BEGIN");
      Result gone = run(command_,
                        "DELETE FROM chat_name WHERE renewed < now() - make_interval(secs => "
                        "$1::double precision) RETURNING name",
                        {std::to_string(timing_.expiry.count())});
      for (int row = 0; gone && row < PQntuples(gone.get()); ++row)
        notify(encode({}, ChatEvent(ChatEvent::Logout,
                                    Wt::WString::fromUTF8(PQgetvalue(gone.get(), row, 0)))));
      execute("DELETE FROM chat_event WHERE created < now() - interval '1 minute'");
      execute("COMMIT");
    } catch (const Error& e) {
      std::cerr << "chat: " << e.what() << std::endl;
      if (PQtransactionStatus(command_) != PQTRANS_IDLE)
        PQclear(PQexec(command_, "ROLLBACK"));
    }
  }
}
