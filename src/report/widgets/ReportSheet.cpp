#include "report/widgets/ReportSheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "report/widgets/ReportPrint.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "text/StringIds.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/ColorListCtrl.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

constexpr int kFieldPixels = 16;  // the lists and the date pickers, as large as the captions
constexpr int kTablePixels = 13;
constexpr int kTableRowHeight = 24;  // tall enough for the CJK fallback face as well

// The filter column at the left, from the top; the table fills the rest.
constexpr int kColumnLeft = 18;
constexpr int kColumnWidth = 206;
constexpr QRect kCategoryLabelRect{kColumnLeft, 20, kColumnWidth, 22};
constexpr QRect kCategoryRect{kColumnLeft, 44, kColumnWidth, 28};

// Below the category list, each picker under its caption. Built on demand: the grey is a
// colour object of another file.
RangePanelLayout RangeLayout() {
  return RangePanelLayout{
    CReportSheet::IDC_RANGE_RADIO,
    CReportSheet::IDC_RANGE,
    CReportSheet::IDC_DATE_RADIO,
    CReportSheet::IDC_START,
    CReportSheet::IDC_END,
    QRect{kColumnLeft, 88, kColumnWidth, 27},   // range radio
    QRect{kColumnLeft, 118, kColumnWidth, 28},  // range list
    QRect{kColumnLeft, 162, kColumnWidth, 27},  // date radio
    QRect{kColumnLeft, 196, kColumnWidth, 22},  // start caption
    QRect{kColumnLeft, 218, kColumnWidth, 28},  // start picker
    QRect{kColumnLeft, 254, kColumnWidth, 22},  // end caption
    QRect{kColumnLeft, 276, kColumnWidth, 28},  // end picker
    kFieldPixels,
    kLabelGrey,
    Qt::AlignLeft | Qt::AlignVCenter,
  };
}

constexpr QPoint kPrintPos{44, 338};
constexpr QRect kPrintLabelRect{kColumnLeft, 384, 100, 22};
constexpr QPoint kExportPos{150, 338};
constexpr QRect kExportLabelRect{124, 384, 100, 22};
constexpr QRect kTableRect{240, 20, 700, 480};

struct ColumnSpec {
  int32_t title;
  int width;
  Qt::Alignment align;
};
constexpr ColumnSpec kColumns[6] = {{kStrColIndex, 50, Qt::AlignHCenter},     {kStrColCategory, 120, Qt::AlignHCenter},
                                    {kStrColDate, 110, Qt::AlignHCenter},      {kStrColTime, 80, Qt::AlignHCenter},
                                    {kStrColTestValue, 80, Qt::AlignHCenter},  {kStrColRemark, 240, Qt::AlignLeft}};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

QLabel* StaticText(QWidget* parent, const QRect& rect, Qt::Alignment align = Qt::AlignLeft) {
  return NewSheetCaption(parent, rect, kLabelGrey, align | Qt::AlignVCenter);
}

}  // namespace

const QString CReportSheet::kXlsFilter = QStringLiteral("Microsoft Excel files (*.xls)");
const QString CReportSheet::kCsvFilter = QStringLiteral("CSV (*.csv)");

ReportDialogs StandardReportDialogs() {
  ReportDialogs dialogs;
  dialogs.chooseSaveFile = [](QWidget* owner, const QString& title, const QStringList& filters, QString& path,
                              QString& filter) {
    // The documents folder, where the diagram page's export starts too, rather than wherever the
    // program happened to be started from.
    QFileDialog dialog(owner, title, QString::fromStdString(GetDocumentsFolder()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // A name typed without an extension is used as typed; the chosen filter decides the format.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().first();
    filter = dialog.selectedNameFilter();
    return true;
  };
  dialogs.choosePrinter = [](QWidget* owner, QPrinter& printer, int pages) {
    QPrintDialog dialog(&printer, owner);
    dialog.setMinMax(1, pages);
    // Every page is printed: offering a range or a selection would promise what the job does not do.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
  };
  return dialogs;
}

CReportSheet::CReportSheet(QWidget* parent, CAccountList& accounts, CStore& store)
    : CSheet(parent, accounts, store), m_dialogs(StandardReportDialogs()), m_bmpBackground(SkinImage("sheet_bg")) {
  setFocusPolicy(Qt::ClickFocus);
  BuildControls();
  SetTexts();
  RefreshTable();
}

CReportSheet::~CReportSheet() {
  // Nobody is left to show a warning to: remarks that cannot be stored now stay where they were.
  CommitEditor();
  m_rows.SaveRemarks(m_accounts, m_store);
}

void CReportSheet::CommitEditor() {
  // Enter is how the table's editor commits what it holds; the rows it belongs to are about to go.
  if (!m_pTable->IsEditing()) return;
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(m_pTable->Editor(), &enter);
}

void CReportSheet::BuildControls() {
  m_pCategoryLabel = StaticText(this, kCategoryLabelRect);
  m_pCategory = NewSheetDropDown(this, IDC_CATEGORY, kCategoryRect, kFieldPixels);
  connect(m_pCategory, &QComboBox::currentIndexChanged, this, &CReportSheet::OnCategory);

  m_pRange = new CRangePanel(this, RangeLayout());
  connect(m_pRange, &CRangePanel::changed, this, &CReportSheet::RefreshTable);

  m_pPrint = new CBmpButton(this, IDC_PRINT, kPrintPos);
  m_pPrint->setObjectName(QString::number(IDC_PRINT));
  m_pPrint->LoadBitmaps("print");
  connect(m_pPrint, &CBmpButton::command, this, [this] { Print(); });
  m_pPrintLabel = StaticText(this, kPrintLabelRect, Qt::AlignHCenter);

  m_pExport = new CBmpButton(this, IDC_EXPORT, kExportPos);
  m_pExport->setObjectName(QString::number(IDC_EXPORT));
  m_pExport->LoadBitmaps("export");
  connect(m_pExport, &CBmpButton::command, this, [this] { Export(); });
  m_pExportLabel = StaticText(this, kExportLabelRect, Qt::AlignHCenter);

  m_pTable = new CColorListCtrl(this);
  m_pTable->setObjectName(QString::number(IDC_TABLE));
  m_pTable->setGeometry(kTableRect);
  m_pTable->setFont(VerdanaFont(kTablePixels, false));
  m_pTable->verticalHeader()->setDefaultSectionSize(kTableRowHeight);
  connect(m_pTable, &CColorListCtrl::cellEdited, this, &CReportSheet::OnRemarkEdited);

  // Tab and the arrow keys walk the filter column, then the table.
  setTabOrder(m_pCategory, RangeRadio());
  setTabOrder(RangeRadio(), RangeList());
  setTabOrder(RangeList(), DateRadio());
  setTabOrder(DateRadio(), StartPicker());
  setTabOrder(StartPicker(), EndPicker());
  setTabOrder(EndPicker(), m_pTable);
}

QList<QLabel*> CReportSheet::Labels() const {
  return QList<QLabel*>{m_pCategoryLabel} + m_pRange->Labels() + QList<QLabel*>{m_pPrintLabel, m_pExportLabel};
}

int32_t CReportSheet::LanguageOffset() const { return m_accounts.GetLanguageOffset(); }

void CReportSheet::SetTexts() {
  const int32_t offset = LanguageOffset();
  m_pCategoryLabel->setText(Text(kStrDataCategory + offset));
  QStringList categories;
  for (int item = 0; item < kReportCategoryCount; ++item) categories << Text(ReportCategoryLabelId(item) + offset);
  RefillKeepingSelection(m_pCategory, categories, 0);
  m_pRange->SetTexts(offset);
  m_pPrintLabel->setText(Text(kStrPrint + offset));
  m_pExportLabel->setText(Text(kStrSave + offset));
  m_pPrint->setToolTip(Text(kStrPrint + offset));
  m_pExport->setToolTip(Text(kStrExportToExcelFile + offset));

  m_pTable->DeleteAllColumns();
  for (int col = 0; col < 6; ++col)
    m_pTable->InsertColumn(col, Text(kColumns[col].title + offset), kColumns[col].width, kColumns[col].align);
  m_pTable->m_nEditColumn = kRemarkColumn;
}

void CReportSheet::Refresh() { RefreshTable(); }

void CReportSheet::RefreshTable() {
  if (m_accounts.GetCount() == 0) return;
  m_rows.ComputeDateRange(m_pRange->Controls(), LocalToday());
  const CReportRows::RefreshPlan plan = m_rows.PlanRefresh(m_accounts);
  if (plan.rebuild) {
    SaveRemarks();
    m_rows.BuildRows(m_accounts, m_store);
    ++m_nBuilds;
  }
  if (plan.relabel) SetTexts();
  if (plan.refill) FillTable();
  if (plan.rebuild) WarnOfDamage();
}

void CReportSheet::WarnOfDamage() {
  // Once per damaged file: every switch of category would otherwise say it again.
  bool news = false;
  for (const LoadProblem& problem : m_rows.m_problems) news |= m_damagedFiles.insert(problem.path).second;
  if (news) Warn(Text(kStrRecordFilesDamaged + LanguageOffset()));
}

void CReportSheet::SaveRemarks() {
  CommitEditor();
  ReportRemarks(m_rows.SaveRemarks(m_accounts, m_store));
}

void CReportSheet::FillTable() {
  const int32_t offset = LanguageOffset();
  const int32_t unit = m_rows.m_applied.m_nUnit;
  const int category = m_rows.m_applied.m_nCategorySel;
  m_pTable->setUpdatesEnabled(false);
  m_pTable->DeleteAllItems();
  m_pTable->setRowCount(static_cast<int>(m_rows.m_rows.size()));
  for (size_t i = 0; i < m_rows.m_rows.size(); ++i) {
    const auto cells = RowCells(m_rows.m_rows, i, category, unit, offset);
    for (int col = 0; col < 6; ++col) m_pTable->SetItemText(static_cast<int>(i), col, Q(cells[col]));
  }
  m_pTable->setUpdatesEnabled(true);
}

void CReportSheet::OnCategory(int index) {
  if (index < 0 || index == m_rows.m_current.m_nCategorySel) return;
  m_rows.m_current.m_nCategorySel = index;
  RefreshTable();
}

void CReportSheet::OnRemarkEdited(int row, int col) {
  if (col != kRemarkColumn || row < 0) return;
  const std::u16string remark = m_pTable->GetItemText(row, col).toStdU16String();
  ReportRemarks(m_rows.CommitRemark(m_accounts, m_store, static_cast<size_t>(row), remark));
}

void CReportSheet::ReportRemarks(const RemarkSaveResult& result) {
  if (result.missing > 0) Warn(Text(kStrRemarksMissing + LanguageOffset()));
  if (result.failed > 0) Warn(Text(kStrRemarkNotWritten + LanguageOffset()));
}

void CReportSheet::Warn(const QString& text) { ShowWarning(this, kWarnModeOk, text); }

ReportPrintInput CReportSheet::PrintInput(const AccountInfo& account) const {
  ReportPrintInput input;
  input.m_pRows = &m_rows.m_rows;
  input.m_nUnit = m_rows.m_applied.m_nUnit;
  input.m_nCategorySel = m_rows.m_applied.m_nCategorySel;
  input.m_bAllDates = m_rows.m_applied.m_bAllDates;
  input.m_dtStart = m_rows.m_applied.m_dtStart;
  input.m_dtEnd = m_rows.m_applied.m_dtEnd;
  input.m_account = account;
  return input;
}

void CReportSheet::Print() {
  const CAccount* account = m_accounts.FindAccount(m_accounts.m_nCurrentAccountId);
  if (account == nullptr) return;
  const ReportPrintInput input = PrintInput(account->Info());

  QPrinter printer(QPrinter::HighResolution);
  // Positions are measured from the paper's corner, as the layout is drawn for the whole sheet.
  printer.setFullPage(true);
  printer.setDocName(ReportDocumentName(input.m_account));
  const int pages = ReportPageCount(input);
  printer.setFromTo(1, pages);
  if (!m_dialogs.choosePrinter || !m_dialogs.choosePrinter(this, printer, pages)) return;
  if (!PrintReport(printer, input)) Warn(Text(kStrPrinterRefused + LanguageOffset()));
}

void CReportSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawBackground(painter, m_bmpBackground, rect(), kLightPage);
}

void CReportSheet::focusInEvent(QFocusEvent* event) {
  CSheet::focusInEvent(event);
  m_pTable->setFocus();
  RefreshTable();
}

}  // namespace tellumar
