#include "BlogSchema.h"

#include "Comment.h"
#include "Post.h"
#include "Tag.h"
#include "Token.h"
#include "User.h"

#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/Dbo/backend/Postgres.h>

#include <string_view>

namespace {

struct Index {
  const char* name;
  const char* table;
  const char* columns;
  bool unique;
  // Rows that the index holds (SQL); a unique index leaves out accounts without the value.
  const char* rows;
  // For a unique index: the values held more than once, as one text each, oldest account
  // first; and the report's words before and after the list of them.
  const char* duplicatesSql;
  const char* reportStart;
  const char* reportEnd;
};

// Names, columns and conditions are fixed here; nothing from outside reaches this SQL.
constexpr Index kIndexes[] = {
    // Both columns: looking for a post's root comment (`parent_id is null`) by the post alone,
    // SQLite took the parent's index instead, which holds the roots of all posts.
    {"comment_post_parent", "comment", "\"post_id\", \"parent_id\"", false, nullptr, nullptr,
     nullptr, nullptr},
    {"comment_parent", "comment", "\"parent_id\"", false, nullptr, nullptr, nullptr, nullptr},
    {"post_state_date", "post", "\"state\", \"date\"", false, nullptr, nullptr, nullptr, nullptr},
    // Remember-me logins look tokens up by their hash; rotations and logins count an account's
    // tokens and drop its expired ones.
    {"token_value", "token", "\"value\"", false, nullptr, nullptr, nullptr, nullptr},
    {"token_user_expires", "token", "\"user_id\", \"expires\"", false, nullptr, nullptr, nullptr,
     nullptr},
    {"user_name", "user", "\"name\"", true, "\"name\" <> ''",
     "select name from \"user\" where name <> '' group by name having count(1) > 1 "
     "order by min(id)",
     "The blog has more than one account named ",
     ": logging in as one of them reaches the oldest of its accounts; rename the others, and "
     "the next start makes login names unique."},
    {"user_oauth_identity", "user", "\"oauth_provider\", \"oauth_id\"", true,
     "\"oauth_provider\" <> ''",
     "select oauth_provider || ' ' || oauth_id from \"user\" where oauth_provider <> '' "
     "group by oauth_provider, oauth_id having count(1) > 1 order by min(id)",
     "The blog has more than one account with the OAuth identity ",
     ": logging in with one of them reaches the oldest of its accounts; clear it in the "
     "others, and the next start makes OAuth identities unique."},
};

// On PostgreSQL, every committed change to the posts notifies the channel of
// `BlogSchema::kPostChannel`, whichever process or tool made it.
constexpr const char* kPostNotificationSql[] = {
    "create or replace function \"blog_post_changed\"() returns trigger language plpgsql as "
    "$$ begin perform pg_notify('blog_posts', ''); return null; end $$",
    "create or replace trigger \"post_changed\" after insert or update or delete on \"post\" "
    "for each statement execute function \"blog_post_changed\"()",
};

bool isPostgres(Wt::Dbo::Session& session)
{
  return dynamic_cast<Wt::Dbo::backend::Postgres*>(&session.connection()) != nullptr;
}

void addPostNotification(Wt::Dbo::Session& session)
{
  if (!isPostgres(session))
    return;
  for (const char* sql : kPostNotificationSql)
    session.connection().executeSql(sql);
}

bool hasColumn(Wt::Dbo::Session& session, const char* table, const char* column)
{
  const char* sql = isPostgres(session)
                        ? "select count(1) from information_schema.columns where table_schema = "
                          "current_schema() and table_name = ? and column_name = ?"
                        : "select count(1) from pragma_table_info(?) where name = ?";
  return session.query<long long>(sql)
             .bind(std::string(table))
             .bind(std::string(column))
             .resultValue() != 0;
}

// A database from before replaced remember-me tokens kept a grace lacks the column that holds
// the expiry such a token had (which the tokens replacing it get).
void addTokenOriginalExpiry(Wt::Dbo::Session& session)
{
  if (hasColumn(session, "token", "original_expires"))
    return;
  session.connection().executeSql(
      "alter table \"token\" add column \"original_expires\" " +
      session.connection().dateTimeType(Wt::Dbo::SqlDateTimeType::DateTime));
}

std::string creationSql(const Index& index)
{
  std::string sql = std::string("create ") + (index.unique ? "unique " : "") +
                    "index if not exists \"" + index.name + "\" on \"" + index.table + "\" (" +
                    index.columns + ")";
  if (index.rows)
    sql += std::string(" where ") + index.rows;
  return sql;
}

// A value from the database, quoted, on one line of the log whatever it holds.
std::string quoted(std::string_view text)
{
  std::string result = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      result += '?';
    else if (c == '"' || c == '\\')
      result.append(1, '\\').append(1, c);
    else
      result += c;
  }
  return result + '"';
}

std::vector<std::string> sharedValues(Wt::Dbo::Session& session, const Index& index)
{
  return session.query<std::string>(index.duplicatesSql).rows();
}

} // namespace

namespace BlogSchema {

bool exists(Wt::Dbo::Session& session)
{
  Wt::Dbo::Transaction transaction(session);
  const bool found = !session.connection()
                          .findSchemaObject({session.tableName<Comment>(),
                                             session.tableName<Post>(), session.tableName<Tag>(),
                                             session.tableName<Token>(), session.tableName<User>()})
                          .kind.empty();
  transaction.commit();
  return found;
}

void create(Wt::Dbo::Session& session)
{
  Wt::Dbo::Transaction transaction(session);
  session.createTables();
  for (const Index& index : kIndexes)
    session.connection().executeSql(creationSql(index));
  addPostNotification(session);
  transaction.commit();
}

std::vector<std::string> update(Wt::Dbo::Session& session)
{
  std::vector<std::string> problems;
  Wt::Dbo::Transaction transaction(session);
  // Processes that start together on one database would race to add the same index.
  session.connection().lockForSchemaChange();
  addTokenOriginalExpiry(session);
  for (const Index& index : kIndexes) {
    if (index.unique) {
      const std::vector<std::string> shared = sharedValues(session, index);
      if (!shared.empty()) {
        std::string line = index.reportStart;
        for (std::size_t i = 0; i < shared.size(); ++i)
          line += (i ? ", " : "") + quoted(shared[i]);
        problems.push_back(line + index.reportEnd);
        continue;
      }
    }
    session.connection().executeSql(creationSql(index));
  }
  addPostNotification(session);
  transaction.commit();
  return problems;
}

} // namespace BlogSchema
