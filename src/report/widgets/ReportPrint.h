#pragma once
// The printed report: page 1 opens with the title and the account's personal data, then a ruled
// table of the rows, 25 on page 1 and 34 on every further page, and the summary below the last
// row (on a page of its own when it does not fit there). Every page carries its number.
//
// Positions and font sizes are in 1/100 inch, so a page looks the same on every printer and in
// a PDF. The same drawing serves the print dialog's printers, "Print to file", `tellumar-cli
// report --pdf` and the page pictures.

#include <QString>
#include <string>
#include <vector>

#include "report/ReportRows.h"
#include "report/ReportSummary.h"
#include "report/SheetFile.h"
#include "store/Account.h"

class QPainter;
class QPrinter;

namespace tellumar {

inline constexpr int kFirstPageRows = 25;
inline constexpr int kFurtherPageRows = 34;

// Page units per inch. The layout is drawn for an A4 sheet, 827 x 1169 units, and stays within
// x 30-780 and y 0-1160.
inline constexpr int kPageUnitsPerInch = 100;
inline constexpr int kLayoutWidth = 827;
inline constexpr int kLayoutHeight = 1169;

// What the printout shows.
struct ReportPrintInput {
  const std::vector<CReportDataMapping>* m_pRows = nullptr;
  int32_t m_nUnit = 0;          // the unit the rows were built in
  int m_nCategorySel = 0;       // the category list's item
  bool m_bAllDates = true;      // the applied range
  CDateTime m_dtStart;
  CDateTime m_dtEnd;
  AccountInfo m_account{};      // name, personal data, language
  bool m_bSummary = true;       // the summary below the table

  size_t RowCount() const { return m_pRows ? m_pRows->size() : 0; }
};

// Pages the table takes: 1 up to 25 rows, else 1 + one page per 34 further rows.
int TablePageCount(size_t rows);

// Pages of the whole printout: the table's, and one more when the summary does not fit below
// the last row.
int ReportPageCount(const ReportPrintInput& input);

// Draws page `page` (from 1) on a painter that works in page units.
void DrawReportPage(QPainter& painter, const ReportPrintInput& input, int page);

// Prints every page on `printer` as it is set up (printer, PDF file, page size). False when the
// printer could not be started or refused a page; the job is aborted then.
bool PrintReport(QPrinter& printer, const ReportPrintInput& input);

// Writes the printout as an A4 PDF in place of `path` the way WriteFileReplacing writes every
// exported file, so `path` never holds half a document. Needs a running QApplication. On failure
// `error` says why and `failure` whether something at `path` is in the way and must stay.
bool WriteReportPdf(const std::string& path, const ReportPrintInput& input, std::string& error,
                    WriteFileFailure& failure);

// The document name of the job: the report title in the account's language.
QString ReportDocumentName(const AccountInfo& account);

}  // namespace tellumar
