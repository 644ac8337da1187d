#pragma once
// The rows of the report table: which records a category and date range select, their values in
// the account's unit, the text of each cell, when the rows must be rebuilt, and how an edited
// remark finds its way back into its record. The report page, its printout, the spreadsheet
// export and `tellumar-cli report` all read the rows built here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/DateRange.h"
#include "store/AccountList.h"
#include "store/DateTime.h"
#include "store/Store.h"

namespace tellumar {

// Items of the category list, in list order.
enum ReportCategory : int {
  kReportGlucose = 0,
  kReportUricAcid = 1,
  kReportCholesterol = 2,
  kReportHdl = 3,
  kReportTg = 4,
  kReportPanel = 5,  // the seven records of each multi-function panel
  kReportHemoglobin = 6,
};
inline constexpr int kReportCategoryCount = 7;

// A panel is shown as seven rows: cholesterol, TG, HDL, VLDL, LDL and the two risk factors.
inline constexpr int kPanelGroupSize = 7;

// Whether a record of `recordCategory` belongs to the list item `categorySel`. The meter's own
// panel code 5 is never shown.
bool AcceptsCategory(int categorySel, int32_t recordCategory);

// String id of the list item's label ("Glucose" ... "Hemoglobin").
int32_t ReportCategoryLabelId(int categorySel);

// One table row and the record it stands for.
struct CReportDataMapping {
  int32_t m_nYear = 0;      // the year file that holds the record
  int32_t m_nIndex = 0;     // its position in that file when the row was built
  int32_t m_nCategory = 0;
  int32_t m_nRecordNo = 0;  // with the date-time and category, finds the record again
  float m_fValue = 0.0f;    // in the display unit; kValueLow, kValueHigh, or NaN for no number
  CDateTime m_dtTest;
  std::u16string m_strRemark;  // the remark as the table shows it
  bool m_bRemarkDirty = false; // edited but not yet in the store
};

// The filter values a build depends on: the page's current ones and the copy taken at the last
// build (the applied ones).
struct ReportFilter {
  int m_nCategorySel = -1;
  bool m_bAllDates = false;
  CDateTime m_dtStart;
  CDateTime m_dtEnd;
  CDateTime m_dtStamp;
  int32_t m_nUnit = 0;
  int32_t m_nLang = -1;
  int32_t m_nAccount = -1;
};

// The meter's "Low" (-1) and "High" (-2). The meter measures no VLDL, LDL or ratio: those the
// download derives are numbers even when one comes out as -1 or -2 (an LDL from a very high TG).
bool IsLowMarker(const CReportDataMapping& row);
bool IsHighMarker(const CReportDataMapping& row);

// printf's "%W.Pf" without the C locale: the desktop program runs with the user's locale, and
// a decimal comma must never reach a value cell, a printed page or an exported file.
std::u16string FormatFixed(double value, int width, int precision);

// "Low", "High", "%5.2f" in mmol/L, in mg/dL "%3.1f" for uric acid and the two risk factors and
// "%3.0f" for the rest (hemoglobin too); an empty text for a derived panel value that has no
// number because a component was out of the meter's range.
std::u16string FormatValue(const CReportDataMapping& row, int32_t unit);

// The six cells of table row `i`, in the language of `languageOffset`: running number (for
// panels the panel number on a group's first row and one space on the other six), category name,
// date "%d/%d/%d", time "%d:%02d", value, remark.
std::array<std::u16string, 6> RowCells(const std::vector<CReportDataMapping>& rows, size_t i, int categorySel,
                                       int32_t unit, int32_t languageOffset);

// Selects the account's records of `categorySel` within `range` (every record when all dates),
// newest first, converted into `unit` with the report's single-precision factors; panels as
// groups of seven records of one date and time, an incomplete panel left out. Damaged year
// files met on the way are added to `problems` (when given); what they held before the damage
// is used.
std::vector<CReportDataMapping> SelectRows(const CAccount& account, CStore& store, int categorySel,
                                           const DateRange& range, int32_t unit,
                                           std::vector<LoadProblem>* problems = nullptr);

// What writing remarks back did.
struct RemarkSaveResult {
  int written = 0;     // remarks now in the store
  int missing = 0;     // rows whose record is no longer in its year file
  int failed = 0;      // remarks whose year file could not be written
};

// The rows of the report page with the filter they were built for.
class CReportRows {
 public:
  CReportRows() { m_current.m_nCategorySel = kReportGlucose; }

  ReportFilter m_current;
  ReportFilter m_applied;
  std::vector<CReportDataMapping> m_rows;
  std::vector<LoadProblem> m_problems;  // damaged year files met by the last build

  // Takes the range from the controls into the current filter.
  void ComputeDateRange(const RangeControls& controls, const CDateTime& today);

  // True while the rows match the current filter and the account's change stamp.
  bool IsSelectionCurrent(const CAccountList& accounts);

  // Rebuilds the rows for the current account and filter and records the applied filter.
  // Nothing happens without a current account.
  void BuildRows(const CAccountList& accounts, CStore& store);

  // What RefreshTable must do after the controls or the account changed.
  struct RefreshPlan {
    bool rebuild = false;  // SaveRemarks, then BuildRows
    bool relabel = false;  // the language changed: SetTexts
    bool refill = false;   // fill the table again from the rows
  };
  // Reads the current account's unit and language into the current filter and decides; the
  // applied language is taken over when `relabel` is set.
  RefreshPlan PlanRefresh(const CAccountList& accounts);

  // Sets row `i`'s remark and writes it into its record at once. The remark stays marked as not
  // stored when the record is gone or the file could not be written.
  RemarkSaveResult CommitRemark(const CAccountList& accounts, CStore& store, size_t i, const std::u16string& remark);

  // Writes every remark not yet stored into its record (found by date-time, category and record
  // number, so results a download inserted meanwhile do not move it), saves each touched year
  // file once, then drops all rows.
  RemarkSaveResult SaveRemarks(const CAccountList& accounts, CStore& store);

 private:
  RemarkSaveResult WriteRemarks(const CAccount& account, CStore& store, const std::vector<size_t>& rows);
};

}  // namespace tellumar
