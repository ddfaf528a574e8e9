/*
 * Maps four classes to tables and provides a session type that registers them all. A class names
 * its columns and relations in persist, which the mapping layer runs with different actions to
 * create, read and write rows. The two sides of a relation find each other by the join name, so
 * these names must stay equal in both classes. TestSession can sit on a file, a given connection
 * or a pool.
 */
#ifndef WT_DBO_TESTS_TEST_MODEL_H
#define WT_DBO_TESTS_TEST_MODEL_H

// A small mapped model for the tests of the mapping layer: writers, articles with threaded
// remarks, and labels joined to articles many-to-many.

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/backend/Sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace dbo = Wt::Dbo;

class Article;
class Remark;
class Label;

class Writer {
public:
  // An enum is stored as its number, so changing these values would change the meaning of stored
  // rows.
  enum class Level { Junior = 0, Senior = 1 };

  std::string name;
  Level level = Level::Junior;
  bool active = true;
  double rating = 0;
  dbo::collection<dbo::ptr<Article>> articles;

  template <class Action> void persist(Action& a)
  {
    dbo::field(a, name, "name");
    dbo::field(a, level, "level");
    dbo::field(a, active, "active");
    dbo::field(a, rating, "rating");
    // Adds no column here; "writer" is the name under which Article::persist refers back.
    dbo::hasMany(a, articles, dbo::ManyToOne, "writer");
  }
};

class Article : public dbo::Dbo<Article> {
public:
  std::string title;
  int rank = 0;
  long long views = 0;
  dbo::ptr<Writer> writer;
  dbo::collection<dbo::ptr<Remark>> remarks;
  dbo::collection<dbo::ptr<Label>> labels;

  template <class Action> void persist(Action& a)
  {
    dbo::field(a, title, "title");
    dbo::field(a, rank, "rank");
    dbo::field(a, views, "views");
    // Has no cascade, unlike the links in Remark: the foreign key guards the writer's row and does
    // not delete articles with it.
    dbo::belongsTo(a, writer, "writer");
    dbo::hasMany(a, remarks, dbo::ManyToOne, "article");
    // The name of the join table, which Label::persist has to repeat exactly.
    dbo::hasMany(a, labels, dbo::ManyToMany, "article_label");
  }
};

class Remark {
public:
  std::string text;
  int position = 0;
  dbo::ptr<Article> article;
  // Null for a remark that starts a thread.
  dbo::ptr<Remark> parent;
  dbo::collection<dbo::ptr<Remark>> replies;

  template <class Action> void persist(Action& a)
  {
    dbo::field(a, text, "text");
    dbo::field(a, position, "position");
    dbo::belongsTo(a, article, "article", dbo::OnDeleteCascade);
    // Deleting a remark deletes its replies, and theirs in turn.
    dbo::belongsTo(a, parent, "parent", dbo::OnDeleteCascade);
    dbo::hasMany(a, replies, dbo::ManyToOne, "parent");
  }
};

class Label {
public:
  std::string name;
  dbo::collection<dbo::ptr<Article>> articles;

  template <class Action> void persist(Action& a)
  {
    dbo::field(a, name, "name");
    dbo::hasMany(a, articles, dbo::ManyToMany, "article_label");
  }
};

// A session on a database file with the test model mapped.
class TestSession : public dbo::Session {
public:
  explicit TestSession(const std::filesystem::path& file)
  {
    setConnection(std::make_unique<dbo::backend::Sqlite3>(file.string()));
    mapAll();
  }

  explicit TestSession(std::unique_ptr<dbo::SqlConnection> connection)
  {
    setConnection(std::move(connection));
    mapAll();
  }

  // The pool is only referenced, so it has to outlive the session.
  explicit TestSession(dbo::SqlConnectionPool& pool)
  {
    setConnectionPool(pool);
    mapAll();
  }

private:
  // Registers the table names that the tests also use in their raw SQL. Runs in every constructor,
  // before the session is used.
  void mapAll()
  {
    mapClass<Remark>("remark");
    mapClass<Article>("article");
    mapClass<Label>("label");
    mapClass<Writer>("writer");
  }
};

#endif
