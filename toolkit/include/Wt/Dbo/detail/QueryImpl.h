/*
 * Builds a select from a select list, a from part and added conditions, runs it and turns the rows
 * into objects or plain values. The builder calls only store text and binders and return the query
 * itself, so they chain. rows() and count() flush the session, so that pending changes are in the
 * database, then assemble the text, bind and execute. sql(), countSql() and bindAll() must agree
 * on placeholder order: bound values in the order of the bind() calls, then limit, then offset.
 */
#ifndef WT_DBO_DETAIL_QUERYIMPL_H
#define WT_DBO_DETAIL_QUERYIMPL_H

// Query: building the SQL, binding the values, reading the rows.
// Included by <Wt/Dbo/Dbo.h> once every class of the layer is declared.

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlStatement.h>

namespace Wt {
namespace Dbo {

namespace detail {
// Where `word` stands as a whole word outside quotes and parentheses, or npos.
std::size_t findTopLevelWord(const std::string& text, const char* word);
// Where the group, order or limit part of "from ..." starts (outside quotes and parentheses),
// or npos.
std::size_t findClauseSuffix(const std::string& from);
} // namespace detail

template <class Result>
Query<Result>::Query(Session& session, std::string select, std::string from, bool countable)
    : session_(&session), select_(std::move(select)), countable_(countable)
{
  // The trailing clauses are split off so that later conditions can go before them: "from t order
  // by x" gives from_ "from t" and suffix_ " order by x". whereAt_ indexes the trimmed from_, so
  // it is computed last.
  std::size_t suffix = detail::findClauseSuffix(from);
  if (suffix == std::string::npos) {
    from_ = std::move(from);
  } else {
    from_ = from.substr(0, suffix);
    while (!from_.empty() && from_.back() == ' ')
      from_.pop_back();
    suffix_ = " " + from.substr(suffix);
    countable_ = false;
  }
  whereAt_ = detail::findTopLevelWord(from_, "where");
}

template <class Result> Query<Result>& Query<Result>::where(const std::string& condition)
{
  conditions_.push_back(condition);
  return *this;
}

template <class Result> template <typename V> Query<Result>& Query<Result>::bind(const V& value)
{
  // Text given as a character pointer is copied into a string, because the binder runs later, when
  // the pointer may no longer be valid.
  if constexpr (std::is_convertible_v<const V&, const char*>) {
    std::string text(value);
    binders_.push_back([text](SqlStatement& s, int column) { s.bind(column, text); });
  } else {
    binders_.push_back(
        [value](SqlStatement& s, int column) { sql_value_traits<V>::bind(value, &s, column, -1); });
  }
  return *this;
}

template <class Result> Query<Result>& Query<Result>::orderBy(const std::string& order)
{
  order_ = order;
  return *this;
}

template <class Result> Query<Result>& Query<Result>::limit(int count)
{
  limit_ = count;
  return *this;
}

template <class Result> Query<Result>& Query<Result>::offset(int count)
{
  offset_ = count;
  return *this;
}

template <class Result> std::string Query<Result>::fromAndConditions() const
{
  if (conditions_.empty())
    return from_;
  std::string result;
  if (whereAt_ == std::string::npos) {
    result = from_ + " where ";
  } else {
    // The base's condition is put in parentheses, so that an "or" in it stays within it.
    std::size_t condition = whereAt_ + 5;
    // With "from t where a = 1 or b = 2" and the condition "c = 3", the result is "from t where (a
    // = 1 or b = 2) and (c = 3)".
    std::size_t start = from_.find_first_not_of(' ', condition);
    result = from_.substr(0, condition) + " (" + from_.substr(start) + ") and ";
  }
  for (std::size_t i = 0; i < conditions_.size(); ++i)
    result += (i == 0 ? "(" : " and (") + conditions_[i] + ")";
  return result;
}

template <class Result> std::string Query<Result>::sql() const
{
  std::string result = select_ + " " + fromAndConditions() + suffix_;
  if (!order_.empty())
    result += " order by " + order_;
  // A negative value means not set. An offset alone still writes "limit ?", and bindAll() then
  // binds -1 for it; both functions must keep the same tests.
  if (limit_ >= 0 || offset_ >= 0)
    result += " limit ?";
  if (offset_ >= 0)
    result += " offset ?";
  return result;
}

template <class Result> std::string Query<Result>::countSql() const
{
  // A plain count can replace the select list only when rows map one to one to the table and no
  // limit cuts them. Otherwise the whole query is counted as a subquery.
  if (countable_ && limit_ < 0 && offset_ < 0)
    return "select count(1) " + fromAndConditions();
  return "select count(1) from (" + sql() + ") counted";
}

template <class Result> void Query<Result>::bindAll(SqlStatement& statement) const
{
  int column = 0;
  for (const auto& binder : binders_)
    binder(statement, column++);
  if (limit_ >= 0 || offset_ >= 0)
    statement.bind(column++, limit_);
  if (offset_ >= 0)
    statement.bind(column++, offset_);
}

template <class Result> std::vector<Result> Query<Result>::rows(int maxRows) const
{
  session_->flush();
  ScopedStatement statement(session_->connection(), sql());
  bindAll(*statement);
  statement->execute();
  std::vector<Result> result;
  // The size is tested before nextRow(), so no row beyond maxRows is fetched. A negative maxRows
  // reads them all.
  while ((maxRows < 0 || static_cast<int>(result.size()) < maxRows) && statement->nextRow()) {
    if constexpr (detail::IsPtr<Result>::value) {
      result.push_back(session_->template loadRow<typename Result::element_type>(*statement, 0));
    } else {
      Result value{};
      sql_value_traits<Result>::read(value, statement.get(), 0, -1);
      result.push_back(std::move(value));
    }
  }
  return result;
}

template <class Result> long long Query<Result>::count() const
{
  session_->flush();
  ScopedStatement statement(session_->connection(), countSql());
  bindAll(*statement);
  statement->execute();
  long long result = 0;
  if (statement->nextRow())
    statement->getResult(0, &result);
  return result;
}

template <class Result> Result Query<Result>::resultValue() const
{
  // Two rows are enough to tell that the result is not unique. No row gives a default Result,
  // which is a null ptr for objects.
  std::vector<Result> result = rows(2);
  if (result.size() > 1)
    throw NoUniqueResultException();
  return result.empty() ? Result() : result.front();
}

template <class Result> collection<Result> Query<Result>::resultList() const
{
  collection<Result> result;
  result.setQuery(*this);
  return result;
}

} // namespace Dbo
} // namespace Wt

#endif
