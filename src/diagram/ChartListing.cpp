/*
 * Turns chart figures into tab-separated lines. ChartListing picks sections from the effective
 * chart kind and appends them in order: per-date points and axis, then slot percentages, then
 * weekday counts and averages. Each section takes its numbers from the ChartStats helpers and
 * prints values with two decimals through Fixed2.
 */
#include "diagram/ChartListing.h"

#include <cstdio>

namespace tellumar {
namespace {

std::string Fixed2(double value) {
  char text[64];
  // For example, 7 becomes "7.00" and 0.5 becomes "0.50".
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string AxisLine(const char* name, double maximum, double step) {
  return std::string("axis\t") + name + '\t' + Fixed2(maximum) + '\t' + Fixed2(step);
}

void ListPerDate(const ChartRecords& records, const ChartSelection& selection, const AccountInfo& account, int width,
                 std::vector<std::string>& lines) {
  const std::vector<DayPoint> days = BuildDailySeries(records);
  const int32_t category = selection.m_nChartCategory;
  // GroupDays averages runs of consecutive days so at most `width` points remain: 1300 days at
  // width 654 give groups of two, and so 650 points.
  for (const ChartPoint& point : GroupDays(days, width, category, selection.m_nUnit))
    lines.push_back("point\t" + ChartDateText(point.date) + '\t' + Fixed2(point.value));
  // The axis maximum comes from the ungrouped day averages with headroom added, so it can exceed
  // every listed point.
  const double maximum = PerDateMaximum(days, category, selection.m_nUnit, account);
  lines.push_back(AxisLine("perdate", maximum, TickStep(maximum, ChartAxis::PerDate)));
}

void ListSlots(const ChartRecords& records, const ChartSelection& selection, const AccountInfo& account,
               std::vector<std::string>& lines) {
  const SlotTally tally = BuildSlotTally(records, account, selection.m_nUnit);
  for (int slot = 0; slot < 7; ++slot) {
    std::string line = "slot\t" + std::to_string(slot);
    if (!tally.HasData(slot)) {
      lines.push_back(line + "\tNo data");
      continue;
    }
    // The above share is 100 minus the other two, so each slot's three percentages total exactly
    // 100.
    for (int percent : SlotPercents(tally, slot)) line += '\t' + std::to_string(percent) + '%';
    lines.push_back(line);
  }
}

void ListWeekdays(const ChartRecords& records, const ChartSelection& selection, std::vector<std::string>& lines) {
  const WeekdayTally tally = BuildWeekdayTally(records, selection.m_nUnit);
  for (int day = 0; day < 7; ++day) {
    // Every weekday gets a line; a day without results still shows its count, with "-" as its
    // average.
    lines.push_back("weekday\t" + std::to_string(day) + '\t' + std::to_string(tally.count[day]) + '\t' +
                    (tally.HasData(day) ? Fixed2(tally.Average(day)) : std::string("-")));
  }
  const double maximum = tally.Maximum();
  lines.push_back(AxisLine("weekday", maximum, TickStep(maximum, ChartAxis::Weekday)));
}

}  // namespace

std::vector<std::string> ChartListing(const ChartRecords& records, const ChartSelection& selection,
                                      const AccountInfo& account, int perDateWidth) {
  std::vector<std::string> lines;
  // Any category other than glucose is forced to the per-date kind, so only the first section can
  // appear for it.
  const int32_t kind = EffectiveChartKind(selection.m_nChartKind, selection.m_nChartCategory);
  if (kind == kChartPerDate || kind == kChartAll) ListPerDate(records, selection, account, perDateWidth, lines);
  if (kind == kChartSlotPie || kind == kChartAll) ListSlots(records, selection, account, lines);
  if (kind == kChartWeekday || kind == kChartAll) ListWeekdays(records, selection, lines);
  return lines;
}

}  // namespace tellumar
