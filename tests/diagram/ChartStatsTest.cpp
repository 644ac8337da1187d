// The figures behind the charts, checked against cases worked out by hand: which records a
// selection holds, when it must be read again, the per-date series and its grouping, the axis
// maxima and steps, the slot pies' counts and percentages and the weekday averages.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartFixture.h"
#include "diagram/ChartListing.h"
#include "diagram/ChartStats.h"
#include "settings/SettingsRules.h"

namespace tellumar {
namespace {

using test::At;
using test::Result;

ChartSelection Current(int32_t account, int32_t category, bool allDates, CDateTime start = {}, CDateTime end = {}) {
  ChartSelection current;
  current.m_nAccount = account;
  current.m_nChartKind = kChartAll;
  current.m_nChartCategory = category;
  current.m_bAllDates = allDates;
  current.m_dtStart = start;
  current.m_dtEnd = end;
  return current;
}

std::vector<float> Values(const ChartRecords& records) {
  std::vector<float> values;
  for (const TestValue& r : records) values.push_back(r.m_fValue);
  return values;
}

class ChartSelectionTest : public test::ChartStoreFixture {};

// Each stored result is aimed at one edge of the selection: 1 and 4 lie one second outside the
// range, 2 and 3 sit exactly on its ends, and 99 and 98 are other categories on a day inside it.
TEST_F(ChartSelectionTest, LoadSelectionTakesTheCategoryAndWholeDaysOfTheRange) {
  Store({
      Result(At(2010, 12, 31, 23, 59, 59), 1),
      Result(At(2011, 1, 1, 0, 0, 0), 2),         // the range's first instant
      Result(At(2011, 1, 1, 9), 99, kPanelCholesterol),
      Result(At(2011, 1, 1, 10), 98, kCholesterol),
      Result(At(2011, 2, 28, 23, 59, 59), 3),     // its last instant
      Result(At(2011, 3, 1, 0, 0, 0), 4),
      Result(CDateTime(0.0, CDateTime::invalid), 5),
  });
  ChartRecords records;
  ChartSelection applied;
  // The range runs from 00:00:00 on 1 January to 23:59:59 on 28 February, so only 2 and 3 are
  // expected; 1 and 4 fall one second before and after it.
  const ChartSelection range = Current(m_id, kGlucose, false, At(2011, 1, 1, 0, 0, 0), At(2011, 2, 28, 23, 59, 59));
  LoadSelection(*m_store, Account(), range, records, applied);
  EXPECT_EQ(Values(records), (std::vector<float>{2, 3}));

  LoadSelection(*m_store, Account(), Current(m_id, kGlucose, true), records, applied);
  // Store puts the 2010 result and the undated one (undatedYear defaults to 2010) into the 2010
  // file in that order, and the rest into 2011, so reading all years gives 1, 5, then 2, 3, 4.
  EXPECT_EQ(Values(records), (std::vector<float>{1, 5, 2, 3, 4})) << "every year in stored order, the undated one included";

  // A panel's cholesterol is its own category; only the exact code is charted.
  LoadSelection(*m_store, Account(), Current(m_id, kCholesterol, true), records, applied);
  // Only the result with value 98 carries kCholesterol; the 99 carries kPanelCholesterol and is
  // left out.
  EXPECT_EQ(Values(records), (std::vector<float>{98}));

  // A start after the end selects nothing.
  LoadSelection(*m_store, Account(), Current(m_id, kGlucose, false, At(2011, 3, 1, 0), At(2011, 1, 1, 23)), records,
                applied);
  // The previous call left {98} in records; finding it empty shows LoadSelection replaces the
  // records rather than appending to them.
  EXPECT_TRUE(records.empty());
}

TEST_F(ChartSelectionTest, SelectionIsReadAgainOnlyWhenSomethingItDependsOnChanged) {
  Store({Result(At(2011, 5, 2), 120)});
  ChartRecords records;
  ChartSelection applied;
  // A default-constructed applied selection never matches, so the sheet's first refresh always
  // reads the store.
  EXPECT_FALSE(IsSelectionCurrent(applied, Current(m_id, kGlucose, true), Info())) << "the first refresh loads";

  const ChartSelection current = Current(m_id, kGlucose, false, At(2011, 1, 1, 0), At(2011, 6, 1, 23, 59, 59));
  LoadSelection(*m_store, Account(), current, records, applied);
  // LoadSelection copies the account's change stamp into applied; comparing that stamp with the
  // account's is how a later download is noticed.
  EXPECT_EQ(applied.m_dtStamp, Info().m_dtLastUpdate);
  EXPECT_TRUE(IsSelectionCurrent(applied, current, Info()));

  struct Change {
    const char* name;
    void (*apply)(ChartSelection&);
  };
  // Each entry changes one field of a copy of current, and every one must make the applied
  // selection stale; the account entry adds one to the id so it can never equal the loaded one.
  const Change changes[] = {
      {"kind", [](ChartSelection& s) { s.m_nChartKind = kChartWeekday; }},
      {"category", [](ChartSelection& s) { s.m_nChartCategory = kUricAcid; }},
      {"all dates", [](ChartSelection& s) { s.m_bAllDates = true; }},
      {"start", [](ChartSelection& s) { s.m_dtStart = At(2011, 1, 2, 0); }},
      {"end", [](ChartSelection& s) { s.m_dtEnd = At(2011, 6, 2, 23, 59, 59); }},
      {"account", [](ChartSelection& s) { s.m_nAccount += 1; }},
  };
  for (const Change& change : changes) {
    ChartSelection changed = current;
    change.apply(changed);
    EXPECT_FALSE(IsSelectionCurrent(applied, changed, Info())) << change.name;
  }
  // Unit and language are not part of it: they redraw without reading again.
  ChartSelection relabelled = current;
  // Unit and language are set away from current's defaults, so a match here shows
  // IsSelectionCurrent ignores them.
  relabelled.m_nUnit = 1;
  relabelled.m_nLang = 2;
  EXPECT_TRUE(IsSelectionCurrent(applied, relabelled, Info()));

  // Under "All date" the range's ends do not matter.
  LoadSelection(*m_store, Account(), Current(m_id, kGlucose, true, At(2011, 1, 1, 0)), records, applied);
  // Both selections have m_bAllDates set, so the start moving from 2011 to 2000 still counts as
  // current.
  EXPECT_TRUE(IsSelectionCurrent(applied, Current(m_id, kGlucose, true, At(2000, 1, 1, 0)), Info()));

  // A download moves the stamp on.
  Store({Result(At(2011, 5, 3), 130)});
  // Store moved m_dtLastUpdate on by one day (m_dt + 1.0), so it no longer equals
  // applied.m_dtStamp.
  EXPECT_FALSE(IsSelectionCurrent(applied, Current(m_id, kGlucose, true), Info()));
}

TEST(ChartSeriesTest, DaysAverageTheirResultsInTheOrderOfTheirFirstResult) {
  const ChartRecords records = {
      Result(At(2011, 3, 2, 8), 100), Result(At(2011, 3, 1, 8), 90),  Result(At(2011, 3, 2, 20), 150),
      Result(At(2011, 3, 2, 21), kValueLow), Result(At(2011, 3, 1, 9), kValueHigh), Result(At(2011, 3, 1, 9), -5),
      Result(At(2011, 3, 3, 7), NAN), Result(CDateTime(0.0, CDateTime::invalid), 70),
      Result(CDateTime(0.0, CDateTime::invalid), 80),
  };
  // Expected days: 2 March first, since its result comes first, averaging 100 and 150 while the
  // kValueLow marker is skipped; 1 March holds 90, with kValueHigh and -5 left out; the NaN result
  // on 3 March adds no day; each undated result stands alone.
  const std::vector<DayPoint> days = BuildDailySeries(records);
  ASSERT_EQ(days.size(), 4u);
  // A day's date is its midnight, not the time of its first result.
  EXPECT_EQ(days[0].day, CDateTime::FromParts(2011, 3, 2));
  EXPECT_FLOAT_EQ(days[0].average, 125.0f);
  // count holds only the results that went into the average, here 100 and 150.
  EXPECT_EQ(days[0].count, 2);
  EXPECT_EQ(days[1].day, CDateTime::FromParts(2011, 3, 1));
  EXPECT_FLOAT_EQ(days[1].average, 90.0f);
  // A result without a date is a day of its own: such days never equal each other.
  EXPECT_FALSE(days[2].day.IsValid());
  EXPECT_FLOAT_EQ(days[2].average, 70.0f);
  EXPECT_FLOAT_EQ(days[3].average, 80.0f);
}

TEST(ChartSeriesTest, SevenHundredDaysOnSixHundredTwentyPixelsArePairedIntoThreeHundredFiftyPoints) {
  std::vector<DayPoint> days;
  for (int i = 0; i < 700; ++i) days.push_back({CDateTime(40000.0 + i), static_cast<float>(i), 1});
  // 700 days exceed the 620-pixel width, so days are taken in pairs: point k starts on day 2k and
  // averages values 2k and 2k+1, e.g. point 1 is day 40002 with (2 + 3) / 2 = 2.5.
  const std::vector<ChartPoint> points = GroupDays(days, 620, kGlucose, kUnitMgDl);
  ASSERT_EQ(points.size(), 350u);
  for (size_t k : {size_t{0}, size_t{1}, size_t{349}}) {
    EXPECT_EQ(points[k].date, CDateTime(40000.0 + 2 * k));
    EXPECT_FLOAT_EQ(points[k].value, 2.0f * k + 0.5f);
  }
  // 621 days take groups of two as well; the last point is a lone day.
  days.resize(621);
  const std::vector<ChartPoint> odd = GroupDays(days, 620, kGlucose, kUnitMgDl);
  // 621 also exceeds 620, so pairs again: 310 full pairs plus day 620 alone makes 311 points, the
  // last worth 620.
  ASSERT_EQ(odd.size(), 311u);
  EXPECT_FLOAT_EQ(odd.back().value, 620.0f);
  // Up to the width every day is a point; the mean is converted after averaging.
  days.resize(3);
  const std::vector<ChartPoint> mmol = GroupDays(days, 620, kUricAcid, kUnitMmolL);
  ASSERT_EQ(mmol.size(), 3u);
  // Day 2 has the mean 2, and the expected value is 2 divided by 16.81, the factor this test
  // expects for uric acid in mmol/L.
  EXPECT_FLOAT_EQ(mmol[2].value, static_cast<float>(2.0 / 16.81));
  // No days give no points, whatever the width.
  EXPECT_TRUE(GroupDays({}, 620, kGlucose, kUnitMgDl).empty());
}

TEST(ChartAxisTest, PerDateMaximumStartsFromTheGlucoseTargetsBand) {
  AccountInfo account = MakeDefaultAccountInfo(0, false);  // hyper 240, hypo 80
  std::vector<DayPoint> days = {{CDateTime(40000.0), 100.0f, 1}, {CDateTime(40001.0), 100.0f, 1}};
  const double maximum = PerDateMaximum(days, kGlucose, kUnitMgDl, account);
  // The expected maximum adds a third of the 160-wide band between the targets to 240, then 10 per
  // cent: (240 + 53.33) × 1.1 = 322.67.
  EXPECT_NEAR(maximum, (240 + 160.0 / 3) * 1.1, 1e-9);  // 322.67
  EXPECT_EQ(TickStep(maximum, ChartAxis::PerDate), 50.0);
  // With step 50 the ticks are 0, 50 … 300, seven in all; 350 would lie above 322.67.
  EXPECT_EQ(TickCount(maximum, 50.0), 7);  // 0, 50 .. 300

  // A higher day raises it; other categories start from nothing.
  days.push_back({CDateTime(40002.0), 400.0f, 1});
  // 400 × 1.1 = 440 is above the band's 322.67, so the highest day sets the axis.
  EXPECT_NEAR(PerDateMaximum(days, kGlucose, kUnitMgDl, account), 440.0, 1e-4);
  // For uric acid no band applies: 400 / 16.81 × 1.1 ≈ 26.17.
  EXPECT_NEAR(PerDateMaximum(days, kUricAcid, kUnitMmolL, account), 400.0 / 16.81 * 1.1, 1e-4);
  // No day and no band: no axis to divide by, and no steps on it.
  EXPECT_EQ(PerDateMaximum({}, kHdl, kUnitMgDl, account), 0.0);
  EXPECT_EQ(TickStep(0.0, ChartAxis::PerDate), 0.0);
  EXPECT_EQ(TickCount(0.0, 1.0), 0);
  account.m_dHyperglycemia = -10;  // targets are stored as typed
  // With a negative upper target the band adds nothing, and without days the maximum stays 0.
  EXPECT_EQ(PerDateMaximum({}, kGlucose, kUnitMgDl, account), 0.0);
}

TEST(ChartAxisTest, TickStepFollowsTheTableForBothAxes) {
  struct Case {
    double maximum;
    double perDate;
    double weekday;
  };
  // Below 29.9 the per-date axis takes steps as small as 0.1, while the weekday axis never goes
  // below 1; from 29.9 up both rows agree.
  const Case cases[] = {
      {0.5, 0.1, 1},     {1.0, 0.1, 1},     {1.5, 0.2, 1},    {4.0, 0.5, 1},    {9.9, 1, 1},
      {10.0, 1, 1},      {19.9, 1, 1},      {29.9, 2, 2},     {30.0, 3, 3},     {49.0, 4, 4},
      {50.0, 5, 5},      {50.1, 10, 10},    {100.0, 10, 10},  {150.0, 20, 20},  {322.67, 50, 50},
      {990.0, 100, 100}, {999.0, 100, 100}, {1000.0, 100, 100}, {1500.0, 200, 200},
      {1e300, 1e299, 1e299},  // absurd targets: no integer overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    EXPECT_DOUBLE_EQ(TickStep(c.maximum, ChartAxis::PerDate), c.perDate);
    EXPECT_DOUBLE_EQ(TickStep(c.maximum, ChartAxis::Weekday), c.weekday);
  }
}

class SlotTallyTest : public ::testing::Test {
 protected:
  // The default account supplies the targets the cases quote: 70-130 before meals, 100-180 after
  // them, and 80 to 240 at night.
  AccountInfo m_account = MakeDefaultAccountInfo(0, false);
};

TEST_F(SlotTallyTest, BoundaryTimesBelongToNoSlotAndNightRunsOverMidnight) {
  const ChartRecords records = {
      Result(At(2011, 3, 1, 7, 0), 100),   // before breakfast, within 70-130
      Result(At(2011, 3, 1, 8, 0), 100),   // 08:00 exactly: between two slots, in neither
      Result(At(2011, 3, 1, 9, 0), 181),   // after breakfast, above 180
      Result(At(2011, 3, 1, 23, 0), 79),   // night, below 80
      Result(At(2011, 3, 1, 5, 0), 241),   // night on the same date, above 240
      Result(At(2011, 3, 1, 20, 0), 100),  // 20:00 exactly: neither after dinner nor night
      Result(At(2011, 3, 1, 11, 0), kValueLow),
      Result(At(2011, 3, 1, 11, 0), kValueHigh),
  };
  // Each slot's counts are {below, within, above}: 100 at 07:00 lands within, 181 at 09:00 above,
  // and the night's 79 and 241 below and above.
  const SlotTally tally = BuildSlotTally(records, m_account, kUnitMgDl);
  using Counts = std::array<int32_t, 3>;
  EXPECT_EQ(tally.counts[kSlotBeforeBreakfast], (Counts{0, 1, 0}));
  EXPECT_EQ(tally.counts[kSlotAfterBreakfast], (Counts{0, 0, 1}));
  EXPECT_EQ(tally.counts[kSlotBeforeLunch], (Counts{0, 0, 0})) << "markers are not counted";
  EXPECT_EQ(tally.counts[kSlotAfterDinner], (Counts{0, 0, 0}));
  EXPECT_EQ(tally.counts[kSlotNight], (Counts{1, 0, 1}));
  EXPECT_FALSE(tally.HasData(kSlotBeforeLunch));
  // The night has two results, one below, so that class takes half of the 360-degree pie.
  EXPECT_EQ(tally.degrees[kSlotNight][kClassBelow], 180.0f);
  EXPECT_EQ(SlotPercents(tally, kSlotBeforeBreakfast), (std::array<int, 3>{0, 100, 0}));
  EXPECT_EQ(SlotPercents(tally, kSlotNight), (std::array<int, 3>{50, 0, 50}));
}

TEST_F(SlotTallyTest, PercentagesAreTruncatedAndTheLastClassTakesTheRest) {
  struct Case {
    const char* name;
    std::vector<float> values;  // all before breakfast, targets 70-130
    std::array<int, 3> percents;
  };
  // Each share is truncated and the last class gets 100 minus the first two: for one in seven, 1/7
  // gives 14 and 6/7 gives 85, so "above" shows 1 with no result above; for two in three, 66 and
  // 33 leave 1.
  const Case cases[] = {
      {"one of each", {60, 100, 140}, {33, 33, 34}},
      {"two thirds below", {60, 60, 100}, {66, 33, 1}},
      {"one in seven", {60, 100, 100, 100, 100, 100, 100}, {14, 85, 1}},
      {"low and high limits are within", {70, 130}, {0, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartRecords records;
    for (float v : c.values) records.push_back(Result(At(2011, 3, 1, 7), v));
    EXPECT_EQ(SlotPercents(BuildSlotTally(records, m_account, kUnitMgDl), kSlotBeforeBreakfast), c.percents);
  }
}

TEST_F(SlotTallyTest, MmolAccountsCompareStoredValuesDividedByEighteen) {
  m_account.m_dPreMealLow = 3.9;
  // The targets are given in mmol/L while the stored results stay in mg/dL.
  m_account.m_dPreMealHigh = 7.2;
  // 126 mg/dL is 7.0 mmol/L (within); 131 is 7.28 (above).
  const ChartRecords records = {Result(At(2011, 3, 1, 7), 126), Result(At(2011, 3, 1, 7), 131)};
  const SlotTally tally = BuildSlotTally(records, m_account, kUnitMmolL);
  EXPECT_EQ(tally.counts[kSlotBeforeBreakfast], (std::array<int32_t, 3>{0, 1, 1}));
}

TEST(WeekdayTallyTest, AveragesPerWeekdayAndNoNumberForAnEmptyDay) {
  // 2011-03-06 is a Sunday.
  const ChartRecords records = {
      Result(At(2011, 3, 6, 8), 100), Result(At(2011, 3, 13, 8), 120),  // Sundays
      Result(At(2011, 3, 8, 8), 90),                                     // Tuesday
      Result(At(2011, 3, 9, 8), kValueLow), Result(At(2011, 3, 9, 9), kValueHigh),
      Result(At(2011, 3, 10, 8), -4),                                    // a negative value counts
      Result(CDateTime(0.0, CDateTime::invalid), 500),
  };
  const WeekdayTally tally = BuildWeekdayTally(records, kUnitMgDl);
  // Index 0 is Sunday: the two Sundays count 2, Tuesday (index 2) 1, Thursday (index 4) 1 for the
  // -4; Wednesday's markers and the undated 500 count nowhere.
  EXPECT_EQ(tally.count, (std::array<int32_t, 7>{2, 0, 1, 0, 1, 0, 0}));
  EXPECT_FLOAT_EQ(tally.Average(0), 110.0f);
  EXPECT_FLOAT_EQ(tally.Average(4), -4.0f);
  EXPECT_FALSE(tally.HasData(3));
  // The highest average, Sunday's (100 + 120) / 2 = 110, times 1.1 gives 121, and the table gives
  // 121 a step of 20.
  EXPECT_NEAR(tally.Maximum(), 121.0, 1e-4);
  EXPECT_EQ(TickStep(tally.Maximum(), ChartAxis::Weekday), 20.0);

  // In mmol/L the average is divided by 18: 99 / 18 = 5.5.
  EXPECT_FLOAT_EQ(BuildWeekdayTally({Result(At(2011, 3, 6, 8), 99)}, kUnitMmolL).Average(0), 5.5f);
  // Nothing to average, or nothing above zero: no axis.
  EXPECT_EQ(BuildWeekdayTally({}, kUnitMgDl).Maximum(), 0.0);
  // The only average is -3, so the maximum stays 0 and no axis is drawn.
  EXPECT_EQ(BuildWeekdayTally({Result(At(2011, 3, 6, 8), -3)}, kUnitMgDl).Maximum(), 0.0);
}

TEST(ChartListingTest, ListsWhatEachChartDraws) {
  AccountInfo account = MakeDefaultAccountInfo(0, false);
  const ChartRecords records = {
      Result(At(2011, 3, 6, 7), 60), Result(At(2011, 3, 6, 9), 100), Result(At(2011, 3, 7, 7), 140),
      Result(At(2011, 3, 7, 9), kValueHigh),
  };
  // All charts of glucose over all dates; the account id is not used by ChartListing here.
  ChartSelection selection = Current(1, kGlucose, true);
  // Sunday 6 March: 60 before breakfast (below 70), 100 after breakfast (within 100-180);
  // Monday: 140 before breakfast (above 130), and "High", which no chart counts.
  EXPECT_EQ(ChartListing(records, selection, account), (std::vector<std::string>{
                                                           "point\t2011/03/06\t80.00",
                                                           "point\t2011/03/07\t140.00",
                                                           "axis\tperdate\t322.67\t50.00",
                                                           "slot\t0\t50%\t0%\t50%",
                                                           "slot\t1\t0%\t100%\t0%",
                                                           "slot\t2\tNo data",
                                                           "slot\t3\tNo data",
                                                           "slot\t4\tNo data",
                                                           "slot\t5\tNo data",
                                                           "slot\t6\tNo data",
                                                           "weekday\t0\t2\t80.00",
                                                           "weekday\t1\t1\t140.00",
                                                           "weekday\t2\t0\t-",
                                                           "weekday\t3\t0\t-",
                                                           "weekday\t4\t0\t-",
                                                           "weekday\t5\t0\t-",
                                                           "weekday\t6\t0\t-",
                                                           "axis\tweekday\t154.00\t20.00",
                                                       }));
  selection.m_nChartKind = kChartSlotPie;
  // The slot pie alone lists only its seven slot lines, 0 to 6.
  EXPECT_EQ(ChartListing(records, selection, account).size(), 7u);

  // Other categories than glucose have the per-date chart only, in their own unit.
  selection.m_nChartCategory = kUricAcid;
  selection.m_nUnit = kUnitMmolL;
  const ChartRecords uric = {Result(At(2011, 3, 6, 7), 5.6f, kUricAcid)};
  EXPECT_EQ(ChartListing(uric, selection, account),
            (std::vector<std::string>{"point\t2011/03/06\t0.33", "axis\tperdate\t0.37\t0.10"}));
}

}  // namespace
}  // namespace tellumar
