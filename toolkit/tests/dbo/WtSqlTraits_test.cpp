/*
 * Checks how WString and WDateTime fields reach SQLite and come back. The fixture opens a session
 * on a database file, stores date-times as Julian days in a real column and creates the table of
 * one mapped class. The tests write through that session, then look at the table with plain SQL,
 * through a second session, or by rereading the same object.
 */
#include <Wt/Dbo/WtSqlTraits.h>

#include "TemporaryDatabase.h"

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/backend/Sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dbo = Wt::Dbo;

namespace {

class Event {
public:
  Wt::WString title;
  Wt::WDateTime when;

  template <class Action> void persist(Action& a)
  {
    dbo::field(a, title, "title");
    dbo::field(a, when, "when");
  }
};

class WtSqlTraitsTest : public testing::Test {
protected:
  TemporaryDatabase db;
  dbo::Session session;

  void SetUp() override
  {
    auto connection = std::make_unique<dbo::backend::Sqlite3>(db.file().string());
    // Must come before the move below, which leaves `connection` empty. The "real" column type in
    // the first test follows from this setting.
    connection->setDateTimeStorage(dbo::SqlDateTimeType::DateTime,
                                   dbo::DateTimeStorage::JulianDaysAsReal);
    session.setConnection(std::move(connection));
    session.mapClass<Event>("event");
    session.createTables();
  }

  // Callers hold a transaction open; the row is written at the next flush or at commit.
  dbo::ptr<Event> addEvent(const Wt::WString& title, const Wt::WDateTime& when)
  {
    auto event = session.addNew<Event>();
    event.modify()->title = title;
    event.modify()->when = when;
    return event;
  }
};

TEST_F(WtSqlTraitsTest, TextIsNotNullAndDateTimeIsNullableJulianDays)
{
  EXPECT_THAT(
      db.rows("select name, lower(type), \"notnull\" from pragma_table_info('event')"),
      testing::ElementsAre("id|integer|0", "version|integer|1", "title|text|1", "when|real|0"));
}

TEST_F(WtSqlTraitsTest, ValuesRoundTripAndDatesCompareInQueries)
{
  const auto noon = Wt::WDateTime(Wt::WDate(2018, 3, 5), Wt::WTime(12, 0));
  {
    // The block ends the transaction, so the rows are committed before other connections read
    // them. Ids follow the order of insertion: 1 is noon, 2 is undated.
    dbo::Transaction t(session);
    addEvent(Wt::WString::fromUTF8("สวัสดี <b>&</b>"), noon);
    addEvent("undated", Wt::WDateTime());
    addEvent("later", noon.addSecs(3600));
  }
  // Julian days begin at noon, so 12:00 gives a whole number. `when` is an SQL keyword and needs
  // the quotes.
  EXPECT_EQ("2458183.0", db.value("select printf('%.1f', \"when\") from event where id = 1"));
  EXPECT_EQ("NULL", db.value("select \"when\" from event where id = 2"));

  // A second session holds no objects yet, so its values must come from the database.
  dbo::Session reader;
  auto connection = std::make_unique<dbo::backend::Sqlite3>(db.file().string());
  connection->setDateTimeStorage(dbo::SqlDateTimeType::DateTime,
                                 dbo::DateTimeStorage::JulianDaysAsReal);
  reader.setConnection(std::move(connection));
  reader.mapClass<Event>("event");
  dbo::Transaction t(reader);
  auto first = reader.load<Event>(1);
  EXPECT_EQ("สวัสดี <b>&</b>", first->title.toUTF8());
  EXPECT_EQ(noon, first->when);
  EXPECT_TRUE(reader.load<Event>(2)->when.isNull());
  // The range runs from 12:00:01 up to 14:00: noon falls outside, 13:00 inside, and NULL matches
  // no comparison, which leaves one row.
  auto found = reader.find<Event>()
                   .where("\"when\" >= ? and \"when\" < ?")
                   .bind(noon.addSecs(1))
                   .bind(noon.addSecs(7200))
                   .resultValue();
  EXPECT_EQ("later", found->title.toUTF8());
}

TEST_F(WtSqlTraitsTest, DatesReadBackToTheMillisecondWithoutDrift)
{
  const Wt::WDate day(2026, 12, 21);
  // Near 2.46 million a double moves in steps of about 0.04 ms, so reading must round to the
  // nearest millisecond; cutting off could give 122 for 123.
  const Wt::WDateTime times[] = {
      Wt::WDateTime(day, Wt::WTime(10, 0)),          Wt::WDateTime(day, Wt::WTime(10, 5, 30, 123)),
      Wt::WDateTime(day, Wt::WTime(23, 59, 59, 999)), Wt::WDateTime(Wt::WDate(1970, 1, 1)),
      Wt::WDateTime(Wt::WDate(2099, 6, 30), Wt::WTime(0, 0, 0, 1)),
  };
  dbo::Transaction t(session);
  for (const Wt::WDateTime& when : times) {
    SCOPED_TRACE(when.toString("yyyy-MM-dd HH:mm:ss.zzz").toUTF8());
    auto event = addEvent("moment", when);
    session.flush();
    // Saving what was read must store the same moment again, however often it is done.
    for (int round = 0; round < 3; ++round) {
      event.reread();
      EXPECT_EQ(when, event->when);
      event.modify()->when = event->when;
      session.flush();
    }
  }
}

} // namespace
