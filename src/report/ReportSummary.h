#pragma once
// A summary of the report's rows for the doctor: how many results, how many out of the meter's
// range, mean, standard deviation, coefficient of variation, lowest and highest, and for glucose
// the share of results in the five consensus bands. The printout and `tellumar-cli report
// --summary` show it. No estimated A1c: finger-stick results are too sparse for it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/ReportRows.h"

namespace tellumar {

// Glucose bands in mg/dL: below 54, 54-69, 70-180, 181-250, above 250.
enum GlucoseBand : int { kBandVeryLow = 0, kBandLow, kBandInRange, kBandHigh, kBandVeryHigh };
inline constexpr int kGlucoseBandCount = 5;

// The figures of one category of the rows.
struct CategorySummary {
  int32_t m_nCategory = 0;
  int m_nCount = 0;     // rows of the category
  int m_nLow = 0;       // shown "Low"
  int m_nHigh = 0;      // shown "High"
  int m_nNumeric = 0;   // rows with a number
  double m_dMean = 0.0;
  double m_dSd = 0.0;   // sample standard deviation, from 2 numbers on
  double m_dCv = 0.0;   // SD / mean in percent, from 2 numbers on
  float m_fLowest = 0.0f;
  float m_fHighest = 0.0f;
  bool m_bBands = false;  // glucose only
  std::array<int, kGlucoseBandCount> m_nBands{};
};

// One summary per category in the rows, in table order (one for a single category, seven for
// panels). `unit` is the unit the rows were built in.
std::vector<CategorySummary> Summarize(const std::vector<CReportDataMapping>& rows, int32_t unit);

// The band of a glucose value given in `unit`; "Low" falls in the lowest band, "High" in the
// highest. -1 for a value without a number.
int GlucoseBandOf(float value, int32_t unit);

// The summary as label and value texts in the language of `languageOffset`. With several
// categories, each block starts with a heading line (the category name, no value).
struct SummaryLine {
  std::u16string m_strLabel;
  std::u16string m_strValue;
  bool m_bHeading = false;
};
std::vector<SummaryLine> SummaryLines(const std::vector<CategorySummary>& summaries, int32_t unit, int categorySel,
                                      int32_t languageOffset);

}  // namespace tellumar
