// The report's rows over real year files: which records a filter selects and in what order, the
// value texts in both units (expected texts worked out by hand), the panel groups, when a refresh
// rebuilds, and remarks that stay with their own results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ReportStore.h"
#include "report/ReportRows.h"
#include "report/ReportSummary.h"
#include "settings/SettingsRules.h"
#include "text/StringTable.h"

namespace tellumar::test {
namespace {

DateRange AllDates() { return DateRange{CDateTime(), CDateTime(), true}; }
DateRange Between(CDateTime from, CDateTime to) { return DateRange{from, to, false}; }

std::vector<std::u16string> Column(const std::vector<CReportDataMapping>& rows, int categorySel, int unit, int col) {
  std::vector<std::u16string> cells;
  for (size_t i = 0; i < rows.size(); ++i) cells.push_back(RowCells(rows, i, categorySel, unit, 0)[col]);
  return cells;
}

class ReportRowsTest : public ::testing::Test {
 protected:
  std::vector<CReportDataMapping> Select(int categorySel, const DateRange& range, int unit = kUnitMgDl) {
    return SelectRows(*s.accounts->FindAccount(ann), *s.store, categorySel, range, unit);
  }
  // The panel of three measured components and the four the download derives, as it stores them.
  void Panel(CDateTime when, int recordNo, float tc, float hdl, float tg) {
    const float vldl = tg / 5.0f, ldl = tc - hdl - vldl;
    s.Download(ann, {Result(kPanelCholesterol, recordNo, when, tc), Result(kPanelHdl, recordNo + 1, when, hdl),
                     Result(kPanelVldl, recordNo + 2, when, vldl), Result(kPanelLdl, recordNo + 2, when, ldl),
                     Result(kPanelRiskFactor1, recordNo + 2, when, tc / hdl),
                     Result(kPanelRiskFactor2, recordNo + 2, when, ldl / hdl), Result(kPanelTg, recordNo + 2, when, tg)});
  }

  ReportStore s;
  int32_t ann = s.AddUser(u"Ann");
};

TEST_F(ReportRowsTest, SelectsTheCategoryNewestFirstAcrossYears) {
  s.Download(ann, {Result(kGlucose, 1, At(2009, 12, 31, 23, 59), 90), Result(kGlucose, 2, At(2010, 1, 1, 0, 0), 91),
                   Result(kGlucose, 3, At(2010, 3, 15, 7, 5), 92), Result(kUricAcid, 4, At(2010, 3, 16), 5.6f),
                   Result(kMultiFunction, 5, At(2010, 3, 17), 1), Result(kGlucose, 6, At(2011, 6, 1), 93)});
  const auto rows = Select(kReportGlucose, AllDates());
  EXPECT_EQ(Column(rows, kReportGlucose, 0, 4), (std::vector<std::u16string>{u" 93", u" 92", u" 91", u" 90"}));
  EXPECT_EQ(Column(rows, kReportGlucose, 0, 0), (std::vector<std::u16string>{u"1", u"2", u"3", u"4"}));
  EXPECT_EQ(RowCells(rows, 1, kReportGlucose, 0, 0),
            (std::array<std::u16string, 6>{u"2", u"Glucose", u"2010/3/15", u"7:05", u" 92", u""}));
  EXPECT_EQ(rows[1].m_nYear, 2010);
  EXPECT_EQ(rows[1].m_nIndex, 1);  // after 1 January in the 2010 file

  // The bounds are inclusive; the meter's panel data-set code is never shown in any category.
  EXPECT_EQ(Select(kReportGlucose, Between(At(2010, 1, 1, 0, 0), At(2010, 3, 15, 7, 5))).size(), 2u);
  EXPECT_TRUE(Select(kReportGlucose, Between(At(2011, 1, 1), At(2010, 1, 1))).empty());
  for (int sel = 0; sel < kReportCategoryCount; ++sel) {
    for (const auto& row : Select(sel, AllDates())) EXPECT_NE(row.m_nCategory, kMultiFunction);
  }
}

TEST_F(ReportRowsTest, AnAccountWithoutRecordsHasNoRows) {
  EXPECT_TRUE(Select(kReportGlucose, AllDates()).empty());
  // Absurd years from a damaged account file are kept within the calendar, not walked.
  s.Info(ann).m_nFirstYear = -5;
  s.Info(ann).m_nLastYear = 2000000000;
  EXPECT_TRUE(Select(kReportGlucose, AllDates()).empty());
  // ... and nothing is made on disk for the years that have no file.
  EXPECT_FALSE(std::filesystem::exists(s.store->YearFolder(5000)));
}

TEST_F(ReportRowsTest, ValueTextsInBothUnits) {
  struct Case {
    const char* name;
    int sel;
    int32_t category;
    float stored;
    int unit;
    const char16_t* text;
  } cases[] = {
      {"glucose 100 in mmol/L", kReportGlucose, kGlucose, 100, kUnitMmolL, u" 5.56"},
      {"glucose 99 in mg/dL", kReportGlucose, kGlucose, 99, kUnitMgDl, u" 99"},
      {"uric acid keeps a decimal", kReportUricAcid, kUricAcid, 5.6f, kUnitMgDl, u"5.6"},
      {"uric acid by 16.8", kReportUricAcid, kUricAcid, 8.4f, kUnitMmolL, u" 0.50"},
      {"cholesterol by 38.6, not 38.66", kReportCholesterol, kCholesterol, 200, kUnitMmolL, u" 5.18"},
      {"HDL by 38.6", kReportHdl, kHdl, 50, kUnitMmolL, u" 1.30"},
      {"TG by 88.4", kReportTg, kTg, 150, kUnitMmolL, u" 1.70"},
      {"hemoglobin without decimals", kReportHemoglobin, kHemoglobin, 13.5f, kUnitMgDl, u" 14"},
      {"hemoglobin by 1.61", kReportHemoglobin, kHemoglobin, 13.5f, kUnitMmolL, u" 8.39"},
      {"Low in mg/dL", kReportGlucose, kGlucose, kValueLow, kUnitMgDl, u"Low"},
      {"Low in mmol/L", kReportGlucose, kGlucose, kValueLow, kUnitMmolL, u"Low"},
      {"High in mmol/L", kReportTg, kTg, kValueHigh, kUnitMmolL, u"High"},
  };
  int record = 1;
  for (const Case& c : cases) {
    s.Download(ann, {Result(c.category, record, At(2010, 1, record), c.stored)});
    ++record;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool found = false;
    for (const auto& row : Select(c.sel, AllDates(), c.unit)) {
      if (row.m_nCategory == c.category && FormatValue(row, c.unit) == c.text) found = true;
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(ReportRowsTest, PanelsAreGroupsOfSevenInATableOrderOfTheirOwn) {
  Panel(At(2010, 5, 1), 1, 200, 50, 150);
  Panel(At(2010, 5, 2), 4, 180, 45, 100);
  s.Download(ann, {Result(kPanelCholesterol, 7, At(2010, 4, 30), 190)});  // half a panel, oldest: dropped

  const auto rows = Select(kReportPanel, AllDates());
  ASSERT_EQ(rows.size(), 14u);
  const std::u16string groups[] = {u"1", u" ", u" ", u" ", u" ", u" ", u" ", u"2", u" ", u" ", u" ", u" ", u" ", u" "};
  EXPECT_EQ(Column(rows, kReportPanel, 0, 0), std::vector<std::u16string>(std::begin(groups), std::end(groups)));
  const auto names = Column(rows, kReportPanel, 0, 1);
  EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 7),
            (std::vector<std::u16string>{u"Cholesterol", u"TG", u"HDL", u"VLDL", u"LDL", u"Risk Factor 1",
                                         u"Risk Factor 2"}));
  EXPECT_EQ(rows[0].m_dtTest, At(2010, 5, 2));
  EXPECT_EQ(rows[7].m_dtTest, At(2010, 5, 1));
}

TEST_F(ReportRowsTest, AnIncompletePanelNeverLendsItsRecordsToAnother) {
  Panel(At(2010, 5, 1), 1, 200, 50, 150);
  Panel(At(2010, 5, 2), 4, 180, 45, 100);
  // Downloads cut off after a panel's first frames: the newest panel has only its cholesterol and
  // HDL, one between the two complete ones only its cholesterol.
  s.Download(ann, {Result(kPanelCholesterol, 20, At(2010, 5, 3), 210), Result(kPanelHdl, 20, At(2010, 5, 3), 60),
                   Result(kPanelCholesterol, 21, At(2010, 5, 1, 12, 0), 230)});

  // Counted in sevens across the scan, the 2 + 7 + 1 + 7 records would form two groups mixing
  // four panels. Each complete panel must stay one group: 5/2 then 5/1, their own values:
  // VLDL 100 / 5 = 20, LDL 180 - 45 - 20 = 115, 180 / 45 = 4.0, 115 / 45 = 2.56 -> 2.6;
  // VLDL 150 / 5 = 30, LDL 200 - 50 - 30 = 120, 200 / 50 = 4.0, 120 / 50 = 2.4.
  const auto rows = Select(kReportPanel, AllDates());
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(Column(rows, kReportPanel, 0, 4),
            (std::vector<std::u16string>{u"180", u"100", u" 45", u" 20", u"115", u"4.0", u"2.6",  //
                                         u"200", u"150", u" 50", u" 30", u"120", u"4.0", u"2.4"}));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].m_dtTest, At(2010, 5, i < 7 ? 2 : 1)) << i;

  // In mmol/L nothing is derived across panels either: LDL (180 - 45 - 20) / 38.6 = 2.979.
  const auto mmol = Select(kReportPanel, AllDates(), kUnitMmolL);
  ASSERT_EQ(mmol.size(), 14u);
  EXPECT_EQ(Column(mmol, kReportPanel, 1, 4)[4], u" 2.98");
}

TEST_F(ReportRowsTest, PanelValuesInMmolAreTheMgDlValuesConverted) {
  Panel(At(2010, 5, 1), 1, 200, 50, 150);
  Panel(At(2010, 5, 2), 4, 180, 45, 100);
  const auto mmol = Select(kReportPanel, AllDates(), kUnitMmolL);
  ASSERT_EQ(mmol.size(), 14u);
  EXPECT_EQ(Column(mmol, kReportPanel, 1, 0)[7], u"2");
  // 200 / 38.6, 150 / 88.4, 50 / 38.6; VLDL 150 / 5 / 38.6 = 0.777; LDL 5.181 - 1.295 - 0.777
  // = 3.109; 5.181 / 1.295 = 4.00; 3.109 / 1.295 = 2.40.
  const auto values = Column(mmol, kReportPanel, 1, 4);
  EXPECT_EQ(std::vector<std::u16string>(values.begin() + 7, values.end()), (std::vector<std::u16string>{u" 5.18", u" 1.70", u" 1.30", u" 0.78", u" 3.11", u" 4.00", u" 2.40"}));

  const auto mgdl = Select(kReportPanel, AllDates(), kUnitMgDl);
  const auto texts = Column(mgdl, kReportPanel, 0, 4);
  EXPECT_EQ(std::vector<std::u16string>(texts.begin() + 7, texts.end()),
            (std::vector<std::u16string>{u"200", u"150", u" 50", u" 30", u"120", u"4.0", u"2.4"}));
}

TEST_F(ReportRowsTest, NoNumberIsComputedFromALowOrHighComponent) {
  Panel(At(2010, 5, 1), 1, 200, 50, kValueLow);
  for (int unit : {kUnitMgDl, kUnitMmolL}) {
    SCOPED_TRACE(unit);
    const auto rows = Select(kReportPanel, AllDates(), unit);
    ASSERT_EQ(rows.size(), 7u);
    const auto texts = Column(rows, kReportPanel, unit, 4);
    // TG is "Low": VLDL, LDL and Risk Factor 2 depend on it; Risk Factor 1 does not.
    EXPECT_EQ(texts[1], u"Low");
    EXPECT_EQ(texts[3], u"");
    EXPECT_EQ(texts[4], u"");
    EXPECT_EQ(texts[5], unit == kUnitMmolL ? u" 4.00" : u"4.0");
    EXPECT_EQ(texts[6], u"");
  }
}

TEST_F(ReportRowsTest, ADerivedValueOfMinusOneIsANumberNotTheMetersLow) {
  // A very high TG: VLDL 555 / 5 = 111, LDL 150 - 40 - 111 = -1, stored as the download computed
  // it. The meter measured no LDL, so -1 is no "below range" marker: in mmol/L the same LDL is
  // (150 - 40 - 111) / 38.6 = -0.026.
  Panel(At(2010, 5, 1), 1, 150, 40, 555);
  const auto mgdl = Select(kReportPanel, AllDates());
  ASSERT_EQ(mgdl.size(), 7u);
  EXPECT_EQ(Column(mgdl, kReportPanel, 0, 4)[4], u" -1");
  EXPECT_EQ(Column(Select(kReportPanel, AllDates(), kUnitMmolL), kReportPanel, 1, 4)[4], u"-0.03");

  // Nor does the summary count it out of range: one LDL of mean -1.0.
  const auto lines = SummaryLines(Summarize(mgdl, kUnitMgDl), kUnitMgDl, kReportPanel, 0);
  auto ldl = std::find_if(lines.begin(), lines.end(), [](const SummaryLine& l) { return l.m_bHeading && l.m_strLabel == u"LDL"; });
  ASSERT_NE(ldl, lines.end());
  EXPECT_EQ(ldl[1].m_strValue, u"1");                  // results
  EXPECT_EQ(ldl[2].m_strValue, u"0");                  // Low
  EXPECT_EQ(ldl[4].m_strValue, u"-1.0 mg/dL");         // mean
}

TEST_F(ReportRowsTest, RefreshRebuildsOnlyWhenTheRowsWouldDiffer) {
  s.Download(ann, {Result(kGlucose, 1, At(2010, 1, 1), 100)});
  CReportRows rows;
  RangeControls controls;  // "All date"
  auto refresh = [&] {
    rows.ComputeDateRange(controls, At(2010, 3, 15, 0, 0));
    auto plan = rows.PlanRefresh(*s.accounts);
    if (plan.rebuild) {
      rows.SaveRemarks(*s.accounts, *s.store);
      rows.BuildRows(*s.accounts, *s.store);
    }
    return plan;
  };
  auto first = refresh();
  EXPECT_TRUE(first.rebuild && first.relabel && first.refill);
  ASSERT_EQ(rows.m_rows.size(), 1u);

  auto again = refresh();
  EXPECT_FALSE(again.rebuild || again.relabel || again.refill);

  s.Info(ann).m_nLanguage = 2;
  auto language = refresh();
  EXPECT_FALSE(language.rebuild);
  EXPECT_TRUE(language.relabel && language.refill);

  s.Info(ann).m_nTestUnit = kUnitMmolL;
  EXPECT_TRUE(refresh().rebuild);
  EXPECT_EQ(FormatValue(rows.m_rows[0], rows.m_applied.m_nUnit), u" 5.56");

  s.Download(ann, {Result(kGlucose, 2, At(2010, 1, 2), 120)});  // moves the change stamp on
  EXPECT_TRUE(refresh().rebuild);
  EXPECT_EQ(rows.m_rows.size(), 2u);

  controls.m_nRangeSel = kRangeOneMonth;
  EXPECT_TRUE(refresh().rebuild);
  EXPECT_TRUE(rows.m_rows.empty());
  EXPECT_FALSE(refresh().rebuild);

  rows.m_current.m_nCategorySel = kReportUricAcid;
  EXPECT_TRUE(refresh().rebuild);

  const int32_t bob = s.AddUser(u"Bob");  // another user becomes current
  (void)bob;
  EXPECT_TRUE(refresh().rebuild);
  EXPECT_EQ(rows.m_applied.m_nAccount, bob);
}

class RemarkTest : public ReportRowsTest {
 protected:
  void SetUp() override {
    s.Download(ann, {Result(kGlucose, 10, At(2010, 3, 1), 100), Result(kGlucose, 11, At(2010, 3, 2), 110),
                     Result(kGlucose, 12, At(2011, 1, 5), 120)});
    Build();
  }
  void Build() {
    rows.m_current.m_bAllDates = true;
    rows.PlanRefresh(*s.accounts);
    rows.BuildRows(*s.accounts, *s.store);
  }
  std::u16string StoredRemark(int year, int32_t recordNo) {
    for (const auto& value : s.Stored(ann, year))
      if (value.m_nRecordNo == recordNo) return value.m_strRemark;
    return u"<gone>";
  }
  CReportRows rows;
};

TEST_F(RemarkTest, ACommittedRemarkIsInTheStoreAtOnce) {
  ASSERT_EQ(rows.m_rows.size(), 3u);
  const auto result = rows.CommitRemark(*s.accounts, *s.store, 1, u"after \"breakfast\", it's fine");
  EXPECT_EQ(result.written, 1);
  EXPECT_EQ(StoredRemark(2010, 11), u"after \"breakfast\", it's fine");
  EXPECT_EQ(StoredRemark(2010, 10), u"");
  EXPECT_FALSE(rows.m_rows[1].m_bRemarkDirty);
  // Nothing is left for the rebuild to write.
  EXPECT_EQ(rows.SaveRemarks(*s.accounts, *s.store).written, 0);
}

TEST_F(RemarkTest, ARemarkFindsItsResultAfterADownloadMovedIt) {
  // Older results arrive while the rows are still the old ones: every 2010 position moves on.
  s.Download(ann, {Result(kGlucose, 1, At(2010, 1, 1), 80), Result(kGlucose, 2, At(2010, 2, 1), 85)});
  rows.m_rows[1].m_strRemark = u"kept with record 11";
  rows.m_rows[1].m_bRemarkDirty = true;
  EXPECT_EQ(rows.CommitRemark(*s.accounts, *s.store, 2, u"kept with record 10").written, 1);
  const auto saved = rows.SaveRemarks(*s.accounts, *s.store);
  EXPECT_EQ(saved.written, 1);
  EXPECT_EQ(StoredRemark(2010, 11), u"kept with record 11");
  EXPECT_EQ(StoredRemark(2010, 10), u"kept with record 10");
  EXPECT_EQ(StoredRemark(2010, 1), u"");
  EXPECT_EQ(StoredRemark(2010, 2), u"");
  EXPECT_TRUE(rows.m_rows.empty());

  Build();
  ASSERT_EQ(rows.m_rows.size(), 5u);
  EXPECT_EQ(rows.m_rows[1].m_strRemark, u"kept with record 11");
  EXPECT_EQ(rows.m_rows[2].m_strRemark, u"kept with record 10");
}

TEST_F(RemarkTest, ARowWhoseResultIsGoneIsSkippedAndReported) {
  // The 2010 file now holds another result only (replaced by hand, or restored from a backup).
  std::unique_ptr<CTestDataList> list = std::make_unique<CTestDataList>();
  list->AddTail(std::make_unique<CTestData>(Result(kGlucose, 11, At(2010, 3, 2, 9, 0), 110)));
  ASSERT_TRUE(s.store->SaveYear(s.accounts->FindAccount(ann), 2010, std::move(list)));

  const auto result = rows.CommitRemark(*s.accounts, *s.store, 1, u"lost");
  EXPECT_EQ(result.written, 0);
  EXPECT_EQ(result.missing, 1);
  EXPECT_EQ(StoredRemark(2010, 11), u"");  // another result's remark is not touched
  EXPECT_EQ(rows.CommitRemark(*s.accounts, *s.store, 0, u"2011 still works").written, 1);
  EXPECT_EQ(StoredRemark(2011, 12), u"2011 still works");
}

}  // namespace
}  // namespace tellumar::test
