#pragma once
// What the charts compute: the selection of records they are drawn from, the per-date series
// with its grouping into at most one point per pixel, the slot tally of the pies, the weekday
// averages of the bars and the steps of the value axes. The canvas, the printed and exported
// pages and tellumar-cli all draw or print from these, so each figure is computed once.
//
// Every number handed on from here is finite: a missing day, an empty slot, a weekday without
// results or an axis without a positive maximum is marked as such, never a 0/0.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/DateRange.h"
#include "store/Account.h"
#include "store/DateTime.h"
#include "store/TestData.h"

namespace tellumar {

class CStore;

enum ChartKind : int32_t {
  kChartPerDate = 0,
  kChartSlotPie = 1,
  kChartWeekday = 2,
  kChartAll = 3,
};

// What the charts were (applied) or are to be (current) built from.
struct ChartSelection {
  int32_t m_nAccount = -1;
  int32_t m_nChartKind = -1;
  int32_t m_nChartCategory = -1;
  bool m_bAllDates = false;
  CDateTime m_dtStart;
  CDateTime m_dtEnd;
  CDateTime m_dtStamp;  // the account's m_dtLastUpdate when the records were read
  int32_t m_nUnit = 0;
  int32_t m_nLang = -1;
};

// The records a selection holds: copies, in stored order.
using ChartRecords = std::vector<TestValue>;

// Whether the applied selection was built from what `current` asks for now and from the
// account's records as they are (its change stamp).
bool IsSelectionCurrent(const ChartSelection& applied, const ChartSelection& current, const AccountInfo& account);

// Fills `records` with the account's records of the current category and range, year file by
// year file, and makes `applied` the current selection with the account's stamp. A year file
// that cannot be read adds what could be read of it; `damagedFiles` counts such files.
void LoadSelection(CStore& store, const CAccount& account, const ChartSelection& current, ChartRecords& records,
                   ChartSelection& applied, int* damagedFiles = nullptr);

// The chart a kind shows for a category: other categories than glucose have the per-date chart
// only.
int32_t EffectiveChartKind(int32_t kind, int32_t category);
// Screen pages of the canvas (and printed pages): all three charts on glucose, else one.
int ChartPageCount(const ChartSelection& selection);

// ---- per-date chart ---------------------------------------------------------------------------

// One calendar day: after BuildDailySeries `average` is the day's mean in the stored unit.
struct DayPoint {
  CDateTime day;
  float average = 0.0f;
  int32_t count = 0;
};

// The days of the results (markers skipped), in the order of their first result.
std::vector<DayPoint> BuildDailySeries(const ChartRecords& records);

// "%Y/%m/%d", as the charts label dates; empty for a date that is none.
std::string ChartDateText(const CDateTime& date);

// A plotted point: a run of consecutive days averaged, in the display unit.
struct ChartPoint {
  CDateTime date;  // the run's first day
  float value = 0.0f;
};

// The display value of a stored value of `category` in `unit` (the charts' own factors).
double ChartDisplayValue(int32_t category, double stored, int32_t unit);

// Days grouped into at most `width` points: runs of ceil(D / width) days, each the mean of its
// day averages. Empty for no days or no width.
std::vector<ChartPoint> GroupDays(const std::vector<DayPoint>& days, int width, int32_t category, int32_t unit);

// The value axis's maximum: the glucose targets' band with a third to spare, raised to every day
// average, plus 10 %. 0 when nothing positive is to be shown (no usable axis).
double PerDateMaximum(const std::vector<DayPoint>& days, int32_t category, int32_t unit, const AccountInfo& account);

// ---- slot pies --------------------------------------------------------------------------------

enum SlotClass : int { kClassBelow = 0, kClassWithin = 1, kClassAbove = 2 };
inline constexpr int kClassCount = 3;

// Per slot and class: the count, then the pie's angle in degrees.
struct SlotTally {
  std::array<std::array<int32_t, kClassCount>, 7> counts{};
  std::array<std::array<float, kClassCount>, 7> degrees{};

  bool HasData(int slot) const { return counts[slot][0] + counts[slot][1] + counts[slot][2] > 0; }
};

// The glucose results counted per slot and class against the slot's targets.
SlotTally BuildSlotTally(const ChartRecords& records, const AccountInfo& account, int32_t unit);

// The three percentage labels of a slot, the last taking the rest so they add up to 100.
std::array<int, kClassCount> SlotPercents(const SlotTally& tally, int slot);

// ---- weekday bars -----------------------------------------------------------------------------

struct WeekdayTally {
  std::array<int32_t, 7> count{};  // Sunday .. Saturday
  std::array<float, 7> sum{};

  bool HasData(int day) const { return count[day] > 0; }
  // The day's mean; only for a day with data.
  float Average(int day) const { return sum[day] / static_cast<float>(count[day]); }
  // The largest mean plus 10 %; 0 when no day has a positive mean (no usable axis).
  double Maximum() const;
};

WeekdayTally BuildWeekdayTally(const ChartRecords& records, int32_t unit);

// ---- value axes -------------------------------------------------------------------------------

enum class ChartAxis { PerDate, Weekday };

// The distance between value ticks for an axis of `maximum`; 0 for an axis without a maximum.
double TickStep(double maximum, ChartAxis axis);
// Ticks at k x step for k = 0 .. TickCount - 1 (none for an unusable axis).
int TickCount(double maximum, double step);

}  // namespace tellumar
