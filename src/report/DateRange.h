#pragma once
// The date range that the report and the diagram pages select their records by. Both pages have
// the same controls (a range list and two date pickers behind a radio pair) and compute their
// range here, so a "Last one month" report and chart always cover the same days.

#include "store/DateTime.h"

namespace tellumar {

// Items of the range list, in list order.
enum RangeChoice : int {
  kRangeNone = -1,  // no item selected: today only
  kRangeOneMonth = 0,
  kRangeTwoMonths = 1,
  kRangeThreeMonths = 2,
  kRangeHalfYear = 3,
  kRangeOneYear = 4,
  kRangeAllDates = 5,
};

// What the range controls show. Only the calendar dates of the pickers count.
struct RangeControls {
  bool m_bSelectDate = false;  // the "Select date" radio is on (else "Select range")
  int m_nRangeSel = kRangeAllDates;
  CDateTime m_dtStartPicker;
  CDateTime m_dtEndPicker;
};

// The selected range. Start and end are inclusive; both are ignored while m_bAllDates holds.
struct DateRange {
  CDateTime m_dtStart;
  CDateTime m_dtEnd;
  bool m_bAllDates = false;
};

// Sets `range` from the controls on the local date `today`. In date mode: start picker's day at
// 00:00:00 to end picker's day at 23:59:59 (a start after the end selects nothing). In range mode
// the end is today at 23:59:59 and the start today at 00:00:00 less the days of the last N whole
// calendar months (RangeMonthsDays); "All date" sets m_bAllDates and leaves the start as it was.
void ComputeDateRange(const RangeControls& controls, const CDateTime& today, DateRange& range);

// Days from the first day of the month `months` months before today's month to the first day of
// today's month (0 for no months). On 15 March 2010: 1 month 28, 2 months 59, 12 months 365.
int RangeMonthsDays(const CDateTime& today, int months);

// The start picker's date when a page is created: today less the length of the previous
// calendar month (31 in January, for December).
CDateTime DefaultStartDate(const CDateTime& today);

// Today's local calendar date at 00:00:00.
CDateTime LocalToday();

}  // namespace tellumar
