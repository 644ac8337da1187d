/*
 * Generates simulated results for a fixed twelve-month window and checks each result's date, its
 * order, its per-category record number and its value range. It then checks that a text-model
 * generation keeps to the one category it was asked for.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "meter/sim/MeterSim.h"
#include "store/DateTime.h"

namespace tellumar::test {
namespace {

TEST(EverydayResults, TheDemoMeterHoldsTheLastTwelveMonthsInTheMetersOwnOrder) {
  // A window over a leap day and a year end: 2023-03-02 .. 2024-03-01.
  const auto results = sim::GenerateEverydayResults(sim::SimModel::Orlanth, 7, 600, 2024, 3, 1);
  ASSERT_EQ(results.size(), 600u);
  const CDateTime first = CDateTime::FromParts(2023, 3, 2), last = CDateTime::FromParts(2024, 3, 1, 23, 59);
  std::map<int, int> perCategory;
  // Starts below any real key (category -1), so the first result always passes the order check.
  // Tuples compare category first and then the date parts, so results must be grouped by category
  // and dated ascending within each group.
  std::tuple<int, int, int, int, int, int> previous{-1, 0, 0, 0, 0, 0};
  for (const auto& r : results) {
    const CDateTime when = CDateTime::FromParts(r.year, r.month, r.day, r.hour, r.minute);
    ASSERT_TRUE(when.IsValid()) << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute;
    EXPECT_TRUE(when >= first && when <= last);
    const auto key = std::make_tuple(r.category, r.year, r.month, r.day, r.hour, r.minute);
    EXPECT_LE(previous, key) << "each category's results in date order";
    previous = key;
    const int n = ++perCategory[r.category];
    // Category 5 numbers its records in steps of three, so its third result has 3*(3-1)+1 = 7.
    // Every other category counts 1, 2, 3, ...
    EXPECT_EQ(r.recordNo, r.category == 5 ? 3 * (n - 1) + 1 : n);
    switch (r.category) {
      case 0: EXPECT_TRUE(r.value >= 45 && r.value <= 320) << r.value; break;
      case 1: EXPECT_TRUE(r.value >= 38 && r.value <= 78) << r.value; break;
      case 5: EXPECT_TRUE(r.hdl > 0 && r.tg > 0); break;
      case 6: EXPECT_TRUE(r.value >= 11 && r.value <= 16) << r.value; break;
      default: EXPECT_GT(r.value, 0); break;
    }
  }
  EXPECT_EQ(perCategory.size(), 7u) << "a framed meter shows every kind of test";
  EXPECT_GT(perCategory[0], 250) << "mostly glucose";

  const auto text = sim::GenerateEverydayResults(sim::SimModel::Glucose, 7, 50, 2024, 3, 1, 2);
  for (const auto& r : text) EXPECT_EQ(r.category, 2) << "a text meter holds its one analyte";
}

}  // namespace
}  // namespace tellumar::test
