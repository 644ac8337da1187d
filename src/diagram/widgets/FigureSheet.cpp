#include "diagram/widgets/FigureSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "diagram/widgets/ChartPages.h"
#include "diagram/widgets/SaveFigureDlg.h"
#include "diagram/widgets/ScrollFigure.h"
#include "report/DateRange.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "text/StringIds.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

// The only text of the export that is not translated: nothing can be saved at all.
const char* const kNoEncoders = "Can not get image encoder size.";

// Left column. A line of the CJK face is some 23 pixels tall, more than the 20 of the places the
// captions, lists and pickers were drawn for: each takes the gap below it, and the pickers'
// captions, which stand on their pickers, the gap above.
constexpr QRect kCategoryLabelRect{20, 25, 180, 24};
constexpr QRect kCategoryRect{20, 50, 160, 24};
constexpr QPoint kKindPos[4] = {{25, 115}, {95, 115}, {25, 170}, {95, 170}};
constexpr QPoint kPrintPos{20, 440};
constexpr QRect kPrintLabelRect{10, 485, 70, 24};
constexpr QPoint kExportPos{90, 440};
constexpr QRect kExportLabelRect{80, 485, 70, 24};

constexpr int kListFontPixels = 13;

// Below the chart kinds. Built on demand: the grey is a colour object of another file.
RangePanelLayout RangeLayout() {
  return RangePanelLayout{
      CFigureSheet::IDC_RANGE_MODE,
      CFigureSheet::IDC_RANGE,
      CFigureSheet::IDC_DATE_MODE,
      CFigureSheet::IDC_START_DATE,
      CFigureSheet::IDC_END_DATE,
      QRect{15, 240, 180, 25},  // range radio, with room for "Select range" in bold
      QRect{20, 270, 160, 24},  // range list
      QRect{15, 305, 180, 25},  // date radio
      QRect{20, 331, 160, 24},  // start caption
      QRect{20, 355, 140, 22},  // start picker
      QRect{20, 377, 160, 24},  // end caption
      QRect{20, 401, 140, 22},  // end picker
      kListFontPixels,
      kTextGrey,
      Qt::AlignLeft | Qt::AlignBottom,
  };
}

// Category list items and the category code each stands for (the panel's code 5 is not charted).
struct CategoryItem {
  int text;
  int32_t code;
};
constexpr CategoryItem kCategories[] = {{kStrGlucose, kGlucose}, {kStrUricAcid, kUricAcid},
                                        {kStrCholesterol, kCholesterol}, {kStrHdl, kHdl},
                                        {kStrTg, kTg}, {kStrHemoglobin, kHemoglobin}};
constexpr int kKindTips[4] = {kStrShowBrokenLineGraph, kStrShowPieGraph, kStrShowBarGraph, kStrShowAllGraph};
const char* const kKindSkins[4] = {"chart_line", "chart_pie", "chart_bar", "chart_all"};

ImageFileChooser& ChooserHook() {
  static ImageFileChooser hook;
  return hook;
}

PrintDialogHook& PrintHook() {
  static PrintDialogHook hook;
  return hook;
}

QLabel* StaticText(QWidget* parent, const QRect& rect, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  return NewSheetCaption(parent, rect, kTextGrey, alignment);
}

bool RunImageFileDialog(QWidget* owner, const QString& title, const QString& presetName, const QString& folder,
                        ImageFileChoice& choice) {
  CSaveFigureDlg dlg(owner, title, folder, presetName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  choice.path = dlg.selectedFiles().constFirst();
  choice.type = dlg.SelectedType();
  return true;
}

bool RunPrintDialog(QWidget* owner, QPrinter& printer, int pageCount) {
  QPrintDialog dlg(&printer, owner);
  dlg.setMinMax(1, pageCount);
  dlg.setFromTo(1, pageCount);
  return dlg.exec() == QDialog::Accepted;
}

// The page laid out in hundredths of an inch, scaled to fit the printable area whole and
// centred across it.
void FitPage(QPainter& painter, QPrinter& printer) {
  const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
  const double scale = std::min(area.width() / kPrintPageSize.width(), area.height() / kPrintPageSize.height());
  painter.resetTransform();
  painter.translate((area.width() - kPrintPageSize.width() * scale) / 2, 0);
  painter.scale(scale, scale);
}

}  // namespace

void SetImageFileChooserHook(ImageFileChooser hook) { ChooserHook() = std::move(hook); }
void SetPrintDialogHook(PrintDialogHook hook) { PrintHook() = std::move(hook); }

CFigureSheet::CFigureSheet(QWidget* parent, CAccountList& accounts, CStore& store)
    : CSheet(parent, accounts, store), m_bmpBackground(SkinImage(QStringLiteral("sheet_bg"))) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
  m_current.m_nChartKind = kChartAll;
  m_current.m_nChartCategory = kGlucose;
  m_applied.m_dtStamp = CDateTime(0.0);
  BuildControls();
  // The texts of whoever is logged in, or the system's: never a placeholder text on screen.
  SetTexts(m_accounts.GetLanguageOffset());
}

void CFigureSheet::BuildControls() {
  m_pCategoryLabel = StaticText(this, kCategoryLabelRect);
  m_pCategory = NewSheetDropDown(this, IDC_CATEGORY, kCategoryRect, kListFontPixels);
  connect(m_pCategory, &QComboBox::currentIndexChanged, this, &CFigureSheet::OnCategory);

  for (int kind = 0; kind < 4; ++kind) {
    auto* button = new CBmpButton(this, IDC_PER_DATE + kind, kKindPos[kind], true);
    button->setObjectName(QString::number(IDC_PER_DATE + kind));
    button->LoadBitmaps(QLatin1String(kKindSkins[kind]));
    connect(button, &CBmpButton::command, this, [this, kind] { OnKind(kind); });
    m_pKind[kind] = button;
  }
  m_pKind[kChartAll]->SetCheck(true);

  // Whatever the range controls change, RefreshCharts finds out whether the charts must follow.
  m_pRange = new CRangePanel(this, RangeLayout());
  connect(m_pRange, &CRangePanel::changed, this, &CFigureSheet::RefreshCharts);

  m_pPrint = new CBmpButton(this, IDC_PRINT, kPrintPos);
  m_pPrint->LoadBitmaps(QStringLiteral("print"));
  connect(m_pPrint, &CBmpButton::command, this, &CFigureSheet::PrintCharts);
  m_pPrintLabel = StaticText(this, kPrintLabelRect, Qt::AlignHCenter | Qt::AlignTop);
  m_pExport = new CBmpButton(this, IDC_EXPORT, kExportPos);
  m_pExport->LoadBitmaps(QStringLiteral("export"));
  connect(m_pExport, &CBmpButton::command, this, &CFigureSheet::ExportImages);
  m_pExportLabel = StaticText(this, kExportLabelRect, Qt::AlignHCenter | Qt::AlignTop);

  m_pCanvas = new CScrollFigure(this);
  m_pCanvas->setObjectName(QString::number(IDC_CANVAS));
}

QList<QLabel*> CFigureSheet::Labels() const {
  return QList<QLabel*>{m_pCategoryLabel} + m_pRange->Labels() + QList<QLabel*>{m_pPrintLabel, m_pExportLabel};
}

void CFigureSheet::SetTexts(int language) {
  m_nTextLanguage = language;
  const auto text = [language](int id) { return Text(id + language); };
  m_pCategoryLabel->setText(text(kStrDataCategory));
  QStringList categories;
  for (const CategoryItem& item : kCategories) categories << text(item.text);
  RefillKeepingSelection(m_pCategory, categories, 0);
  m_pRange->SetTexts(language);
  m_pPrintLabel->setText(text(kStrPrint));
  m_pExportLabel->setText(text(kStrSave));
  for (int kind = 0; kind < 4; ++kind) m_pKind[kind]->setToolTip(text(kKindTips[kind]));
}

void CFigureSheet::Refresh() { RefreshCharts(); }

void CFigureSheet::focusInEvent(QFocusEvent* event) {
  CSheet::focusInEvent(event);
  RefreshCharts();
}

void CFigureSheet::OnKind(int kind) {
  m_current.m_nChartKind = kind;
  for (int other = 0; other < 4; ++other) {
    if (other != kind) m_pKind[other]->SetCheck(false);
  }
  RefreshCharts();
}

void CFigureSheet::OnCategory(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kCategories))) return;
  const int32_t code = kCategories[index].code;
  if (code == m_current.m_nChartCategory) return;
  m_current.m_nChartCategory = code;
  const bool glucose = code == kGlucose;
  if (!glucose) {
    // The pies and bars judge glucose against glucose targets: other results get the line only.
    m_current.m_nChartKind = kChartPerDate;
    m_pKind[kChartPerDate]->SetCheck(true);
  }
  for (int kind = kChartSlotPie; kind <= kChartAll; ++kind) {
    if (!glucose) m_pKind[kind]->SetCheck(false);
    m_pKind[kind]->setVisible(glucose);
  }
  RefreshCharts();
}

void CFigureSheet::ComputeCurrentRange() {
  DateRange range{m_current.m_dtStart, m_current.m_dtEnd, m_current.m_bAllDates};
  ComputeDateRange(m_pRange->Controls(), LocalToday(), range);
  m_current.m_dtStart = range.m_dtStart;
  m_current.m_dtEnd = range.m_dtEnd;
  m_current.m_bAllDates = range.m_bAllDates;
}

const CAccount* CFigureSheet::TakeAccount() {
  m_current.m_nAccount = m_accounts.m_nCurrentAccountId;
  return m_accounts.FindAccount(m_accounts.m_nCurrentAccountId);
}

bool CFigureSheet::ChartSettingsChanged(const AccountInfo& account) const {
  // Targets and slots are saved on the settings page without a new change stamp; the pies and
  // the band must follow them all the same.
  return !m_bHasAccount || account.m_nSlotTime != m_account.m_nSlotTime ||
         account.m_dHyperglycemia != m_account.m_dHyperglycemia ||
         account.m_dHypoglycemia != m_account.m_dHypoglycemia || account.m_dPreMealLow != m_account.m_dPreMealLow ||
         account.m_dPreMealHigh != m_account.m_dPreMealHigh || account.m_dPostMealLow != m_account.m_dPostMealLow ||
         account.m_dPostMealHigh != m_account.m_dPostMealHigh;
}

void CFigureSheet::RefreshCharts() {
  if (m_accounts.GetCount() == 0) return;
  ComputeCurrentRange();
  const CAccount* account = TakeAccount();
  if (account == nullptr) {
    // Nobody is logged in (or the account is gone): show no one's charts.
    m_bHasAccount = false;
    m_pCanvas->SetChartData(nullptr, nullptr, nullptr);
    return;
  }
  const AccountInfo& info = account->Info();
  const bool settingsChanged = ChartSettingsChanged(info);
  if (!IsSelectionCurrent(m_applied, m_current, info)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoadSelection(m_store, *account, m_current, m_records, m_applied);
    QApplication::restoreOverrideCursor();
    ++m_nLoads;
  } else if (info.m_nTestUnit == m_applied.m_nUnit && info.m_nLanguage == m_applied.m_nLang && !settingsChanged) {
    m_account = info;  // the name and particulars a page header shows
    return;
  }
  m_account = info;
  m_bHasAccount = true;
  if (info.m_nLanguage != m_applied.m_nLang) {
    m_applied.m_nLang = info.m_nLanguage;
    SetTexts(info.m_nLanguage * 1000);
  }
  m_applied.m_nUnit = info.m_nTestUnit;
  ShowCharts();
}

void CFigureSheet::ShowCharts() { m_pCanvas->SetChartData(&m_applied, &m_records, &m_account); }

void CFigureSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  DrawBackground(painter, m_bmpBackground, rect(), kLightPage);
}

// ---- export and printing ----------------------------------------------------------------------

void CFigureSheet::ExportImages() {
  const std::vector<ImageFileType>& types = ImageFileTypes();
  if (types.empty()) {
    ShowWarning(this, kWarnModeOk, QLatin1String(kNoEncoders));
    return;
  }
  RefreshCharts();
  if (!m_bHasAccount) return;
  const int language = m_account.m_nLanguage * 1000;
  const QString title = Text(kStrExportToImageFile + language);
  const QString preset = QLatin1String(types.front().defaultName);
  ImageFileChoice choice;
  const bool chosen =
      ChooserHook() ? ChooserHook()(this, title, preset, choice)
                    : RunImageFileDialog(this, title, preset, QString::fromStdString(m_store.DocumentsFolder()), choice);
  if (!chosen || choice.path.isEmpty()) return;
  if (choice.type < 0 || choice.type >= static_cast<int>(types.size())) choice.type = 0;
  const ImageFileType& type = types[choice.type];
  // The dialog asked before replacing only the name it showed.
  const QString confirmed = choice.path;
  // A name typed without an extension gets the picked type's, so the file opens by its name.
  if (QFileInfo(choice.path).suffix().isEmpty())
    choice.path += QLatin1Char('.') + QLatin1String(type.extension);

  const ChartData data{&m_applied, &m_records, &m_account};
  const std::vector<QImage> pages = RenderExportPages(data, QDateTime::currentDateTime());
  const QStringList names = PageFileNames(choice.path, static_cast<int>(pages.size()));
  // The two pages of all charts (and a name given its extension) are files the dialog never
  // asked about: a file of the person's own under such a name is replaced only when they say so.
  QStringList existing;
  for (const QString& name : names)
    if (name != confirmed && QFileInfo::exists(name)) existing << QFileInfo(name).fileName();
  if (!existing.isEmpty() && !AskWarning(this, Text(kStrReplaceExistingImage + language).arg(existing.join(QStringLiteral(", ")))))
    return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList failures;
  for (size_t i = 0; i < pages.size(); ++i) {
    QString error;
    if (!SaveImageFile(pages[i], names[static_cast<int>(i)], type, error))
      failures << QStringLiteral("%1: %2").arg(names[static_cast<int>(i)], error);
  }
  QApplication::restoreOverrideCursor();
  if (!failures.isEmpty()) ShowWarning(this, kWarnModeOk, Text(kStrImageNotSaved + language) + QLatin1Char('\n') + failures.join('\n'));
}

void CFigureSheet::PrintCharts() {
  if (m_accounts.GetCount() == 0) return;
  ComputeCurrentRange();
  const CAccount* account = TakeAccount();
  if (account == nullptr) return;
  if (!IsSelectionCurrent(m_applied, m_current, account->Info())) {
    LoadSelection(m_store, *account, m_current, m_records, m_applied);
    ++m_nLoads;
    m_account = account->Info();
    m_bHasAccount = true;
    // The canvas draws from the same records: keep it in step with them.
    ShowCharts();
  }
  m_account = account->Info();
  m_bHasAccount = true;
  const int language = m_account.m_nLanguage * 1000;
  const int pageCount = ChartPageCountOnPaper(m_applied);

  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Text(kStrReportTitle + language));
  printer.setFromTo(1, pageCount);
  const bool accepted = PrintHook() ? PrintHook()(this, printer, pageCount) : RunPrintDialog(this, printer, pageCount);
  if (!accepted) return;

  const ChartData data{&m_applied, &m_records, &m_account};
  const QDateTime now = QDateTime::currentDateTime();
  QPainter painter;
  bool printed = painter.begin(&printer);
  // Every page, whatever range was entered: the pages belong together.
  for (int page = 1; printed && page <= pageCount; ++page) {
    if (page > 1 && !printer.newPage()) {
      printed = false;
      break;
    }
    SetHighQuality(painter);
    FitPage(painter, printer);
    PaintPrintPage(painter, data, page, now);
  }
  if (painter.isActive()) {
    if (!printed) printer.abort();
    printed = painter.end() && printed;
  }
  if (!printed) ShowWarning(this, kWarnModeOk, Text(kStrDiagramNotPrinted + language));
}

}  // namespace tellumar
