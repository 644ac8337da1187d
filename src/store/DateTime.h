#pragma once
// An OLE automation date: days since 1899-12-30 00:00 as a double (the fraction is the time of
// day; before the epoch the integral part is negative and the time of day is still added), with
// a status. This is how the store files and every page hold dates and times.

#include <cstdint>

namespace tellumar {

// The calendar years a date-time can hold.
inline constexpr int kFirstCalendarYear = 100;
inline constexpr int kLastCalendarYear = 9999;

struct CDateTime {
  enum Status : int32_t { valid = 0, invalid = 1, null = 2 };

  double m_dt = 0.0;
  int32_t m_status = valid;

  CDateTime() = default;
  CDateTime(double dt, int32_t status = valid) : m_dt(dt), m_status(status) {}

  // From calendar parts; a combination that is no calendar date or time gives status invalid.
  static CDateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // The current local date and time, and today's UTC calendar date at 00:00:00.
  static CDateTime Now();
  static CDateTime TodayUtc();

  bool IsValid() const { return m_status == valid; }

  // Calendar parts of a valid value (false for any other status). dayOfWeek: 0 Sunday .. 6 Saturday.
  bool GetParts(int& year, int& month, int& day, int& hour, int& minute, int& second) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetDayOfWeek() const;
  CDateTime DatePart() const;  // same day, 00:00

  // Comparisons are false unless both sides are valid; equality holds for two valid values with
  // the same double or for two null values, never for invalid ones.
  friend bool operator<(const CDateTime& a, const CDateTime& b);
  friend bool operator>(const CDateTime& a, const CDateTime& b);
  friend bool operator<=(const CDateTime& a, const CDateTime& b);
  friend bool operator>=(const CDateTime& a, const CDateTime& b);
  friend bool operator==(const CDateTime& a, const CDateTime& b);
  friend bool operator!=(const CDateTime& a, const CDateTime& b) { return !(a == b); }
};

}  // namespace tellumar
