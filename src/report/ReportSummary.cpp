/*
 * Works out the figures for the report summary and turns them into text lines. Summarize makes one
 * pass over the rows to count results, Low and High markers and glucose bands, and to sum the
 * numbers. A second pass per category then finds the standard deviation around the mean.
 * SummaryLines turns each summary into localized label and value texts. It formats values through
 * FormatValue and FormatFixed, so the summary's digits match the table's. GlucoseBandOf compares
 * each value against limits converted into the rows' unit.
 */
#include "report/ReportSummary.h"

#include <cmath>
#include <map>

#include "settings/SettingsRules.h"
#include "store/TestData.h"
#include "text/StringIds.h"
#include "text/StringTable.h"

namespace tellumar {
namespace {

// Band limits in mg/dL: a value below the first is very low, below the second low, up to the
// third in range, up to the fourth high, above it very high.
constexpr float kBandVeryLowBelow = 54.0f;
constexpr float kBandLowBelow = 70.0f;
constexpr float kBandInRangeUpTo = 180.0f;
constexpr float kBandHighUpTo = 250.0f;

// The limits as people read them in each unit (mmol/L as the consensus rounds them).
constexpr const char16_t* kBandLimitsMgDl[kGlucoseBandCount] = {u"54 mg/dL", u"54\u201369 mg/dL", u"70\u2013180 mg/dL",
                                                                u"181\u2013250 mg/dL", u"250 mg/dL"};
// These texts only label the band lines; which band a value falls in is decided by Limit, not by
// these rounded figures.
constexpr const char16_t* kBandLimitsMmol[kGlucoseBandCount] = {u"3.0 mmol/L", u"3.0\u20133.8 mmol/L",
                                                                u"3.9\u201310.0 mmol/L", u"10.1\u201313.9 mmol/L",
                                                                u"13.9 mmol/L"};
// Indexed in GlucoseBand order; the language offset is added where a label is fetched.
constexpr int32_t kBandLabelIds[kGlucoseBandCount] = {kStrBandVeryLow, kStrBandLow, kStrBandInRange, kStrBandHigh,
                                                      kStrBandVeryHigh};

constexpr float kGlucoseFactor = 18.0f;

// Mean, SD, lowest and highest are made only from rows for which this is true; markers and NaN are
// still counted in m_nCount.
bool HasNumber(const CReportDataMapping& row) {
  return !IsLowMarker(row) && !IsHighMarker(row) && !std::isnan(row.m_fValue);
}

// A limit in the unit the rows were built in, converted as the rows were, so a stored value
// and the limit compare the same way in both units.
float Limit(float mgdl, int32_t unit) {
  // In mmol/L, 70 mg/dL becomes 70/18 = 3.888…, rounded to float, so a stored 3.88 falls in the
  // low band while 3.9 is in range.
  return unit == kUnitMmolL ? static_cast<float>(static_cast<double>(mgdl) / kGlucoseFactor) : mgdl;
}

// Copies each byte into one char16_t, which is right only for ASCII such as the digits from
// std::to_string.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Strips the padding that FormatValue's field width adds, e.g. " 4.10" becomes "4.10"; an
// all-space text becomes empty.
std::u16string Trimmed(std::u16string text) {
  const size_t first = text.find_first_not_of(u' ');
  return first == std::u16string::npos ? std::u16string() : text.substr(first);
}

// The risk factors get no unit. In mmol/L every other category gets " mmol/L", hemoglobin
// included.
std::u16string UnitText(int32_t category, int32_t unit) {
  if (category == kPanelRiskFactor1 || category == kPanelRiskFactor2) return std::u16string();
  if (unit == kUnitMmolL) return u" mmol/L";
  return category == kHemoglobin ? u" g/dL" : u" mg/dL";
}

// Mean and SD carry one decimal more than the values they are made of (two in mmol/L).
int StatisticDecimals(int32_t category, int32_t unit) {
  // In mmol/L the decimals are 2 for every category; in mg/dL they are 2 for uric acid and the
  // risk factors and 1 for the rest.
  if (unit == kUnitMmolL) return 2;
  const bool oneDecimal = category == kUricAcid || category == kPanelRiskFactor1 || category == kPanelRiskFactor2;
  return oneDecimal ? 2 : 1;
}

// Width 0 adds no padding, so 12.345 becomes "12.3 %".
std::u16string Percent(double value) { return FormatFixed(value, 0, 1) + u" %"; }

std::u16string WithLimit(int32_t labelId, const std::u16string& limit) {
  std::u16string label = GetString(labelId);
  const size_t at = label.find(u"%s");
  // Only the first "%s" is replaced; a label without one is returned unchanged.
  if (at != std::u16string::npos) label.replace(at, 2, limit);
  return label;
}

}  // namespace

int GlucoseBandOf(float value, int32_t unit) {
  // The markers are tested first because High (-2) would otherwise compare as very low, and NaN
  // must be caught before the comparisons, since every one of them would be false and send it to
  // very high.
  if (value == kValueLow) return kBandVeryLow;
  if (value == kValueHigh) return kBandVeryHigh;
  if (std::isnan(value)) return -1;
  if (value < Limit(kBandVeryLowBelow, unit)) return kBandVeryLow;
  if (value < Limit(kBandLowBelow, unit)) return kBandLow;
  if (value <= Limit(kBandInRangeUpTo, unit)) return kBandInRange;
  if (value <= Limit(kBandHighUpTo, unit)) return kBandHigh;
  return kBandVeryHigh;
}

std::vector<CategorySummary> Summarize(const std::vector<CReportDataMapping>& rows, int32_t unit) {
  std::vector<CategorySummary> summaries;
  std::map<int32_t, size_t> slot;  // category -> its summary
  std::map<int32_t, double> sums;
  for (const CReportDataMapping& row : rows) {
    // try_emplace keeps the first index, so the summaries come out in the order their categories
    // first appear in the rows.
    auto [it, added] = slot.try_emplace(row.m_nCategory, summaries.size());
    if (added) {
      summaries.emplace_back();
      summaries.back().m_nCategory = row.m_nCategory;
      summaries.back().m_bBands = row.m_nCategory == kGlucose;
    }
    CategorySummary& s = summaries[it->second];
    ++s.m_nCount;
    if (IsLowMarker(row)) ++s.m_nLow;
    if (IsHighMarker(row)) ++s.m_nHigh;
    if (s.m_bBands) {
      // Low and High markers are counted in the bands too; only a NaN value is left out of them.
      if (const int band = GlucoseBandOf(row.m_fValue, unit); band >= 0) ++s.m_nBands[band];
    }
    if (!HasNumber(row)) continue;
    // The first number seeds both lowest and highest; after that they only move outward.
    if (s.m_nNumeric == 0 || row.m_fValue < s.m_fLowest) s.m_fLowest = row.m_fValue;
    if (s.m_nNumeric == 0 || row.m_fValue > s.m_fHighest) s.m_fHighest = row.m_fValue;
    ++s.m_nNumeric;
    sums[row.m_nCategory] += row.m_fValue;
  }
  for (CategorySummary& s : summaries) {
    if (s.m_nNumeric == 0) continue;
    s.m_dMean = sums[s.m_nCategory] / s.m_nNumeric;
    // With a single number, SD and CV stay 0, and SummaryLines leaves both lines out.
    if (s.m_nNumeric < 2) continue;
    // A second pass over the deviations: the values are close together, and the textbook
    // sum-of-squares formula would lose their differences to cancellation.
    double squares = 0.0;
    for (const CReportDataMapping& row : rows) {
      if (row.m_nCategory != s.m_nCategory || !HasNumber(row)) continue;
      squares += (row.m_fValue - s.m_dMean) * (row.m_fValue - s.m_dMean);
    }
    // Sample deviation with n-1: for 100 and 110 the mean is 105, the squares sum to 50 and the SD
    // is about 7.07, giving a CV of about 6.7 %.
    s.m_dSd = std::sqrt(squares / (s.m_nNumeric - 1));
    s.m_dCv = s.m_dMean != 0.0 ? 100.0 * s.m_dSd / s.m_dMean : 0.0;
  }
  return summaries;
}

std::vector<SummaryLine> SummaryLines(const std::vector<CategorySummary>& summaries, int32_t unit, int categorySel,
                                      int32_t languageOffset) {
  std::vector<SummaryLine> lines;
  auto add = [&](int32_t labelId, std::u16string value) {
    lines.push_back({GetString(labelId + languageOffset), std::move(value), false});
  };
  // Heading lines appear only when the panel item is selected, because only then can the rows hold
  // several categories.
  const bool headings = categorySel == kReportPanel;
  for (const CategorySummary& s : summaries) {
    if (headings) lines.push_back({GetString(CategoryNameId(s.m_nCategory) + languageOffset), u"", true});
    const std::u16string unitText = UnitText(s.m_nCategory, unit);
    const int decimals = StatisticDecimals(s.m_nCategory, unit);
    add(kStrSummaryCount, Widen(std::to_string(s.m_nCount)));
    add(kStrSummaryLow, Widen(std::to_string(s.m_nLow)));
    add(kStrSummaryHigh, Widen(std::to_string(s.m_nHigh)));
    if (s.m_nNumeric > 0) add(kStrSummaryMean, FormatFixed(s.m_dMean, 0, decimals) + unitText);
    if (s.m_nNumeric > 1) {
      add(kStrSummarySd, FormatFixed(s.m_dSd, 0, decimals) + unitText);
      add(kStrSummaryCv, Percent(s.m_dCv));
    }
    if (s.m_nNumeric > 0) {
      // These rows are built only so that lowest and highest pass through the same per-category
      // formatting as the table cells.
      CReportDataMapping lowest, highest;
      lowest.m_nCategory = highest.m_nCategory = s.m_nCategory;
      lowest.m_fValue = s.m_fLowest;
      highest.m_fValue = s.m_fHighest;
      add(kStrSummaryLowest, Trimmed(FormatValue(lowest, unit)) + unitText);
      add(kStrSummaryHighest, Trimmed(FormatValue(highest, unit)) + unitText);
    }
    if (s.m_bBands && s.m_nCount > 0) {
      const auto& limits = unit == kUnitMmolL ? kBandLimitsMmol : kBandLimitsMgDl;
      for (int band = 0; band < kGlucoseBandCount; ++band) {
        // The share is taken over every row of the category, markers included; NaN rows have no
        // band, so the shares can add up to less than 100. For example, 3 of 10 gives "30.0 %
        // (3)".
        const double share = 100.0 * s.m_nBands[band] / s.m_nCount;
        lines.push_back({WithLimit(kBandLabelIds[band] + languageOffset, limits[band]),
                         Percent(share) + u" (" + Widen(std::to_string(s.m_nBands[band])) + u")", false});
      }
    }
  }
  return lines;
}

}  // namespace tellumar
