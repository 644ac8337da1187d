/*
 * Checks CDateTime in several ways. It covers conversion from calendar parts to days since
 * 1899-12-30 and back, and rejection of impossible dates. It also covers ordering and equality
 * under the valid, invalid and null statuses, part getters on bad values, and the current-time
 * constructors compared against the C library's UTC clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "store/DateTime.h"

namespace tellumar {
namespace {

// 8:30 is 8.5 / 24 = 0.3541666... of a day, so 2014-12-31 08:30 is 42004.354166.... Each case is
// also split back with GetParts, which must return the same six values.
TEST(DateTime, FromPartsGivesAutomationDays) {
  struct Case {
    int y, mo, d, h, mi, s;
    double expected;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},
      {1899, 12, 31, 0, 0, 0, 1.0},
      {1900, 1, 1, 0, 0, 0, 2.0},
      {2014, 12, 31, 8, 30, 0, 42004.354166666664},
      {1899, 12, 29, 6, 0, 0, -1.25},  // before the epoch the time of day is subtracted
      {1899, 12, 28, 18, 0, 0, -2.75},
      {2000, 2, 29, 12, 0, 0, 36585.5},
  };
  for (const auto& c : cases) {
    CDateTime dt = CDateTime::FromParts(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(dt.m_status, CDateTime::valid);
    EXPECT_DOUBLE_EQ(dt.m_dt, c.expected) << c.y << "-" << c.mo << "-" << c.d;
    int y, mo, d, h, mi, s;
    ASSERT_TRUE(dt.GetParts(y, mo, d, h, mi, s));
    EXPECT_EQ(std::tie(y, mo, d, h, mi, s), std::tie(c.y, c.mo, c.d, c.h, c.mi, c.s));
  }
}

// 1900-02-29 fails because 1900 is not a leap year. Years outside 100 to 9999 also fail, as do
// out-of-range months, days, hours, minutes and seconds.
TEST(DateTime, FromPartsRejectsWhatIsNoCalendarDate) {
  const int bad[][6] = {{2013, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2014, 13, 1, 0, 0, 0}, {2014, 0, 1, 0, 0, 0},
                        {2014, 4, 31, 0, 0, 0}, {2014, 1, 0, 0, 0, 0},  {2014, 1, 1, 24, 0, 0}, {2014, 1, 1, 0, 60, 0},
                        {2014, 1, 1, 0, 0, 60}, {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0}};
  for (const auto& b : bad) {
    EXPECT_EQ(CDateTime::FromParts(b[0], b[1], b[2], b[3], b[4], b[5]).m_status, CDateTime::invalid)
        << b[0] << "-" << b[1] << "-" << b[2] << " " << b[3] << ":" << b[4] << ":" << b[5];
  }
  EXPECT_TRUE(CDateTime::FromParts(2012, 2, 29).IsValid());
}

// Below the epoch the time of day moves away from zero, so ordering follows the calendar rather
// than the raw double: -1.25 comes after -1.0.
TEST(DateTime, OrderingIsContinuousAcrossTheEpoch) {
  // 1899-12-29 06:00 (-1.25) is later than 1899-12-29 00:00 (-1.0) and earlier than the epoch.
  const CDateTime dayBefore = CDateTime::FromParts(1899, 12, 29);
  const CDateTime dayBeforeMorning = CDateTime::FromParts(1899, 12, 29, 6);
  const CDateTime twoDaysBeforeEvening = CDateTime::FromParts(1899, 12, 28, 18);
  const CDateTime epoch(0.0);
  EXPECT_TRUE(dayBefore < dayBeforeMorning);
  EXPECT_TRUE(dayBeforeMorning < epoch);
  EXPECT_TRUE(twoDaysBeforeEvening < dayBefore);
  EXPECT_TRUE(dayBeforeMorning > dayBefore);
  EXPECT_TRUE(dayBefore <= dayBefore);
  EXPECT_TRUE(CDateTime(5.5) >= CDateTime(5.25));
}

TEST(DateTime, ComparisonsNeedTwoValidValues) {
  const CDateTime valid(100.0);
  const CDateTime invalid(50.0, CDateTime::invalid);
  const CDateTime null(50.0, CDateTime::null);
  // Every ordering and equality with an invalid or null side is false, in both argument orders.
  for (const CDateTime& other : {invalid, null}) {
    EXPECT_FALSE(valid < other);
    EXPECT_FALSE(valid > other);
    EXPECT_FALSE(other < valid);
    EXPECT_FALSE(other >= valid);
    EXPECT_FALSE(valid <= other);
    EXPECT_FALSE(valid == other);
  }
  EXPECT_TRUE(null == CDateTime(7.0, CDateTime::null));  // two nulls are equal whatever the double
  EXPECT_FALSE(invalid == invalid);                      // two invalid values never are
  EXPECT_TRUE(invalid != invalid);
  EXPECT_TRUE(valid == CDateTime(100.0));
  EXPECT_FALSE(valid == CDateTime(100.5));
}

// The getters return -1 for a non-valid status, and also for doubles that are too large, too small
// or NaN.
TEST(DateTime, PartsOfNonValidOrOutOfRangeValues) {
  EXPECT_EQ(CDateTime(1.0, CDateTime::null).GetYear(), -1);
  EXPECT_EQ(CDateTime(1e300).GetYear(), -1);
  EXPECT_EQ(CDateTime(std::nan("")).GetMonth(), -1);
  EXPECT_EQ(CDateTime(-1e9).GetDay(), -1);
}

TEST(DateTime, DayOfWeekAndDatePart) {
  // Days of the week run from 0 for Sunday to 6 for Saturday.
  EXPECT_EQ(CDateTime(0.0).GetDayOfWeek(), 6);                           // 1899-12-30, Saturday
  EXPECT_EQ(CDateTime::FromParts(2014, 12, 31).GetDayOfWeek(), 3);       // Wednesday
  EXPECT_EQ(CDateTime::FromParts(1899, 12, 24, 5).GetDayOfWeek(), 0);    // Sunday, before the epoch
  EXPECT_DOUBLE_EQ(CDateTime::FromParts(2014, 12, 31, 8, 30).DatePart().m_dt, 42004.0);
  // A value stored a hair below the full minute still reads as that minute.
  EXPECT_EQ(CDateTime(42004.354166666).GetMinute(), 30);
  EXPECT_EQ(CDateTime(42004.99999999).GetDay(), 1);  // rounds into the next day
  EXPECT_EQ(CDateTime(42004.99999999).GetYear(), 2015);
}

TEST(DateTime, TodayUtcIsMidnightOfTheUtcDate) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const CDateTime today = CDateTime::TodayUtc();
  const CDateTime now = CDateTime::Now();
  ASSERT_TRUE(today.IsValid());
  ASSERT_TRUE(now.IsValid());
  // TodayUtc must be a whole number of days. Now may be up to a day later, and the bound of 2.0
  // leaves room for a date change between the calls.
  EXPECT_EQ(today.m_dt, std::floor(today.m_dt));
  if (today.GetDay() == tm.tm_mday) {  // unless the date turned between the two calls
    EXPECT_EQ(today.GetYear(), tm.tm_year + 1900);
    EXPECT_EQ(today.GetMonth(), tm.tm_mon + 1);
  }
  EXPECT_LT(std::fabs(now.m_dt - today.m_dt), 2.0);
}

}  // namespace
}  // namespace tellumar
