// The report sheet's export: the save dialog's choice written as a workbook or CSV file.
#include <QFile>

#include "report/ReportExport.h"
#include "report/widgets/ReportSheet.h"
#include "text/StringIds.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

bool EndsWith(const QString& path, const char* extension) {
  return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

// A name typed with one of the two extensions gets that format whichever filter is shown (the
// workbook's is preselected, and a "report.csv" holding a workbook opens in no CSV reader); any
// other name takes the chosen filter's.
bool WantsCsv(const QString& path, const QString& filter) {
  if (EndsWith(path, ".csv")) return true;
  if (EndsWith(path, ".xls")) return false;
  return filter == CReportSheet::kCsvFilter;
}

}  // namespace

void CReportSheet::Export() {
  const QStringList filters = {kXlsFilter, kCsvFilter};
  QString path, filter;
  if (!m_dialogs.chooseSaveFile ||
      !m_dialogs.chooseSaveFile(this, Text(kStrExportToExcelFile + LanguageOffset()), filters, path, filter))
    return;
  ExportTo(path, WantsCsv(path, filter));
}

bool CReportSheet::ExportTo(const QString& path, bool csv) {
  const int32_t offset = LanguageOffset();
  const SheetTable table =
      BuildReportTable(m_rows.m_rows, m_rows.m_applied.m_nUnit, m_rows.m_applied.m_nCategorySel, offset);
  std::string error;
  WriteFileFailure failure = WriteFileFailure::kNone;
  if (WriteReportFile(table, csv ? ReportFileFormat::kCsv : ReportFileFormat::kXls, QFile::encodeName(path).toStdString(),
                      error, failure))
    return true;
  // Something at the path that must stay (a folder, a read-only file) is left alone.
  if (failure == WriteFileFailure::kCannotReplace) {
    Warn(Text(kStrCanNotOverwrite + offset));
  } else {
    Warn(Text(kStrFileNotWritten + offset) + "\n" + QString::fromStdString(error));
  }
  return false;
}

}  // namespace tellumar
