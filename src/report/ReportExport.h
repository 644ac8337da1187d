#pragma once
// The report's rows as the table of a spreadsheet file: the sheet named "Test result table" in
// the account's language, the header Index, Date, Time, Category, Value(unit), Remark, and one
// row per table row. The report page's export and `tellumar-cli report` write the same table.

#include <cstdint>
#include <string>
#include <vector>

#include "report/ReportRows.h"
#include "report/SheetFile.h"

namespace tellumar {

// The unit after the value column's title: "(mmol/L)" in mmol/L, else "(g/dL)" for hemoglobin,
// else "(mg/dL)".
std::u16string ValueUnitSuffix(int32_t unit, int categorySel);

// The value as the spreadsheet holds it: "Low", "High", "%5.2f" in mmol/L, in mg/dL (g/dL)
// "%3.1f" for uric acid, hemoglobin and the risk factors, "%3.0f" for the rest. Hemoglobin keeps
// its decimal here although the table rounds it.
std::u16string ExportValueText(const CReportDataMapping& row, int32_t unit);

// Index a number (the row's position, panels too), Date a date cell, Time "%H:%M", Category the
// name, Value and Remark as they are: texts are never quoted or escaped here.
SheetTable BuildReportTable(const std::vector<CReportDataMapping>& rows, int32_t unit, int categorySel,
                            int32_t languageOffset);

enum class ReportFileFormat { kXls, kCsv };

// Writes the table as a workbook or as CSV in place of `path`, through a temporary file beside
// it, so `path` never holds half a file. On failure `error` says why (English, one line) and
// `failure` whether something at `path` is in the way and must stay (kCannotReplace).
bool WriteReportFile(const SheetTable& table, ReportFileFormat format, const std::string& path, std::string& error,
                     WriteFileFailure& failure);

}  // namespace tellumar
