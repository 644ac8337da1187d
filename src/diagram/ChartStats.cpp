#include "diagram/ChartStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "settings/SettingsRules.h"
#include "store/Store.h"

namespace tellumar {
namespace {

// The meter's "Lo." and "Hi." results are not numbers to average or classify. Neither is a value
// a damaged record file may hold (NaN, infinity): charted, it would poison every average.
bool IsMarker(float value) { return value == kValueLow || value == kValueHigh; }
bool IsChartable(float value) { return std::isfinite(value) && !IsMarker(value); }

// An axis maximum the painter can divide by.
double UsableMaximum(double maximum) { return std::isfinite(maximum) && maximum > 0.0 ? maximum : 0.0; }

constexpr double kAxisHeadroom = 1.1;
// More ticks than this never fit an axis; only absurd targets could ask for them.
constexpr int kMaxTicks = 1000;

}  // namespace

bool IsSelectionCurrent(const ChartSelection& applied, const ChartSelection& current, const AccountInfo& account) {
  if (account.m_dtLastUpdate != applied.m_dtStamp) return false;
  if (current.m_nChartCategory != applied.m_nChartCategory) return false;
  if (current.m_nChartKind != applied.m_nChartKind) return false;
  if (current.m_bAllDates != applied.m_bAllDates) return false;
  if (!current.m_bAllDates && (current.m_dtStart != applied.m_dtStart || current.m_dtEnd != applied.m_dtEnd))
    return false;
  return current.m_nAccount == applied.m_nAccount;
}

void LoadSelection(CStore& store, const CAccount& account, const ChartSelection& current, ChartRecords& records,
                   ChartSelection& applied, int* damagedFiles) {
  records.clear();
  const AccountInfo& info = account.Info();
  int firstYear = 0, lastYear = -1;
  if (!RecordYears(info, firstYear, lastYear)) lastYear = firstYear - 1;
  if (!current.m_bAllDates) {
    // Only the years the range touches have files worth opening; an unreadable range has none.
    if (!current.m_dtStart.IsValid() || !current.m_dtEnd.IsValid()) {
      lastYear = firstYear - 1;
    } else {
      firstYear = std::max(firstYear, current.m_dtStart.GetYear());
      lastYear = std::min(lastYear, current.m_dtEnd.GetYear());
    }
  }
  for (int year = firstYear; year <= lastYear; ++year) {
    std::unique_ptr<CTestDataList> list;
    LoadProblem problem;
    if (!store.LoadYear(&account, year, list, &problem) || !list) continue;
    if (problem.damaged && damagedFiles) ++*damagedFiles;
    for (const auto& record : *list) {
      const TestValue& value = record->Value();
      if (value.m_nCategory != current.m_nChartCategory) continue;
      // Comparisons with an invalid date are false: such a record only shows under "All date".
      if (!current.m_bAllDates && !(current.m_dtStart <= value.m_dtTest && value.m_dtTest <= current.m_dtEnd))
        continue;
      records.push_back(value);
    }
  }
  applied.m_nAccount = current.m_nAccount;
  applied.m_nChartKind = current.m_nChartKind;
  applied.m_nChartCategory = current.m_nChartCategory;
  applied.m_bAllDates = current.m_bAllDates;
  applied.m_dtStart = current.m_dtStart;
  applied.m_dtEnd = current.m_dtEnd;
  applied.m_dtStamp = info.m_dtLastUpdate;
}

int32_t EffectiveChartKind(int32_t kind, int32_t category) { return category == kGlucose ? kind : kChartPerDate; }

int ChartPageCount(const ChartSelection& selection) {
  return selection.m_nChartKind == kChartAll && selection.m_nChartCategory == kGlucose ? 3 : 1;
}

std::vector<DayPoint> BuildDailySeries(const ChartRecords& records) {
  std::vector<DayPoint> days;
  // Index of each valid day among `days`: a search of the list for every record would make a
  // ten-year chart too slow to repaint while the mouse moves.
  std::unordered_map<double, size_t> dayIndex;
  std::vector<double> sums;
  for (const TestValue& record : records) {
    if (record.m_fValue < 0.0f || !IsChartable(record.m_fValue)) continue;
    int year, month, day, hour, minute, second;
    CDateTime date(0.0, CDateTime::invalid);
    if (record.m_dtTest.GetParts(year, month, day, hour, minute, second))
      date = CDateTime::FromParts(year, month, day);
    if (date.IsValid()) {
      auto [it, added] = dayIndex.try_emplace(date.m_dt, days.size());
      if (!added) {
        sums[it->second] += record.m_fValue;
        ++days[it->second].count;
        continue;
      }
    }
    // A day that is no date equals no other day, not even another such one.
    days.push_back(DayPoint{date, 0.0f, 1});
    sums.push_back(record.m_fValue);
  }
  for (size_t i = 0; i < days.size(); ++i)
    days[i].average = static_cast<float>(sums[i] / static_cast<double>(days[i].count));
  return days;
}

std::string ChartDateText(const CDateTime& date) {
  int year, month, day, hour, minute, second;
  if (!date.GetParts(year, month, day, hour, minute, second)) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
  return text;
}

double ChartDisplayValue(int32_t category, double stored, int32_t unit) {
  if (unit != kUnitMmolL) return stored;
  const double factor = UnitFactor(category);
  return factor > 0.0 ? stored / factor : stored;
}

std::vector<ChartPoint> GroupDays(const std::vector<DayPoint>& days, int width, int32_t category, int32_t unit) {
  std::vector<ChartPoint> points;
  const size_t count = days.size();
  if (count == 0 || width <= 0) return points;
  const size_t group = (count + static_cast<size_t>(width) - 1) / static_cast<size_t>(width);
  points.reserve((group + count - 1) / group);
  for (size_t first = 0; first < count; first += group) {
    const size_t last = std::min(first + group, count);
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) sum += days[i].average;
    const double mean = sum / static_cast<double>(last - first);
    points.push_back(ChartPoint{days[first].day, static_cast<float>(ChartDisplayValue(category, mean, unit))});
  }
  return points;
}

double PerDateMaximum(const std::vector<DayPoint>& days, int32_t category, int32_t unit, const AccountInfo& account) {
  double maximum = 0.0;
  if (category == kGlucose) {
    // The targets are held in the unit they are shown in.
    maximum = account.m_dHyperglycemia + (account.m_dHyperglycemia - account.m_dHypoglycemia) / 3.0;
  }
  for (const DayPoint& day : days) maximum = std::max(maximum, ChartDisplayValue(category, day.average, unit));
  return UsableMaximum(maximum * kAxisHeadroom);
}

SlotTally BuildSlotTally(const ChartRecords& records, const AccountInfo& account, int32_t unit) {
  SlotTally tally;
  for (const TestValue& record : records) {
    if (!IsChartable(record.m_fValue)) continue;
    // The pies chart glucose only, whatever the category's own factor would be.
    const double value = ChartDisplayValue(kGlucose, record.m_fValue, unit);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (!InSlot(account, slot, record.m_dtTest)) continue;
      switch (Classify(value, GetSlotTargets(account, slot))) {
        case Classification::Below: ++tally.counts[slot][kClassBelow]; break;
        case Classification::Within: ++tally.counts[slot][kClassWithin]; break;
        case Classification::Above: ++tally.counts[slot][kClassAbove]; break;
        case Classification::None: break;
      }
    }
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const int32_t total = tally.counts[slot][0] + tally.counts[slot][1] + tally.counts[slot][2];
    if (total == 0) continue;
    for (int c = 0; c < kClassCount; ++c)
      tally.degrees[slot][c] = static_cast<float>(tally.counts[slot][c]) * 360.0f / static_cast<float>(total);
  }
  return tally;
}

std::array<int, kClassCount> SlotPercents(const SlotTally& tally, int slot) {
  if (!tally.HasData(slot)) return {0, 0, 0};
  const auto percent = [&](int c) { return static_cast<int>(tally.degrees[slot][c] * 100.0f / 360.0f); };
  const int below = percent(kClassBelow);
  const int within = percent(kClassWithin);
  return {below, within, 100 - below - within};
}

double WeekdayTally::Maximum() const {
  double largest = 0.0;
  for (int day = 0; day < 7; ++day) {
    if (HasData(day)) largest = std::max(largest, static_cast<double>(Average(day)));
  }
  return UsableMaximum(largest * kAxisHeadroom);
}

WeekdayTally BuildWeekdayTally(const ChartRecords& records, int32_t unit) {
  WeekdayTally tally;
  for (const TestValue& record : records) {
    const int day = record.m_dtTest.GetDayOfWeek();
    if (day < 0 || !IsChartable(record.m_fValue)) continue;
    ++tally.count[day];
    tally.sum[day] += static_cast<float>(ChartDisplayValue(kGlucose, record.m_fValue, unit));
  }
  return tally;
}

double TickStep(double maximum, ChartAxis axis) {
  if (UsableMaximum(maximum) == 0.0) return 0.0;
  const double s = maximum / 10.0;
  // Below one the weekday axis, which labels whole numbers, keeps a step of one.
  const bool fine = axis == ChartAxis::PerDate;
  if (s <= 0.1) return fine ? 0.1 : 1.0;
  if (s <= 0.2) return fine ? 0.2 : 1.0;
  if (s <= 0.5) return fine ? 0.5 : 1.0;
  if (s <= 1.0) return 1.0;
  if (s <= 5.0) return std::floor(s);  // 1, 2, 3 or 4
  if (s <= 10.0) return 10.0;
  if (s <= 20.0) return 20.0;
  // Whole-number arithmetic in doubles: exact, and no overflow for an absurd target.
  if (s < 100.0) return std::floor((std::floor(s) + 49.0) / 50.0) * 50.0;
  return std::floor((std::floor(s) + 99.0) / 100.0) * 100.0;
}

int TickCount(double maximum, double step) {
  if (UsableMaximum(maximum) == 0.0 || !(step > 0.0)) return 0;
  const double last = std::floor(maximum / step);
  return static_cast<int>(std::min(last, static_cast<double>(kMaxTicks - 1))) + 1;
}

}  // namespace tellumar
