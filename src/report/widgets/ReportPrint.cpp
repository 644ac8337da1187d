#include "report/widgets/ReportPrint.h"

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include "report/ReportExport.h"
#include "settings/SettingsRules.h"
#include "store/TestData.h"
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

// Font sizes in page units.
constexpr int kTitleFont = 32;
constexpr int kHeaderLineFont = 18;
constexpr int kTableFont = 16;
constexpr int kSmallestTitleFont = 10;
constexpr qreal kTitlePadding = 4;  // kept free at either side of a column title

constexpr qreal kLineWidth = 2;

// Header block: the title, then ruled lines of personal data.
constexpr QRectF kTitleRect{30, 70, 750, 40};
constexpr qreal kBlockLeft = 50;
constexpr qreal kBlockWidth = 710;
constexpr qreal kBlockHalf = 360;      // left box of a line that holds two
constexpr qreal kLineHeight = 30;
constexpr QPointF kLineTextInset{5, 2};

constexpr qreal kNameLineTop = 140;
constexpr qreal kPatientLineTop = 170;
constexpr qreal kBirthLineTop = 200;
constexpr qreal kHeightLineTop = 230;
constexpr qreal kCountLineTop = 260;

// The table: its top on page 1 and on later pages, and the columns.
constexpr qreal kFirstTableTop = 320;
constexpr qreal kFurtherTableTop = 50;
constexpr qreal kTableLeft = 50;
constexpr qreal kHeadHeight = 50;
constexpr qreal kHeadHalf = 25;
constexpr qreal kRowHeight = 30;
constexpr qreal kCellTextTop = 3;
constexpr qreal kRemarkInset = 5;
constexpr qreal kTableBottom = 1120;

enum Column { kColIndex, kColCategory, kColDate, kColTime, kColValue, kColRemark, kColumnCount };
constexpr qreal kColumnWidths[kColumnCount] = {60, 140, 120, 70, 70, 250};
constexpr int kColumnTitles[kColumnCount] = {kStrColIndex, kStrColCategory, kStrColDate,
                                             kStrColTime,  kStrColTestValue, kStrColRemark};

// The summary: a title line and ruled label/value lines below the table.
constexpr qreal kSummaryGap = 40;
constexpr qreal kSummaryTitleHeight = 36;
constexpr qreal kSummaryLabelWidth = 470;

constexpr QRectF kPageNumberRect{30, 1130, 750, 30};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

int32_t LanguageOffset(const AccountInfo& account) { return account.m_nLanguage * 1000; }

QString Label(const ReportPrintInput& input, int32_t id) { return Q(GetString(id + LanguageOffset(input.m_account))); }

QString DayText(const CDateTime& when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!when.GetParts(y, mo, d, h, mi, s)) return QString();
  return QString::asprintf("%04d/%02d/%02d", y, mo, d);
}

QString ClockText(const CDateTime& when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!when.GetParts(y, mo, d, h, mi, s)) return QString();
  return QString::asprintf("%02d:%02d", h, mi);
}

QPen RulePen() { return QPen(QBrush(Qt::black), kLineWidth); }

void DrawText(QPainter& painter, const QString& text, int fontSize, const QRectF& layout, TextAlign horizontal) {
  StringFormat format;
  format.horizontal = horizontal;
  format.noWrap = true;
  DrawString(painter, text, VerdanaFont(fontSize, false), layout, format, QBrush(Qt::black));
}

// A ruled box with its text 5 right of the left edge and 2 below the top.
void DrawLineBox(QPainter& painter, const QRectF& box, const QString& text) {
  DrawRect(painter, RulePen(), box);
  DrawText(painter, text, kHeaderLineFont, box.adjusted(kLineTextInset.x(), kLineTextInset.y(), 0, 0), TextAlign::Near);
}

// The largest size up to `fontSize` at which a title fits its column: a translated title may be
// longer than the column was laid out for, and it must still be read whole.
int FittingSize(const QString& text, int fontSize, qreal width) {
  for (int size = fontSize; size > kSmallestTitleFont; --size) {
    if (QFontMetricsF(VerdanaFont(size, false)).horizontalAdvance(text) <= width) return size;
  }
  return kSmallestTitleFont;
}

// A text cut to the width of its box, with an ellipsis that shows it goes on.
QString Fitted(const QString& text, int fontSize, qreal width) {
  return QFontMetricsF(VerdanaFont(fontSize, false)).elidedText(text, Qt::ElideRight, width);
}

void DrawHeaderBlock(QPainter& painter, const ReportPrintInput& input) {
  const AccountInfo& account = input.m_account;
  StringFormat centred;
  centred.horizontal = TextAlign::Center;
  centred.noWrap = true;
  DrawString(painter, Label(input, kStrReportTitle), VerdanaFont(kTitleFont, false), kTitleRect, centred,
             QBrush(Qt::black));

  auto line = [&](qreal left, qreal top, qreal width, int32_t labelId, const QString& value) {
    DrawLineBox(painter, QRectF(left, top, width, kLineHeight), Label(input, labelId) + value);
  };
  const qreal rightLeft = kBlockLeft + kBlockHalf;
  const qreal rightWidth = kBlockWidth - kBlockHalf;
  line(kBlockLeft, kNameLineTop, kBlockWidth, kStrUsersName, " : " + Q(account.m_strName));
  line(kBlockLeft, kPatientLineTop, kBlockWidth, kStrPatientsNumber, " : " + Q(account.m_strPatientNo));
  line(kBlockLeft, kBirthLineTop, kBlockHalf, kStrBirthdate, " : " + DayText(account.m_dtBirthdate));
  line(rightLeft, kBirthLineTop, rightWidth, kStrSex, " : " + Label(input, account.m_bMale ? kStrMale : kStrFemale));

  // An empty height or weight leaves its unit out as well.
  auto measure = [&](const std::u16string& text, int32_t unitId) {
    if (text.empty()) return QStringLiteral(" :  ");
    return " : " + Q(text) + " " + Label(input, unitId);
  };
  line(kBlockLeft, kHeightLineTop, kBlockHalf, kStrHeight,
       measure(account.m_strHeight, account.m_nHeightUnit == 0 ? kStrCm : kStrFeetInch));
  line(rightLeft, kHeightLineTop, rightWidth, kStrWeight,
       measure(account.m_strWeight, account.m_nWeightUnit == 0 ? kStrKg : kStrPound));

  QString count = QString::asprintf(" : %d", static_cast<int>(input.RowCount()));
  if (!input.m_bAllDates) count += " (" + DayText(input.m_dtStart) + "-" + DayText(input.m_dtEnd) + ")";
  line(kBlockLeft, kCountLineTop, kBlockWidth, kStrDataNumber, count);
}

qreal TableTop(int page) { return page == 1 ? kFirstTableTop : kFurtherTableTop; }

// Rows [first, first + count) of the table page.
void PageRows(int page, size_t& first, size_t& count) {
  if (page == 1) {
    first = 0;
    count = kFirstPageRows;
  } else {
    first = kFirstPageRows + static_cast<size_t>(page - 2) * kFurtherPageRows;
    count = kFurtherPageRows;
  }
}

// Draws the header row at `top` and returns the top of the first row.
qreal DrawTableHead(QPainter& painter, const ReportPrintInput& input, qreal top) {
  qreal x = kTableLeft;
  for (int col = 0; col < kColumnCount; ++col) {
    const QRectF box(x, top, kColumnWidths[col], kHeadHeight);
    DrawRect(painter, RulePen(), box);
    const QString title = Label(input, kColumnTitles[col]);
    DrawText(painter, title, FittingSize(title, kTableFont, kColumnWidths[col] - 2 * kTitlePadding),
             QRectF(x, top + kCellTextTop, kColumnWidths[col], kHeadHalf), TextAlign::Center);
    if (col == kColValue) {
      // "(mmol/L)" is as wide as the column at the table's size: its brackets would sit on the rules.
      const QString unit = Q(ValueUnitSuffix(input.m_nUnit, input.m_nCategorySel));
      DrawText(painter, unit, FittingSize(unit, kTableFont, kColumnWidths[col] - 2 * kTitlePadding),
               QRectF(x, top + kHeadHalf, kColumnWidths[col], kHeadHalf), TextAlign::Center);
    }
    x += kColumnWidths[col];
  }
  return top + kHeadHeight;
}

void DrawTableRow(QPainter& painter, const ReportPrintInput& input, size_t r, qreal top) {
  const CReportDataMapping& row = (*input.m_pRows)[r];
  const QString cells[kColumnCount] = {
      QString::number(r + 1),
      Q(GetString(CategoryNameId(row.m_nCategory) + LanguageOffset(input.m_account))),
      DayText(row.m_dtTest),
      ClockText(row.m_dtTest),
      Q(FormatValue(row, input.m_nUnit)),
      Q(row.m_strRemark),
  };
  qreal x = kTableLeft;
  for (int col = 0; col < kColumnCount; ++col) {
    const QRectF box(x, top, kColumnWidths[col], kRowHeight);
    DrawRect(painter, RulePen(), box);
    if (col == kColRemark) {
      const QRectF text = box.adjusted(kRemarkInset, kCellTextTop, -kRemarkInset, 0);
      DrawText(painter, Fitted(cells[col], kTableFont, text.width()), kTableFont, text, TextAlign::Near);
    } else {
      DrawText(painter, cells[col], kTableFont, box.adjusted(0, kCellTextTop, 0, 0), TextAlign::Center);
    }
    x += kColumnWidths[col];
  }
}

// Where the table of `page` ends (the top of the summary's gap when the summary follows).
qreal TableEnd(const ReportPrintInput& input, int page) {
  size_t first = 0, count = 0;
  PageRows(page, first, count);
  const size_t shown = input.RowCount() > first ? std::min(count, input.RowCount() - first) : 0;
  return TableTop(page) + kHeadHeight + kRowHeight * shown;
}

std::vector<SummaryLine> Summary(const ReportPrintInput& input) {
  if (!input.m_bSummary || input.RowCount() == 0) return {};
  return SummaryLines(Summarize(*input.m_pRows, input.m_nUnit), input.m_nUnit, input.m_nCategorySel,
                      LanguageOffset(input.m_account));
}

qreal SummaryHeight(const std::vector<SummaryLine>& lines) {
  return kSummaryTitleHeight + kLineHeight * static_cast<qreal>(lines.size());
}

// The summary fits below the last row of the table when it ends above the table's bottom.
bool SummaryBelowTable(const ReportPrintInput& input, const std::vector<SummaryLine>& lines) {
  const int last = TablePageCount(input.RowCount());
  return TableEnd(input, last) + kSummaryGap + SummaryHeight(lines) <= kTableBottom;
}

// Lines of a summary page of its own, under the summary's title.
constexpr size_t kSummaryLinesPerPage =
    static_cast<size_t>((kTableBottom - kFurtherTableTop - kSummaryTitleHeight) / kLineHeight);

// Pages after the table's that the summary takes: none when it fits below the last row, else as
// many as its lines fill (a panel summary is longer than one page).
int SummaryPageCount(const ReportPrintInput& input, const std::vector<SummaryLine>& lines) {
  if (lines.empty() || SummaryBelowTable(input, lines)) return 0;
  return static_cast<int>((lines.size() + kSummaryLinesPerPage - 1) / kSummaryLinesPerPage);
}

void DrawSummary(QPainter& painter, const ReportPrintInput& input, const std::vector<SummaryLine>& lines, size_t first,
                 size_t count, qreal top) {
  DrawText(painter, Label(input, kStrSummary), kHeaderLineFont,
           QRectF(kBlockLeft, top, kBlockWidth, kSummaryTitleHeight), TextAlign::Near);
  qreal y = top + kSummaryTitleHeight;
  for (size_t i = first; i < first + count && i < lines.size(); ++i, y += kLineHeight) {
    const SummaryLine& line = lines[i];
    const QRectF label(kBlockLeft, y, kSummaryLabelWidth, kLineHeight);
    const QRectF value(kBlockLeft + kSummaryLabelWidth, y, kBlockWidth - kSummaryLabelWidth, kLineHeight);
    if (line.m_bHeading) {
      // A panel component's name spans the line.
      DrawLineBox(painter, label.united(value), Q(line.m_strLabel));
    } else {
      DrawLineBox(painter, label, Fitted(Q(line.m_strLabel), kHeaderLineFont, label.width() - kLineTextInset.x()));
      DrawLineBox(painter, value, Q(line.m_strValue));
    }
  }
}

void DrawPageNumber(QPainter& painter, int page) {
  DrawText(painter, QString::asprintf("-  %d  -", page), kTableFont, kPageNumberRect, TextAlign::Center);
}

}  // namespace

int TablePageCount(size_t rows) {
  if (rows <= static_cast<size_t>(kFirstPageRows)) return 1;
  return static_cast<int>((rows + 8) / kFurtherPageRows + 1);
}

int ReportPageCount(const ReportPrintInput& input) {
  return TablePageCount(input.RowCount()) + SummaryPageCount(input, Summary(input));
}

void DrawReportPage(QPainter& painter, const ReportPrintInput& input, int page) {
  painter.save();
  SetHighQuality(painter);
  const int tablePages = TablePageCount(input.RowCount());
  if (page == 1) DrawHeaderBlock(painter, input);
  if (page <= tablePages && input.RowCount() > 0) {
    size_t first = 0, count = 0;
    PageRows(page, first, count);
    qreal y = DrawTableHead(painter, input, TableTop(page));
    for (size_t r = first; r < first + count && r < input.RowCount(); ++r, y += kRowHeight) DrawTableRow(painter, input, r, y);
  }
  const auto lines = Summary(input);
  if (!lines.empty() && SummaryBelowTable(input, lines)) {
    if (page == tablePages) DrawSummary(painter, input, lines, 0, lines.size(), TableEnd(input, page) + kSummaryGap);
  } else if (page > tablePages) {
    const size_t first = static_cast<size_t>(page - tablePages - 1) * kSummaryLinesPerPage;
    DrawSummary(painter, input, lines, first, kSummaryLinesPerPage, kFurtherTableTop);
  }
  DrawPageNumber(painter, page);
  painter.restore();
}

bool PrintReport(QPrinter& printer, const ReportPrintInput& input) {
  printer.setDocName(ReportDocumentName(input.m_account));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Page units of 1/100 inch whatever the printer's resolution; on paper smaller than the A4
  // sheet the layout is drawn for (Letter is 11 inches high) the page is shrunk to fit, so the
  // last rows and the page number are not cut off.
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  qreal scale = static_cast<qreal>(printer.resolution()) / kPageUnitsPerInch;
  if (paper.width() > 0 && paper.height() > 0)
    scale = std::min({scale, paper.width() / kLayoutWidth, paper.height() / kLayoutHeight});
  painter.scale(scale, scale);
  const int pages = ReportPageCount(input);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1 && !printer.newPage()) {
      printer.abort();
      return false;
    }
    DrawReportPage(painter, input, page);
  }
  return painter.end();
}

bool WriteReportPdf(const std::string& path, const ReportPrintInput& input, std::string& error,
                    WriteFileFailure& failure) {
  failure = WriteFileFailure::kWriteFailed;
  // The printer writes a file it names itself: it is drawn in the temporary folder, then put in
  // place as the workbook and the CSV are, with their mode, link and "cannot replace" rules.
  QTemporaryFile drawn(QDir::tempPath() + QStringLiteral("/tellumar-report-XXXXXX.pdf"));
  if (!drawn.open()) {
    error = "cannot create a temporary file: " + drawn.errorString().toStdString();
    return false;
  }
  drawn.close();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(drawn.fileName());
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(true);
  if (!PrintReport(printer, input)) {
    error = "the PDF could not be drawn";
    return false;
  }
  QFile pdf(drawn.fileName());
  if (!pdf.open(QIODevice::ReadOnly)) {
    error = "cannot read the drawn PDF back: " + pdf.errorString().toStdString();
    return false;
  }
  const QByteArray bytes = pdf.readAll();
  return WriteFileReplacing(path, bytes.constData(), static_cast<size_t>(bytes.size()), error, failure);
}

QString ReportDocumentName(const AccountInfo& account) {
  return Q(GetString(kStrReportTitle + LanguageOffset(account)));
}

}  // namespace tellumar
