/*
 * Converts between calendar dates and the stored double: days since 1899-12-30, with the time of
 * day as a fraction. FromParts and GetParts convert through integer day numbers counted from
 * 1970-01-01 and shifted by kEpochDays; the accessors, Now, TodayUtc and DatePart build on those
 * two. Comparisons accept only valid values and order them through Continuous.
 */
#include "store/DateTime.h"

#include <cmath>
#include <ctime>

namespace tellumar {
namespace {

// The range an automation date can hold: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999;

// Days from 1970-01-01 to a proleptic Gregorian date (valid for any year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are shifted to start in March, so the leap day falls at a year's end. The constant
  // 719468 moves the origin so that 1970-01-01 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Inverse of DaysFromCivil. It finds the 400-year era, then the year and the March-based day
  // within it, and maps the months back to 3 through 12 and 1 through 2, with the year adjusted.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// Negative, since the epoch lies before 1970. Subtracting it turns a 1970-based count into the
// stored day number, and GetParts adds it back.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Before the epoch the time of day is subtracted from a negative day number, so the raw double
// is not monotonic there; this maps it onto a continuous scale for ordering.
double Continuous(double v) {
  if (v >= 0) return v;
  const double c = std::ceil(v);
  // Example: 1899-12-29 06:00 is stored as -1.25 and 12:00 as -1.5. These map to -0.75 and -0.5,
  // so the earlier time compares smaller again.
  return c - (v - c);
}

}  // namespace

CDateTime CDateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
  // Any field out of range, such as 29 February in a non-leap year, gives an invalid value holding
  // 0.0.
  if (year < kFirstCalendarYear || year > kLastCalendarYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return CDateTime(0.0, invalid);
  const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays);
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  return CDateTime(days >= 0 ? days + time : days - time, valid);
}

CDateTime CDateTime::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

CDateTime CDateTime::TodayUtc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

bool CDateTime::GetParts(int& year, int& month, int& day, int& hour, int& minute, int& second) const {
  if (m_status != valid || !(m_dt >= kMinDate && m_dt <= kMaxDate)) return false;
  int64_t days = static_cast<int64_t>(std::trunc(m_dt));
  // Round to the nearest second so that values written as x.99999999 show the intended time.
  int64_t seconds = std::llround(std::fabs(m_dt - std::trunc(m_dt)) * 86400.0);
  // Rounding can reach a full day, e.g. at 0.99999999; the value then becomes midnight of the
  // following day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  CivilFromDays(days + kEpochDays, year, month, day);
  hour = static_cast<int>(seconds / 3600);
  minute = static_cast<int>(seconds / 60 % 60);
  second = static_cast<int>(seconds % 60);
  return true;
}

namespace {
template <int Index>
int Part(const CDateTime& d) {
  int p[6];
  if (!d.GetParts(p[0], p[1], p[2], p[3], p[4], p[5])) return -1;
  return p[Index];
}
}  // namespace

int CDateTime::GetYear() const { return Part<0>(*this); }
int CDateTime::GetMonth() const { return Part<1>(*this); }
int CDateTime::GetDay() const { return Part<2>(*this); }
int CDateTime::GetHour() const { return Part<3>(*this); }
int CDateTime::GetMinute() const { return Part<4>(*this); }

int CDateTime::GetDayOfWeek() const {
  int y, m, d, h, mi, s;
  if (!GetParts(y, m, d, h, mi, s)) return -1;
  // Day 0 was a Saturday, so adding 6 numbers the days from Sunday 0 to Saturday 6. The second
  // modulo lifts negative remainders, so day -1 gives 5, Friday.
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kEpochDays;
  // 1899-12-30 was a Saturday.
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

CDateTime CDateTime::DatePart() const {
  int y, m, d, h, mi, s;
  if (!GetParts(y, m, d, h, mi, s)) return *this;
  return FromParts(y, m, d);
}

bool operator<(const CDateTime& a, const CDateTime& b) {
  // Any non-valid operand makes every ordering operator false, so !(a < b) does not imply a >= b.
  return a.IsValid() && b.IsValid() && Continuous(a.m_dt) < Continuous(b.m_dt);
}
bool operator>(const CDateTime& a, const CDateTime& b) {
  return a.IsValid() && b.IsValid() && Continuous(a.m_dt) > Continuous(b.m_dt);
}
bool operator<=(const CDateTime& a, const CDateTime& b) {
  return a.IsValid() && b.IsValid() && Continuous(a.m_dt) <= Continuous(b.m_dt);
}
bool operator>=(const CDateTime& a, const CDateTime& b) {
  return a.IsValid() && b.IsValid() && Continuous(a.m_dt) >= Continuous(b.m_dt);
}
bool operator==(const CDateTime& a, const CDateTime& b) {
  if (a.m_status != b.m_status) return false;
  if (a.m_status == CDateTime::valid) return a.m_dt == b.m_dt;
  // Two null values are equal; two invalid ones never are.
  return a.m_status == CDateTime::null;
}

}  // namespace tellumar
