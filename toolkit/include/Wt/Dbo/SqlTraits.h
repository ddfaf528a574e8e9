#ifndef WT_DBO_SQL_TRAITS_H
#define WT_DBO_SQL_TRAITS_H

#include <Wt/Dbo/SqlConnection.h>
#include <Wt/Dbo/SqlStatement.h>

#include <string>
#include <type_traits>

namespace Wt {
namespace Dbo {

/// How a value type maps to a column: its SQL type, how it is bound to a statement parameter
/// and how it is read from a result column.
///
/// Specializations provide:
///   static std::string type(SqlConnection* connection, int size);
///   static void bind(const V& value, SqlStatement* statement, int column, int size);
///   static bool read(V& value, SqlStatement* statement, int column, int size);
/// `read` returns false when the column is NULL (and then resets `value`). `size` is the size
/// given to `field()`, -1 when none was given.
///
/// Provided here: std::string, int, long, long long, bool, double and every enumeration (stored as
/// its integer value). `<Wt/Dbo/WtSqlTraits.h>` adds Wt::WString and Wt::WDateTime.
template <typename V, typename Enable = void> struct sql_value_traits {
  static_assert(sizeof(V) == 0,
                "Wt::Dbo has no column mapping for this type: include <Wt/Dbo/WtSqlTraits.h> for "
                "Wt types, or specialize Wt::Dbo::sql_value_traits<V> for your own type");
};

template <> struct sql_value_traits<std::string> {
  static std::string type(SqlConnection*, int) { return "text not null"; }
  static void bind(const std::string& v, SqlStatement* s, int column, int) { s->bind(column, v); }
  static bool read(std::string& v, SqlStatement* s, int column, int)
  {
    if (s->getResult(column, &v))
      return true;
    v.clear();
    return false;
  }
};

template <> struct sql_value_traits<const char*> {
  static void bind(const char* v, SqlStatement* s, int column, int)
  {
    s->bind(column, std::string(v));
  }
};

template <> struct sql_value_traits<int> {
  static std::string type(SqlConnection*, int) { return "integer not null"; }
  static void bind(int v, SqlStatement* s, int column, int) { s->bind(column, v); }
  static bool read(int& v, SqlStatement* s, int column, int)
  {
    if (s->getResult(column, &v))
      return true;
    v = 0;
    return false;
  }
};

template <> struct sql_value_traits<long long> {
  static std::string type(SqlConnection*, int) { return "bigint not null"; }
  static void bind(long long v, SqlStatement* s, int column, int) { s->bind(column, v); }
  static bool read(long long& v, SqlStatement* s, int column, int)
  {
    if (s->getResult(column, &v))
      return true;
    v = 0;
    return false;
  }
};

template <> struct sql_value_traits<long> {
  static std::string type(SqlConnection*, int) { return "bigint not null"; }
  static void bind(long v, SqlStatement* s, int column, int)
  {
    s->bind(column, static_cast<long long>(v));
  }
  static bool read(long& v, SqlStatement* s, int column, int)
  {
    long long i = 0;
    bool notNull = s->getResult(column, &i);
    v = static_cast<long>(i);
    return notNull;
  }
};

template <> struct sql_value_traits<bool> {
  static std::string type(SqlConnection*, int) { return "boolean not null"; }
  static void bind(bool v, SqlStatement* s, int column, int) { s->bind(column, v ? 1 : 0); }
  static bool read(bool& v, SqlStatement* s, int column, int)
  {
    int i = 0;
    bool notNull = s->getResult(column, &i);
    v = i != 0;
    return notNull;
  }
};

template <> struct sql_value_traits<double> {
  static std::string type(SqlConnection*, int) { return "double precision not null"; }
  static void bind(double v, SqlStatement* s, int column, int) { s->bind(column, v); }
  static bool read(double& v, SqlStatement* s, int column, int)
  {
    if (s->getResult(column, &v))
      return true;
    v = 0;
    return false;
  }
};

template <typename E> struct sql_value_traits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static std::string type(SqlConnection*, int) { return "integer not null"; }
  static void bind(E v, SqlStatement* s, int column, int) { s->bind(column, static_cast<int>(v)); }
  static bool read(E& v, SqlStatement* s, int column, int)
  {
    int i = 0;
    bool notNull = s->getResult(column, &i);
    v = static_cast<E>(i);
    return notNull;
  }
};

} // namespace Dbo
} // namespace Wt

#endif
