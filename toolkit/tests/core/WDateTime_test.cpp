/*
 * Checks dates, times and their combination: validity, calendar arithmetic, formatting, time spans
 * and conversion to other clocks. Texts depend on the localization in force when they are
 * produced, so the tests about formats and spans put a LocaleScope around the call. The arithmetic
 * tests need no locale and compare values directly.
 */
#include <Wt/WDateTime.h>

#include "BundleContext.h"

#include <Wt/WDate.h>
#include <Wt/WTime.h>

#include <gtest/gtest.h>

#include <chrono>

using Wt::WDate;
using Wt::WDateTime;
using Wt::WLocale;
using Wt::WTime;

namespace {

// Thai or English for the scope of a test, as a session would set it.
class LocaleScope {
public:
  explicit LocaleScope(const char* locale)
      : context_(bundle_, WLocale(locale)), scope_(&context_)
  {
  }

private:
  // The order of these members matters: the context keeps a reference to the bundle and the scope
  // a pointer to the context, so each is built after what it uses and destroyed before it. The
  // bundle is given no files, so the month and day names do not come from it.
  Wt::WMessageResourceBundle bundle_;
  BundleContext context_;
  Wt::detail::ScopedLocalization scope_;
};

} // namespace

TEST(WDate, KnowsValidAndInvalidDates)
{
  // The leap year cases follow the Gregorian rule: 1900 is divisible by 100 but not by 400 and has
  // no 29 February, while 2000 has one. Year 0 is refused and 9999 is accepted.
  struct Case {
    int year, month, day;
    bool valid;
  } cases[] = {{2018, 3, 5, true},  {2018, 13, 1, false}, {2018, 0, 1, false},
               {2018, 2, 29, false}, {2020, 2, 29, true},  {1900, 2, 29, false},
               {2000, 2, 29, true},  {2018, 4, 31, false}, {0, 1, 1, false},
               {9999, 12, 31, true}};
  for (const Case& c : cases) {
    const WDate date(c.year, c.month, c.day);
    EXPECT_EQ(date.isValid(), c.valid) << c.year << "-" << c.month << "-" << c.day;
    // Null means that no date was given at all; a date built from impossible numbers is invalid
    // but not null. It formats to an empty text, and a WDateTime made from it keeps the same
    // distinction.
    EXPECT_FALSE(date.isNull());
    if (!c.valid) {
      EXPECT_EQ(date.toString("yyyy/MM/dd").toUTF8(), "");
      EXPECT_FALSE(WDateTime(date).isValid());
      EXPECT_FALSE(WDateTime(date).isNull());
    }
  }
  EXPECT_TRUE(WDate().isNull());
  EXPECT_TRUE(WDateTime().isNull());
  EXPECT_TRUE(WDateTime(WDate()).isNull());
  EXPECT_FALSE(WTime(24, 0).isValid());
  EXPECT_FALSE(WTime(12, 60).isValid());
  EXPECT_TRUE(WTime().isNull());
}

TEST(WDate, CountsDaysAndMonths)
{
  EXPECT_EQ(WDate(1970, 1, 1).toJulianDay(), 2440588);
  EXPECT_EQ(WDate::fromJulianDay(2451545), WDate(2000, 1, 1));
  // Weekdays count from Monday as 1 to Sunday as 7.
  EXPECT_EQ(WDate(2018, 3, 5).dayOfWeek(), 1);
  EXPECT_EQ(WDate(2026, 12, 20).dayOfWeek(), 7);
  EXPECT_EQ(WDate(2018, 12, 31).addDays(1), WDate(2019, 1, 1));
  EXPECT_EQ(WDate(2020, 3, 1).addDays(-1), WDate(2020, 2, 29));
  // When the target month is shorter, the day is cut back to its last one, so 31 January plus one
  // month is 28 or 29 February and never a day in March.
  EXPECT_EQ(WDate(2019, 1, 31).addMonths(1), WDate(2019, 2, 28));
  EXPECT_EQ(WDate(2020, 1, 31).addMonths(1), WDate(2020, 2, 29));
  EXPECT_EQ(WDate(2019, 11, 15).addMonths(3), WDate(2020, 2, 15));
  EXPECT_EQ(WDate(2019, 3, 15).addMonths(-3), WDate(2018, 12, 15));
  EXPECT_EQ(WDate(2020, 2, 29).addYears(1), WDate(2021, 2, 28));
  EXPECT_EQ(WDate(2018, 1, 1).daysTo(WDate(2019, 1, 1)), 365);
  EXPECT_LT(WDate(2018, 1, 1), WDate(2018, 1, 2));
  // Steps of 997 days sample about a hundred dates over some 270 years, enough to cross many month
  // ends and leap years.
  for (int jd = 2400000; jd < 2500000; jd += 997)
    EXPECT_EQ(WDate::fromJulianDay(jd).toJulianDay(), jd);
}

TEST(WDateTime, FormatsInEnglishAndThai)
{
  // Single-digit fields show whether a format pads them: 9:07:03.045 prints as 09 with HH but as 9
  // with H.
  const WDateTime moment(WDate(2018, 3, 5), WTime(9, 7, 3, 45));
  const WDateTime evening(WDate(2018, 9, 30), WTime(21, 30));
  // The hour letters depend on the rest of the format: hh gives 21 on its own but 09 once ap is
  // present. A doubled quote stands for one literal quote, inside quoted text or outside it. The
  // Thai year is 543 ahead, so 2018 becomes 2561.
  struct Case {
    const char* locale;
    const WDateTime& when;
    const char* format;
    const char* expected;
  } cases[] = {
      {"en", moment, "MMMM yyyy", "March 2018"},
      // Thai dates in words: day before month, the weekday joined by "ที่", the Buddhist year.
      {"th", moment, "MMMM yyyy", "มีนาคม 2561"},
      {"en", moment, "dddd, MMMM d, yyyy @ HH:mm", "Monday, March 5, 2018 @ 09:07"},
      {"th", evening, "dddd, MMMM d, yyyy @ HH:mm", "วันอาทิตย์ที่ 30 กันยายน 2561 @ 21:30"},
      {"th", moment, "MMM d, yyyy", "5 มี.ค. 2561"},
      {"th", moment, "ddd, MMM d, yy", "จ. 5 มี.ค. 61"},
      {"th", moment, "MMMM d", "5 มีนาคม"},
      {"th", moment, "d MMMM yyyy", "5 มีนาคม 2561"},
      {"en", evening, "ddd, d MMM yyyy hh:mm:ss UTC", "Sun, 30 Sep 2018 21:30:00 UTC"},
      {"th", moment, "ddd, d MMM yyyy hh:mm:ss UTC", "จ. 5 มี.ค. 2561 09:07:03 UTC"},
      // Numeric dates (paths, stamps) and quoted text are the same in every locale.
      {"en", moment, "yyyy/MM/dd/'welcome_'", "2018/03/05/welcome_"},
      {"th", moment, "yyyy/MM/dd/'dd_MMMM'", "2018/03/05/dd_MMMM"},
      {"th", moment, "yyyy-MM-dd HH:mm", "2018-03-05 09:07"},
      {"th", moment, "'MMMM d, yyyy' d/M/yyyy", "MMMM d, yyyy 5/3/2018"},
      {"en", moment, "'it''s' h:mm AP, yy", "it's 9:07 AM, 18"},
      {"en", evening, "hh:mm ap", "09:30 pm"},
      {"en", moment, "H:m:s.zzz z", "9:7:3.045 45"},
      {"en", moment, "''d'' M/d", "'5' 3/5"},
  };
  for (const Case& c : cases) {
    LocaleScope scope(c.locale);
    EXPECT_EQ(c.when.toString(c.format).toUTF8(), c.expected) << c.locale << " " << c.format;
  }
  LocaleScope thai("th");
  // Passing false turns localization off, so the names are English although the Thai scope is in
  // force.
  EXPECT_EQ(moment.toString("dddd MMMM", false).toUTF8(), "Monday March");
  EXPECT_EQ(moment.date().toString("d MMM yyyy").toUTF8(), "5 มี.ค. 2561");
  EXPECT_EQ(moment.time().toString("HH:mm").toUTF8(), "09:07");
}

TEST(WDateTime, DescribesTimeSpans)
{
  const WDateTime start(WDate(2018, 3, 5), WTime(12, 0));
  // A span is given in one unit and rounded down, so 150 seconds are 2 minutes and 3 hours with 59
  // seconds are 3 hours. Zero is raised to one second, and a negative span reads like a positive
  // one.
  struct Case {
    long long seconds;
    const char* english;
    const char* thai;
  } cases[] = {
      {0, "1 second", "1 วินาที"},       {1, "1 second", "1 วินาที"},
      {59, "59 seconds", "59 วินาที"},   {60, "1 minute", "1 นาที"},
      {150, "2 minutes", "2 นาที"},      {3 * 3600 + 59, "3 hours", "3 ชั่วโมง"},
      {86400, "1 day", "1 วัน"},         {6 * 86400, "6 days", "6 วัน"},
      {28 * 86400, "4 weeks", "4 สัปดาห์"}, {61 * 86400, "2 months", "2 เดือน"},
      {400 * 86400, "1 year", "1 ปี"},   {-120, "2 minutes", "2 นาที"},
  };
  for (const Case& c : cases) {
    // The span is made before either scope exists and turned into text inside each of them, which
    // shows that the language is chosen by toUTF8 and not by timeTo.
    const Wt::WString span = start.timeTo(start.addSecs(c.seconds));
    {
      LocaleScope english("en");
      EXPECT_EQ(span.toUTF8(), c.english) << c.seconds;
    }
    LocaleScope thai("th");
    EXPECT_EQ(span.toUTF8(), c.thai) << c.seconds;
  }
  // The second argument is the smallest span to report, so an empty span reads as one minute here.
  EXPECT_EQ(start.timeTo(start, std::chrono::seconds(60)).toUTF8(), "1 minute");
  EXPECT_EQ(start.timeTo(WDateTime()).toUTF8(), "");
}

TEST(WDateTime, MeasuresAndConverts)
{
  // Starting 30 seconds before midnight makes 90 more seconds cross into the next day, at 00:01.
  const WDateTime start(WDate(2018, 3, 5), WTime(23, 59, 30));
  EXPECT_EQ(start.secsTo(start.addSecs(90)), 90);
  EXPECT_EQ(start.addSecs(90).secsTo(start), -90);
  // 1999 milliseconds count as one second, because the rest is cut off.
  EXPECT_EQ(start.secsTo(start.addMSecs(1999)), 1);
  EXPECT_EQ(start.addSecs(90).date(), WDate(2018, 3, 6));
  EXPECT_EQ(start.addSecs(90).time(), WTime(0, 1));
  EXPECT_EQ(start.addDays(-5).date(), WDate(2018, 2, 28));
  EXPECT_EQ(start.addMonths(1), WDateTime(WDate(2018, 4, 5), WTime(23, 59, 30)));
  EXPECT_EQ(start.daysTo(start.addDays(14)), 14);
  EXPECT_EQ(WDateTime().secsTo(start), 0);

  EXPECT_EQ(WDateTime(WDate(1970, 1, 2)).toTime_t(), 86400);
  EXPECT_EQ(WDateTime::fromTime_t(86400), WDateTime(WDate(1970, 1, 2)));
  // One second before the epoch has to fall on the previous day; rounding towards zero would give
  // 1 January 1970.
  EXPECT_EQ(WDateTime::fromTime_t(-1).date(), WDate(1969, 12, 31));
  EXPECT_EQ(WDateTime::fromTimePoint(start.toTimePoint()), start);
  EXPECT_EQ(WDateTime(start.toTimePoint()), start);
  EXPECT_LT(start, start.addMSecs(1));

  // A time without a date wraps at midnight in both directions.
  EXPECT_EQ(WTime(23, 59, 30).addSecs(45), WTime(0, 0, 15));
  EXPECT_EQ(WTime(0, 0, 15).addSecs(-30), WTime(23, 59, 45));
  EXPECT_EQ(WTime(10, 0).secsTo(WTime(9, 59)), -60);
  EXPECT_EQ(WTime(13, 5, 9, 7).toString().toUTF8(), "13:05:09");

  const WDateTime now = WDateTime::currentDateTime();
  EXPECT_TRUE(now.isValid());
  EXPECT_GE(now.date(), WDate(2024, 1, 1));
}

TEST(WDateTime, RoundTripsJulianDaysToTheMillisecond)
{
  // Julian days begin at noon, so midnight lies on a half: 2440587.5 here, where WDate gives the
  // whole number 2440588 for the same date.
  EXPECT_DOUBLE_EQ(WDateTime(WDate(1970, 1, 1)).toJulianDay(), 2440587.5);
  EXPECT_DOUBLE_EQ(WDateTime(WDate(2000, 1, 1), WTime(12, 0)).toJulianDay(), 2451545.0);
  const WDateTime base(WDate(2018, 3, 5), WTime(9, 7, 3, 45));
  for (long long step : {1LL, 7LL, 999LL, 86399999LL, 123456789012LL}) {
    for (int i = 0; i < 200; ++i) {
      // The offsets run from 100 steps before the base to 99 after it, which for the largest step
      // is about 390 years either way. Near these values a double resolves about 0.04
      // milliseconds, so the conversion must round to the nearest millisecond; cutting off could
      // lose one.
      const WDateTime moment = base.addMSecs(step * i - step * 100);
      EXPECT_EQ(WDateTime::fromJulianDay(moment.toJulianDay()), moment)
          << moment.toMSecsSinceEpoch();
    }
  }
  // A number far outside the calendar must give an invalid value, not an overflowed date.
  EXPECT_FALSE(WDateTime::fromJulianDay(1e300).isValid());
  EXPECT_EQ(WDateTime().toJulianDay(), 0.0);
}
