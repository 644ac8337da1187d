#include "report/DateRange.h"

namespace tellumar {
namespace {

// Months covered by each range item up to "Last one year"; "All date" has no span.
constexpr int kRangeMonths[] = {1, 2, 3, 6, 12};

CDateTime DayStart(const CDateTime& day) {
  return CDateTime::FromParts(day.GetYear(), day.GetMonth(), day.GetDay());
}

CDateTime DayEnd(const CDateTime& day) {
  return CDateTime::FromParts(day.GetYear(), day.GetMonth(), day.GetDay(), 23, 59, 59);
}

// The first day of the month `back` months before the month of `day`.
CDateTime FirstOfMonthBefore(const CDateTime& day, int back) {
  int year = day.GetYear();
  int month = day.GetMonth() - back;
  while (month < 1) {
    month += 12;
    --year;
  }
  return CDateTime::FromParts(year, month, 1);
}

// Whole days between two midnights. Both lie after 1899, so their day numbers are exact.
int DaysBetween(const CDateTime& from, const CDateTime& to) {
  return static_cast<int>(to.m_dt - from.m_dt);
}

}  // namespace

int RangeMonthsDays(const CDateTime& today, int months) {
  if (months <= 0 || !today.IsValid()) return 0;
  return DaysBetween(FirstOfMonthBefore(today, months), FirstOfMonthBefore(today, 0));
}

void ComputeDateRange(const RangeControls& controls, const CDateTime& today, DateRange& range) {
  if (controls.m_bSelectDate) {
    range.m_dtStart = DayStart(controls.m_dtStartPicker);
    range.m_dtEnd = DayEnd(controls.m_dtEndPicker);
    range.m_bAllDates = false;
    return;
  }
  range.m_dtEnd = DayEnd(today);
  range.m_bAllDates = false;
  if (controls.m_nRangeSel == kRangeAllDates) {
    range.m_bAllDates = true;
    return;
  }
  const bool listed = controls.m_nRangeSel >= kRangeOneMonth && controls.m_nRangeSel <= kRangeOneYear;
  const int days = listed ? RangeMonthsDays(today, kRangeMonths[controls.m_nRangeSel]) : 0;
  // Counted back from today's midnight rather than subtracting "D days 23:59:59" from the end, so
  // the start is exactly 00:00:00 and a result at midnight is never lost to rounding.
  const CDateTime midnight = DayStart(today);
  range.m_dtStart = CDateTime(midnight.m_dt - days, midnight.m_status);
}

CDateTime DefaultStartDate(const CDateTime& today) {
  const CDateTime midnight = DayStart(today);
  return CDateTime(midnight.m_dt - RangeMonthsDays(today, 1), midnight.m_status);
}

CDateTime LocalToday() { return CDateTime::Now().DatePart(); }

}  // namespace tellumar
