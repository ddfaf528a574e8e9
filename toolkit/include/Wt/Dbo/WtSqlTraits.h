#ifndef WT_DBO_WT_SQL_TRAITS_H
#define WT_DBO_WT_SQL_TRAITS_H

// Column mappings of the toolkit's own value types.

#include <Wt/Dbo/SqlTraits.h>
#include <Wt/WDateTime.h>
#include <Wt/WString.h>

#include <chrono>

namespace Wt {
namespace Dbo {

/// A WString is stored as its UTF-8 text, never NULL. A localized string is stored by its
/// text in the current locale.
template <> struct sql_value_traits<WString> {
  static std::string type(SqlConnection*, int) { return "text not null"; }
  static void bind(const WString& v, SqlStatement* s, int column, int)
  {
    s->bind(column, v.toUTF8());
  }
  static bool read(WString& v, SqlStatement* s, int column, int)
  {
    std::string text;
    bool notNull = s->getResult(column, &text);
    v = WString::fromUTF8(std::move(text));
    return notNull;
  }
};

/// A WDateTime is stored as the connection's date-time storage says (for SQLite, see
/// `backend::Sqlite3::setDateTimeStorage`); a null (or invalid) date-time is stored as NULL,
/// so the column is nullable.
template <> struct sql_value_traits<WDateTime> {
  static std::string type(SqlConnection* connection, int)
  {
    return connection->dateTimeType(SqlDateTimeType::DateTime);
  }
  static void bind(const WDateTime& v, SqlStatement* s, int column, int)
  {
    if (v.isValid())
      s->bind(column, v.toTimePoint(), SqlDateTimeType::DateTime);
    else
      s->bindNull(column);
  }
  static bool read(WDateTime& v, SqlStatement* s, int column, int)
  {
    SqlStatement::TimePoint point;
    if (s->getResult(column, &point, SqlDateTimeType::DateTime)) {
      // A stored Julian day carries rounding noise below the millisecond: round, never cut,
      // so that a date read back and saved again does not drift.
      v = WDateTime::fromMSecsSinceEpoch(
          std::chrono::round<std::chrono::milliseconds>(point.time_since_epoch()).count());
      return true;
    }
    v = WDateTime();
    return false;
  }
};

} // namespace Dbo
} // namespace Wt

#endif
