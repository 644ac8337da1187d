// The range both the report and the diagrams select by, checked against calendar arithmetic done
// by hand (start day, span in days) for the month lengths and year ends that make it tricky.
#include <gtest/gtest.h>

#include "report/DateRange.h"

namespace tellumar {
namespace {

// Builds a date from its parts; the time fields default to 0, so a call with only a date gives
// that day at 00:00:00, the form every expected start below uses.
CDateTime Day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return CDateTime::FromParts(y, m, d, h, mi, s); }

// Leaves every control at its default except the range choice, and passes a freshly constructed
// DateRange, so nothing left over from an earlier call can reach the result.
DateRange RangeOn(const CDateTime& today, int choice) {
  RangeControls controls;
  controls.m_nRangeSel = choice;
  DateRange range;
  ComputeDateRange(controls, today, range);
  return range;
}

// One row of the table below; the name is shown through SCOPED_TRACE when a check fails.
struct RangeCase {
  const char* name;
  CDateTime today;
  int choice;
  int days;          // span counted back from today
  CDateTime start;   // today at 00:00 less that span
};

// The span is the sum of the lengths of the whole months before today's month: 31 March 2010 less
// February's 28 days gives 3 March, not a day in February; a half year from June 2011 is
// 31+31+28+31+30+31 = 182 days (December to May), and from July it is 31+28+31+30+31+30 = 181.
TEST(DateRangeTest, RangeChoicesCountWholeCalendarMonthsBack) {
  const RangeCase cases[] = {
      {"one month in March 2010 is February's 28 days", Day(2010, 3, 15), kRangeOneMonth, 28, Day(2010, 2, 15)},
      {"two months in March 2010", Day(2010, 3, 15), kRangeTwoMonths, 59, Day(2010, 1, 15)},
      {"three months cross the year", Day(2010, 3, 15), kRangeThreeMonths, 90, Day(2009, 12, 15)},
      {"one year", Day(2010, 3, 15), kRangeOneYear, 365, Day(2009, 3, 15)},
      {"one month on 31 March of a common year", Day(2010, 3, 31), kRangeOneMonth, 28, Day(2010, 3, 3)},
      {"one month on 31 March of a leap year", Day(2012, 3, 31), kRangeOneMonth, 29, Day(2012, 3, 2)},
      {"two months on 10 February", Day(2011, 2, 10), kRangeTwoMonths, 62, Day(2010, 12, 10)},
      {"half year in June starts counting on 1 December", Day(2011, 6, 20), kRangeHalfYear, 182, Day(2010, 12, 20)},
      {"half year in July starts counting on 1 January", Day(2011, 7, 20), kRangeHalfYear, 181, Day(2011, 1, 20)},
      {"one month in January is December's 31 days", Day(2011, 1, 5), kRangeOneMonth, 31, Day(2010, 12, 5)},
      {"no selection is today only", Day(2011, 1, 5), kRangeNone, 0, Day(2011, 1, 5)},
  };
  // Each case checks the start twice: as a calendar date, and as the day count, which catches a
  // span that lands on the right date by a different route.
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DateRange range = RangeOn(c.today, c.choice);
    EXPECT_FALSE(range.m_bAllDates);
    EXPECT_EQ(range.m_dtStart, c.start);
    // Holds only because Day gives today at midnight, so today's m_dt less the span is exactly the
    // expected start.
    EXPECT_EQ(range.m_dtStart.m_dt, c.today.m_dt - c.days);
    // Every choice, including kRangeNone, ends on today's last second, 23:59:59.
    EXPECT_EQ(range.m_dtEnd, Day(c.today.GetYear(), c.today.GetMonth(), c.today.GetDay(), 23, 59, 59));
  }
}

// With all dates chosen, the start given beforehand is kept as it was, while the end is still
// moved to today at 23:59:59.
TEST(DateRangeTest, AllDatesLeavesTheStartAlone) {
  RangeControls controls;
  controls.m_nRangeSel = kRangeAllDates;
  DateRange range;
  range.m_dtStart = Day(2001, 1, 1);
  ComputeDateRange(controls, Day(2010, 3, 15), range);
  EXPECT_TRUE(range.m_bAllDates);
  EXPECT_EQ(range.m_dtStart, Day(2001, 1, 1));
  EXPECT_EQ(range.m_dtEnd, Day(2010, 3, 15, 23, 59, 59));
}

// In date mode the pickers' times are dropped: the start goes to 00:00 and the end to 23:59:59. A
// start later than the end is neither swapped nor rejected.
TEST(DateRangeTest, DateModeTakesThePickersWholeDays) {
  RangeControls controls;
  controls.m_bSelectDate = true;
  controls.m_nRangeSel = kRangeAllDates;  // ignored in date mode
  controls.m_dtStartPicker = Day(2010, 5, 2, 13, 45, 10);
  controls.m_dtEndPicker = Day(2010, 4, 30, 8, 0, 0);
  DateRange range;
  ComputeDateRange(controls, Day(2010, 6, 1), range);
  EXPECT_FALSE(range.m_bAllDates);
  EXPECT_EQ(range.m_dtStart, Day(2010, 5, 2));
  EXPECT_EQ(range.m_dtEnd, Day(2010, 4, 30, 23, 59, 59));
  EXPECT_TRUE(range.m_dtStart > range.m_dtEnd);  // accepted; it selects nothing
}

// The default start goes back by the length of the month before: 31 July less June's 30 days is 1
// July.
TEST(DateRangeTest, StartPickerDefaultsToThePreviousMonthsLength) {
  EXPECT_EQ(DefaultStartDate(Day(2011, 1, 15)), Day(2010, 12, 15));  // December: 31 days
  EXPECT_EQ(DefaultStartDate(Day(2012, 3, 1)), Day(2012, 2, 1));     // leap February: 29 days
  EXPECT_EQ(DefaultStartDate(Day(2010, 3, 10)), Day(2010, 2, 10));   // common February: 28 days
  EXPECT_EQ(DefaultStartDate(Day(2010, 7, 31)), Day(2010, 7, 1));    // June: 30 days
}

}  // namespace
}  // namespace tellumar
