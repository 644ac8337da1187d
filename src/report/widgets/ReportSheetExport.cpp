// The report sheet's export: the save dialog's choice written as a workbook or CSV file.
#include <QFile>

#include "report/ReportExport.h"
#include "report/widgets/ReportSheet.h"
#include "text/StringIds.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

bool EndsWithCsv(const QString& path) { return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive); }

}  // namespace

void CReportSheet::Export() {
  const QStringList filters = {kXlsFilter, kCsvFilter};
  QString path, filter;
  if (!m_dialogs.chooseSaveFile ||
      !m_dialogs.chooseSaveFile(this, Text(kStrExportToExcelFile + LanguageOffset()), filters, path, filter))
    return;
  ExportTo(path, filter == kCsvFilter || (filter.isEmpty() && EndsWithCsv(path)));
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
