#ifndef WT_DBO_QUERY_H
#define WT_DBO_QUERY_H

#include <Wt/Dbo/SqlTraits.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Wt {
namespace Dbo {

class Session;
class SqlStatement;
template <class C> class collection;

/// A query under construction, made by `Session::find<C>()`, `Session::query<Result>(sql)` or
/// `collection::find()`. `Result` is `ptr<C>` for objects, or a value type (e.g. `int`,
/// `long long` for counts).
///
/// Conditions given to `where()` are joined with "and"; the values of the `?` placeholders are
/// given with `bind()` in the order the placeholders appear in the final SQL (those of the
/// base SQL first, then those of each condition). Values are always bound, never put into the
/// SQL text. Running a query flushes the session first and needs an active transaction.
///
/// The base SQL (of `Session::query()`, or the text given to `Session::find()`) may have its
/// own where clause, order and limit: conditions of `where()` are added to its where clause,
/// before its order; `orderBy()` and `limit()` are for a base without them.
template <class Result> class Query {
public:
  Query(const Query&) = default;
  Query(Query&&) noexcept = default;
  Query& operator=(const Query&) = default;
  Query& operator=(Query&&) noexcept = default;

  /// Adds a condition (SQL with `?` placeholders).
  Query& where(const std::string& condition);

  /// Binds the value of the next placeholder.
  template <typename V> Query& bind(const V& value);

  /// Sets the order (SQL, e.g. "date desc").
  Query& orderBy(const std::string& order);

  /// At most `count` rows; -1 for no limit.
  Query& limit(int count);

  /// Skips the first `count` rows; -1 for none.
  Query& offset(int count);

  /// All rows, as a collection (a live view: iterating runs the query).
  collection<Result> resultList() const;

  /// The only row, or a null ptr / value-initialized value when there is none. Throws
  /// `NoUniqueResultException` for more than one row.
  Result resultValue() const;

  operator Result() const { return resultValue(); }
  operator collection<Result>() const { return resultList(); }

  /// The SQL that runs (placeholders, never values).
  std::string sql() const;

  /// The SQL that counts the rows.
  std::string countSql() const;

  // For the mapping layer.
  Query(Session& session, std::string select, std::string from, bool countable);
  std::vector<Result> rows(int maxRows = -1) const;
  long long count() const;
  Session& session() const { return *session_; }

private:
  using Binder = std::function<void(SqlStatement&, int)>;

  Session* session_;
  std::string select_;
  std::string from_;       // "from ..." up to the base's own group, order or limit, if any
  std::string suffix_;     // the base's own group, order and limit
  std::size_t whereAt_;    // position of the base's own "where" in from_, or npos
  bool countable_ = false; // count with "select count(1) " + from, without a sub-select
  std::vector<std::string> conditions_;
  std::string order_;
  int limit_ = -1;
  int offset_ = -1;
  std::vector<Binder> binders_;

  void bindAll(SqlStatement& statement) const;
  std::string fromAndConditions() const;
};

} // namespace Dbo
} // namespace Wt

#endif

#include <Wt/Dbo/Dbo.h>
