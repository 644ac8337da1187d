/*
 * Turns report rows into a spreadsheet table of typed cells and writes that table to disk.
 * BuildReportTable makes one row per report row. Every string id in it is shifted by the account's
 * language offset. WriteReportFile then serializes the table through BuildCsv or BuildXlsWorkbook
 * and passes the bytes to WriteFileReplacing.
 */
#include "report/ReportExport.h"

#include <cmath>

#include "settings/SettingsRules.h"
#include "store/TestData.h"
#include "text/StringIds.h"
#include "text/StringTable.h"

namespace tellumar {
namespace {

SheetCell TextCell(std::u16string text) {
  SheetCell cell;
  cell.m_kind = SheetCell::kText;
  cell.m_strText = std::move(text);
  return cell;
}

SheetCell NumberCell(double number) {
  SheetCell cell;
  cell.m_kind = SheetCell::kNumber;
  cell.m_dNumber = number;
  return cell;
}

// The cell keeps only DatePart, because the time of day goes into its own Time column.
SheetCell DateCell(const CDateTime& when) {
  // A result with an unreadable time has no date to show; the cell stays empty text.
  if (!when.IsValid()) return TextCell(u"");
  SheetCell cell;
  cell.m_kind = SheetCell::kDate;
  cell.m_dtDate = when.DatePart();
  return cell;
}

// Pads to two digits, so 7 gives "07" and 12 stays "12". The ASCII digits widen one to one into
// UTF-16.
std::u16string TwoDigits(int n) {
  std::string text = std::to_string(n);
  if (text.size() < 2) text.insert(0, 1, '0');
  return std::u16string(text.begin(), text.end());
}

// Returns empty text when GetParts fails. Otherwise it gives "HH:MM", so 9:05 becomes "09:05".
std::u16string TimeText(const CDateTime& when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!when.GetParts(y, mo, d, h, mi, s)) return std::u16string();
  return TwoDigits(h) + u":" + TwoDigits(mi);
}

}  // namespace

std::u16string ValueUnitSuffix(int32_t unit, int categorySel) {
  if (unit == kUnitMmolL) return u"(mmol/L)";
  return categorySel == kReportHemoglobin ? u"(g/dL)" : u"(mg/dL)";
}

std::u16string ExportValueText(const CReportDataMapping& row, int32_t unit) {
  // Outside mmol/L, a hemoglobin number gets one decimal: 13.96 becomes "14.0". Markers, NaN and
  // mmol/L values go on to FormatValue.
  if (unit != kUnitMmolL && row.m_nCategory == kHemoglobin && !std::isnan(row.m_fValue) && !IsLowMarker(row) &&
      !IsHighMarker(row))
    return FormatFixed(row.m_fValue, 3, 1);
  return FormatValue(row, unit);
}

SheetTable BuildReportTable(const std::vector<CReportDataMapping>& rows, int32_t unit, int categorySel,
                            int32_t languageOffset) {
  SheetTable table;
  table.m_strName = GetString(kStrSheetTestResultTable + languageOffset);
  table.m_header = {GetString(kStrSheetIndex + languageOffset),    GetString(kStrSheetDate + languageOffset),
                    GetString(kStrSheetTime + languageOffset),     GetString(kStrSheetCategory + languageOffset),
                    GetString(kStrSheetValue + languageOffset) + ValueUnitSuffix(unit, categorySel),
                    GetString(kStrSheetRemark + languageOffset)};
  table.m_rows.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const CReportDataMapping& row = rows[i];
    // The index is the zero-based position plus one, so the first row is 1.
    table.m_rows.push_back({NumberCell(static_cast<double>(i + 1)), DateCell(row.m_dtTest), TextCell(TimeText(row.m_dtTest)),
                            TextCell(GetString(CategoryNameId(row.m_nCategory) + languageOffset)),
                            TextCell(ExportValueText(row, unit)), TextCell(row.m_strRemark)});
  }
  return table;
}

bool WriteReportFile(const SheetTable& table, ReportFileFormat format, const std::string& path, std::string& error,
                     WriteFileFailure& failure) {
  // Reset first, so a successful write leaves kNone.
  failure = WriteFileFailure::kNone;
  if (format == ReportFileFormat::kCsv) {
    const std::string text = BuildCsv(table);
    return WriteFileReplacing(path, text.data(), text.size(), error, failure);
  }
  std::vector<uint8_t> bytes;
  // A workbook that cannot be built is reported as kWriteFailed, and nothing at `path` is touched.
  if (!BuildXlsWorkbook(table, bytes, error)) {
    failure = WriteFileFailure::kWriteFailed;
    return false;
  }
  return WriteFileReplacing(path, bytes.data(), bytes.size(), error, failure);
}

}  // namespace tellumar
