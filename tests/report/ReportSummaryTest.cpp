// The doctor's summary against figures worked out by hand, the glucose bands at their limits in
// both units, and the spreadsheet table the export writes.
#include <gtest/gtest.h>

#include "ReportStore.h"
#include "report/ReportExport.h"
#include "report/ReportSummary.h"
#include "settings/SettingsRules.h"
#include "text/StringIds.h"
#include "text/StringTable.h"

namespace tellumar::test {
namespace {

// Every row is filed under year 2010 whatever `when` says. The default time 07:05 on 5 July 2010
// is the one the export test expects.
CReportDataMapping Row(int32_t category, float value, CDateTime when = At(2010, 7, 5, 7, 5), std::u16string remark = u"") {
  CReportDataMapping row;
  row.m_nYear = 2010;
  row.m_nCategory = category;
  row.m_fValue = value;
  row.m_dtTest = when;
  row.m_strRemark = std::move(remark);
  return row;
}

// Glucose rows, all at the default time, in the order given; the Low and High markers go in as
// plain values.
std::vector<CReportDataMapping> Glucose(std::initializer_list<float> values) {
  std::vector<CReportDataMapping> rows;
  for (float v : values) rows.push_back(Row(kGlucose, v));
  return rows;
}

std::u16string ValueOf(const std::vector<SummaryLine>& lines, int32_t labelId) {
  for (const auto& line : lines)
    if (line.m_strLabel == GetString(labelId)) return line.m_strValue;
  return u"<none>";
}

TEST(ReportSummaryTest, HandComputedGlucoseCase) {
  // Numbers 50, 60, 100, 200, 300: mean 142; deviations -92 -82 -42 58 158, squares summing to
  // 45280; / 4 = 11320; SD 106.396; CV 74.93 %.
  const auto rows = Glucose({50, 60, 100, 200, 300, kValueLow, kValueHigh});
  // One category in, one summary out.
  const auto summaries = Summarize(rows, kUnitMgDl);
  ASSERT_EQ(summaries.size(), 1u);
  const auto lines = SummaryLines(summaries, kUnitMgDl, kReportGlucose, 0);
  // The count of 7 includes the Low and High markers, but the mean, SD, lowest and highest come
  // from the five numbers only.
  EXPECT_EQ(ValueOf(lines, kStrSummaryCount), u"7");
  EXPECT_EQ(ValueOf(lines, kStrSummaryLow), u"1");
  EXPECT_EQ(ValueOf(lines, kStrSummaryHigh), u"1");
  EXPECT_EQ(ValueOf(lines, kStrSummaryMean), u"142.0 mg/dL");
  EXPECT_EQ(ValueOf(lines, kStrSummarySd), u"106.4 mg/dL");
  EXPECT_EQ(ValueOf(lines, kStrSummaryCv), u"74.9 %");
  EXPECT_EQ(ValueOf(lines, kStrSummaryLowest), u"50 mg/dL");
  EXPECT_EQ(ValueOf(lines, kStrSummaryHighest), u"300 mg/dL");
  // Bands: 50 and "Low" very low; 60 low; 100 in range; 200 high; 300 and "High" very high.
  const std::u16string bands[] = {u"28.6 % (2)", u"14.3 % (1)", u"14.3 % (1)", u"14.3 % (1)", u"28.6 % (2)"};
  // Eight figure lines, then one line per band; 2 of 7 results is 28.57 %, shown as 28.6 %.
  ASSERT_EQ(lines.size(), 8u + 5u);
  for (int band = 0; band < kGlucoseBandCount; ++band) EXPECT_EQ(lines[8 + band].m_strValue, bands[band]) << band;
  EXPECT_EQ(lines[8].m_strLabel, u"Very low (below 54 mg/dL)");
  EXPECT_EQ(lines[10].m_strLabel, u"In range (70\u2013180 mg/dL)");
}

// A single number gives a mean but no SD or CV, since the n - 1 divisor would be zero. A result
// that is only a marker gives three count lines and the bands. Language 2000 gives the first label
// from its own table. No rows give no lines at all.
TEST(ReportSummaryTest, SpreadNeedsTwoNumbers) {
  const auto one = SummaryLines(Summarize(Glucose({120, kValueHigh}), kUnitMgDl), kUnitMgDl, kReportGlucose, 0);
  EXPECT_EQ(ValueOf(one, kStrSummaryMean), u"120.0 mg/dL");
  EXPECT_EQ(ValueOf(one, kStrSummarySd), u"<none>");
  EXPECT_EQ(ValueOf(one, kStrSummaryCv), u"<none>");
  const auto none = SummaryLines(Summarize(Glucose({kValueLow}), kUnitMgDl), kUnitMgDl, kReportGlucose, 2000);
  EXPECT_EQ(none.size(), 3u + 5u);  // counts and bands only
  EXPECT_EQ(none[0].m_strLabel, u"结果笔数");
  EXPECT_TRUE(SummaryLines(Summarize({}, kUnitMgDl), kUnitMgDl, kReportGlucose, 0).empty());
}

// The lower limits belong to the upper band (54 is low, 70 is in range). Above the top limits,
// 180.5 already counts as high and 250.5 as very high.
TEST(ReportSummaryTest, GlucoseBandsAtTheirLimitsInBothUnits) {
  struct Case {
    float mgdl;
    int band;
  } cases[] = {{53.9f, kBandVeryLow}, {54, kBandLow},    {69.9f, kBandLow},  {70, kBandInRange},
               {180, kBandInRange},   {180.5f, kBandHigh}, {181, kBandHigh}, {250, kBandHigh},
               {250.5f, kBandVeryHigh}, {kValueLow, kBandVeryLow}, {kValueHigh, kBandVeryHigh}};
  for (const Case& c : cases) {
    EXPECT_EQ(GlucoseBandOf(c.mgdl, kUnitMgDl), c.band) << c.mgdl;
    // Converted as the rows convert, a value lands in the same band in mmol/L.
    const float mmol = c.mgdl < 0 ? c.mgdl : static_cast<float>(static_cast<double>(c.mgdl) / 18.0);
    EXPECT_EQ(GlucoseBandOf(mmol, kUnitMmolL), c.band) << c.mgdl << " mg/dL as mmol/L";
  }
}

// One row of value 4 for each panel category from cholesterol through Risk Factor 2. The seven
// headings show that each component gets its own block. ValueOf finds the first block's mean,
// shown with two decimals in mmol/L.
TEST(ReportSummaryTest, PanelsAreSummarisedPerComponentUnderHeadings) {
  std::vector<CReportDataMapping> rows;
  for (int32_t category = kPanelCholesterol; category <= kPanelRiskFactor2; ++category) rows.push_back(Row(category, 4));
  const auto lines = SummaryLines(Summarize(rows, kUnitMmolL), kUnitMmolL, kReportPanel, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].m_bHeading);
  EXPECT_EQ(lines[0].m_strLabel, u"Cholesterol");
  int headings = 0;
  for (const auto& line : lines) headings += line.m_bHeading;
  EXPECT_EQ(headings, 7);
  EXPECT_EQ(ValueOf(lines, kStrSummaryMean), u"4.00 mmol/L");
}

// In the sheet the index is a number counted from 1. The date cell is that day at midnight, and
// the time is separate text padded to "07:05". A remark with quotes and a comma is kept exactly as
// written.
TEST(ReportExportTest, TheSheetHoldsTheTableRowsWithTheirOwnFormats) {
  const std::vector<CReportDataMapping> rows = {
      Row(kGlucose, 126, At(2010, 7, 5, 7, 5)),
      Row(kGlucose, kValueLow, At(2010, 12, 31, 23, 59), u"it's \"low\", eat"),
  };
  const SheetTable table = BuildReportTable(rows, kUnitMgDl, kReportGlucose, 0);
  EXPECT_EQ(table.m_strName, u"Test result table");
  EXPECT_EQ(table.m_header,
            (std::vector<std::u16string>{u"Index", u"Date", u"Time", u"Category", u"Value(mg/dL)", u"Remark"}));
  ASSERT_EQ(table.m_rows.size(), 2u);
  const auto& first = table.m_rows[0];
  EXPECT_EQ(first[0].m_kind, SheetCell::kNumber);
  EXPECT_EQ(first[0].m_dNumber, 1.0);
  EXPECT_EQ(first[1].m_kind, SheetCell::kDate);
  EXPECT_EQ(first[1].m_dtDate, At(2010, 7, 5, 0, 0));
  EXPECT_EQ(first[2].m_strText, u"07:05");
  EXPECT_EQ(first[3].m_strText, u"Glucose");
  EXPECT_EQ(first[4].m_strText, u"126");
  EXPECT_EQ(table.m_rows[1][4].m_strText, u"Low");
  EXPECT_EQ(table.m_rows[1][5].m_strText, u"it's \"low\", eat");

  // The unit in the header follows the category as well as the setting: hemoglobin in mg/dL is
  // headed g/dL. The sheet keeps hemoglobin's decimal ("13.5"), and glucose in mmol/L keeps its
  // leading space.
  struct Case {
    int32_t category;
    int sel;
    float value;
    int unit;
    const char16_t* header;
    const char16_t* text;
  } cases[] = {
      {kGlucose, kReportGlucose, 5.5555553f, kUnitMmolL, u"Value(mmol/L)", u" 5.56"},
      {kUricAcid, kReportUricAcid, 5.6f, kUnitMgDl, u"Value(mg/dL)", u"5.6"},
      {kCholesterol, kReportCholesterol, 190, kUnitMgDl, u"Value(mg/dL)", u"190"},
      {kHemoglobin, kReportHemoglobin, 13.5f, kUnitMgDl, u"Value(g/dL)", u"13.5"},
      {kHemoglobin, kReportHemoglobin, kValueHigh, kUnitMmolL, u"Value(mmol/L)", u"High"},
  };
  for (const Case& c : cases) {
    const SheetTable one = BuildReportTable({Row(c.category, c.value)}, c.unit, c.sel, 0);
    EXPECT_EQ(one.m_header[4], c.header);
    // The header is printed as UTF-8 so a failure shows which case it was.
    EXPECT_EQ(one.m_rows[0][4].m_strText, c.text) << ToUtf8(c.header);
  }
}

// Language 1000 takes the sheet name, headers and component names from the string table by id.
// Panel rows are numbered one by one, not per group, so the ninth row is 9. Row 1 is the second
// category of the cycle made by k % 7.
TEST(ReportExportTest, PanelsCountRowsAndChineseNamesComeFromTheTable) {
  std::vector<CReportDataMapping> rows;
  for (int k = 0; k < 14; ++k) rows.push_back(Row(kPanelCholesterol + k % 7, 1));
  const SheetTable table = BuildReportTable(rows, kUnitMgDl, kReportPanel, 1000);
  ASSERT_EQ(table.m_rows.size(), 14u);
  EXPECT_EQ(table.m_rows[8][0].m_dNumber, 9.0);
  EXPECT_EQ(table.m_strName, GetString(1303));
  EXPECT_EQ(table.m_header[0], GetString(1304));
  EXPECT_EQ(table.m_header[4], GetString(1308) + u"(mg/dL)");
  EXPECT_EQ(table.m_rows[1][3].m_strText, GetString(1317));
}

}  // namespace
}  // namespace tellumar::test
