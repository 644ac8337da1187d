#include "meter/widgets/DownloadSheet.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>

#include "uikit/Warn.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "store/Store.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/ColorListCtrl.h"
#include "uikit/Skin.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {

constexpr int kFontPixels = 16;
constexpr int kTableFontPixels = 13;

// Left column: the title, the two choices with their explanations (the whole box, explanation
// included, takes the click), the model list. The explanations are laid out for their longest
// language: three English lines for the manual one, two lines of Chinese for both.
constexpr QRect kTitleRect{40, 28, 420, 26};
constexpr QRect kAutomaticBox{36, 60, 427, 57};
constexpr QRect kManualBox{36, 120, 427, 66};
constexpr QPoint kExplanationPos{30, 5};  // inside the box, right of the picture
constexpr QRect kModelListRect{40, 192, 420, 28};

// Right column: Start, the busy bar, a status line of up to two lines, the result table.
constexpr QPoint kStartPos{470, 30};
constexpr QRect kProgressRect{470, 58, 470, 20};
constexpr QRect kStatusRect{470, 84, 470, 48};
constexpr QRect kTableRect{470, 134, 470, 366};

struct Column {
  int title;
  int width;
};
constexpr Column kColumns[5] = {
    {kStrColIndex, 60}, {kStrColCategory, 120}, {kStrColDate, 100}, {kStrColTime, 80}, {kStrColTestValue, 90}};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

QLabel* StaticText(QWidget* parent, const QRect& rect, bool wrap) {
  auto* label = new QLabel(parent);
  label->setGeometry(rect);
  label->setFont(VerdanaFont(kFontPixels, true));
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetLabelColours(label, kLightPage, kLabelGrey);
  return label;
}

// The largest of the page's bold sizes at which `text` fits the warning dialog's message area.
QFont FittingFont(const QLabel* label, const QString& text) {
  for (int pixels = kFontPixels; pixels > 10; --pixels) {
    const QFont font = VerdanaFont(pixels, true);
    const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, label->width(), 10000),
                                                        Qt::TextWordWrap | Qt::AlignHCenter, text);
    if (needed.height() <= label->height() && needed.width() <= label->width()) return font;
  }
  return VerdanaFont(10, true);
}

// The one-button warning over `owner`, on the heap with a guard: it goes with its owner should
// the window be destroyed while it is up. Touches nothing of the owner after the dialog ends.
void RunWarning(QWidget* owner, const QString& text) {
  QPointer<CWarningDlg> dlg = new CWarningDlg(owner, CWarningDlg::kModeOk);
  dlg->SetMessage(text);
  // Long texts (the port permission hint) are set smaller rather than cut off.
  dlg->MessageLabel()->setFont(FittingFont(dlg->MessageLabel(), text));
  dlg->exec();
  delete dlg.data();
}

}  // namespace

template <typename F>
void CDownloadSheet::Post(F&& apply) {
  // Queued on this object: kept in order, and dropped should the sheet be gone by then.
  QMetaObject::invokeMethod(this, std::forward<F>(apply), Qt::QueuedConnection);
}

CDownloadSheet::CDownloadSheet(QWidget* parent, CAccountList& accounts, CStore& store)
    : CSheet(parent, accounts, store),
      m_bmpBackground(SkinImage("sheet_bg")),
      m_bmpGlucose(SkinImage("meter_glucose")),
      m_bmpDovr(SkinImage("meter_dovr")),
      m_bmpOrlanth(SkinImage("meter_orlanth")) {
  setFocusPolicy(Qt::ClickFocus);
  m_engine = std::make_unique<CDownloadEngine>(m_link, m_store, *this);
  const QByteArray port = qgetenv("TELLUMAR_METER_PORT");
  if (!port.isEmpty()) {
    m_link.SetFixedPort(port.toStdString());
    SetBluetoothEnabled(false);
  }
  BuildControls();
  ApplyTexts();
}

CDownloadSheet::~CDownloadSheet() {
  // What the worker posts from now on is dropped with this object; FinishForExit has applied
  // the write-back where the window went first.
  FinishForExit();
  m_engine.reset();
}

void CDownloadSheet::FinishForExit() {
  {
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    m_bClosing = true;
  }
  m_warningClosed.notify_all();
  m_engine->RequestStop();
  m_engine->Join();
  m_bRunning = false;
  ApplyPendingWriteBack();
}

void CDownloadSheet::SetBluetoothEnabled(bool enabled) { m_engine->SetBluetoothEnabled(enabled); }

void CDownloadSheet::BuildControls() {
  m_pTitle = StaticText(this, kTitleRect, false);

  // The two choices behave as radio buttons; a click on an explanation counts as one on its box.
  auto choice = [this](int id, int textId, const QRect& box, QLabel*& text) {
    auto* check = new CBmpCheckBox(this, id, QString(), box);
    check->setObjectName(QString::number(id));
    text = StaticText(check, QRect(kExplanationPos, QSize(box.width() - kExplanationPos.x() - 2,
                                                          box.height() - kExplanationPos.y() - 2)),
                      true);
    text->setObjectName(QString::number(textId));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return check;
  };
  m_pAutomatic = choice(IDC_AUTOMATIC, IDC_AUTOMATIC_TEXT, kAutomaticBox, m_pAutomaticText);
  m_pManual = choice(IDC_MANUAL, IDC_MANUAL_TEXT, kManualBox, m_pManualText);
  m_pAutomatic->m_bChecked = true;
  connect(m_pAutomatic, &CBmpCheckBox::command, this, [this] { OnChoice(false); });
  connect(m_pManual, &CBmpCheckBox::command, this, [this] { OnChoice(true); });

  m_pModelList = new QComboBox(this);
  m_pModelList->setObjectName(QString::number(IDC_MODEL_LIST));
  m_pModelList->setGeometry(kModelListRect);
  m_pModelList->setFont(VerdanaFont(kFontPixels, true));
  // The models' own names, the same in every language.
  for (int model = kModelGlucoseDovr; MeterModelName(model) != nullptr; ++model)
    m_pModelList->addItem(QString::fromLatin1(MeterModelName(model)));
  m_pModelList->setCurrentIndex(0);
  m_pModelList->setEnabled(false);
  connect(m_pModelList, &QComboBox::activated, this, &CDownloadSheet::OnModelSelected);

  m_pStart = new CBmpButton(this, IDC_START, kStartPos);
  m_pStart->setObjectName(QString::number(IDC_START));
  m_pStart->LoadBitmaps("start");
  connect(m_pStart, &CBmpButton::command, this, [this] { Start(); });

  m_pProgress = new QProgressBar(this);
  m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
  m_pProgress->setGeometry(kProgressRect);
  m_pProgress->setTextVisible(false);
  m_pProgress->setRange(0, 1);
  m_pProgress->setValue(0);

  m_pStatus = StaticText(this, kStatusRect, true);

  m_pTable = new CColorListCtrl(this);
  m_pTable->setObjectName(QString::number(IDC_RESULTS));
  m_pTable->setGeometry(kTableRect);
  m_pTable->setFont(VerdanaFont(kTableFontPixels, false));
  // Tall enough for the CJK fallback face as well.
  m_pTable->verticalHeader()->setDefaultSectionSize(24);
  m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QList<QLabel*> CDownloadSheet::Labels() const {
  return {m_pTitle, m_pAutomaticText, m_pManualText, m_pStatus};
}

QString CDownloadSheet::StatusText() const { return m_pStatus->text(); }
QString CDownloadSheet::TitleText() const { return m_pTitle->text(); }
QString CDownloadSheet::ExplanationText(bool manual) const {
  return (manual ? m_pManualText : m_pAutomaticText)->text();
}

void CDownloadSheet::ApplyTexts() {
  const int accountId = m_accounts.m_nCurrentAccountId;
  const int language = m_accounts.GetLanguageOffset();
  if (accountId == m_nShownAccountId && language == m_nShownLanguage) return;
  m_nShownAccountId = accountId;
  m_nShownLanguage = language;

  m_pTitle->setText(Text(kStrSelectDownloadDevice + language));
  m_pAutomaticText->setText(Text(kStrAutomaticChoice + language));
  m_pManualText->setText(Text(kStrManualChoice + language));

  m_pTable->DeleteAllColumns();
  for (int col = 0; col < 5; ++col)
    m_pTable->InsertColumn(col, Text(kColumns[col].title + language), kColumns[col].width, Qt::AlignCenter);

  m_pStart->SetCaption(Text(kStrStart + language));
  m_pStart->setToolTip(Text(kStrStartTooltip + language));
}

void CDownloadSheet::ClearResults() {
  m_pTable->DeleteAllItems();
  SetStatus(QString());
}

void CDownloadSheet::Refresh() {
  // The results of a download stay until the sheet is opened again; never while one runs.
  if (!m_bRunning) ClearResults();
  ApplyTexts();
}

void CDownloadSheet::focusInEvent(QFocusEvent* event) {
  CSheet::focusInEvent(event);
  // Opening the sheet gives it the focus; the focus coming back from a dialog or another window
  // must not wipe the results shown.
  if (event->reason() == Qt::OtherFocusReason || event->reason() == Qt::TabFocusReason ||
      event->reason() == Qt::BacktabFocusReason || event->reason() == Qt::ShortcutFocusReason)
    Refresh();
}

void CDownloadSheet::OnChoice(bool manual) {
  m_pAutomatic->m_bChecked = !manual;
  m_pManual->m_bChecked = manual;
  m_pAutomatic->update();
  m_pManual->update();
  if (manual == m_bManual) return;
  m_bManual = manual;
  m_pModelList->setEnabled(manual);
  m_nMeterModel = manual ? m_pModelList->currentIndex() : kModelNone;
  update(kPictureArea);
}

void CDownloadSheet::OnModelSelected(int index) {
  if (index < 0 || index > 3) return;
  if (m_bManual) m_nMeterModel = index;
  update(kPictureArea);
}

void CDownloadSheet::SetStatus(const QString& text) {
  m_pStatus->setText(text);
  // A long line (a note about a damaged file) may be cut at two lines; the tool tip has it all.
  m_pStatus->setToolTip(text);
}

bool CDownloadSheet::CanLeave() {
  if (!m_bRunning) return true;
  ShowWarning(this, kWarnModeOk, Text(kStrDownloadNotComplete + m_accounts.GetLanguageOffset()));
  return false;
}

void CDownloadSheet::Start() {
  if (m_bRunning) return;
  {
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    m_bClosing = false;
  }
  // Once the connection warning has been answered the page counts the download as over, while its
  // worker may still be on its way out; a Start pressed at that moment waits the instant it needs
  // instead of being dropped. Nothing is left for that worker to ask of this thread.
  if (m_engine->IsRunning()) {
    if (m_bWarningShowing) return;  // the worker waits for that answer: joining it would hang
    m_engine->Join();
  }
  // A missing account gets its status line (posted) and nothing else.
  m_bRunning = m_engine->Start(m_accounts, m_accounts.m_nCurrentAccountId);
}

// ---- what the worker reports ------------------------------------------------------------------

void CDownloadSheet::OnClearTable() {
  Post([this] { m_pTable->DeleteAllItems(); });
}

void CDownloadSheet::OnStatus(const std::u16string& text) {
  Post([this, line = Q(text)] { SetStatus(line); });
}

void CDownloadSheet::OnInsertRow(int row, const std::array<std::u16string, 5>& cells) {
  Post([this, row, cells] {
    const int at = m_pTable->InsertItem(row, Q(cells[0]));
    for (int col = 1; col < 5; ++col) m_pTable->SetItemText(at, col, Q(cells[col]));
    m_pTable->scrollToBottom();
  });
}

void CDownloadSheet::OnSelectModel(int model) {
  Post([this, model] {
    m_nMeterModel = model;
    if (model >= 0 && model < m_pModelList->count()) m_pModelList->setCurrentIndex(model);
    update(kPictureArea);
  });
}

void CDownloadSheet::OnMarquee(bool run) {
  Post([this, run] {
    m_pProgress->setRange(0, run ? 0 : 1);
    m_pProgress->setValue(0);
  });
}

void CDownloadSheet::OnStartButtonEnabled(bool enabled) {
  Post([this, enabled] { m_pStart->SetEnabledLook(enabled); });
}

void CDownloadSheet::ShowConnectionWarning(const std::u16string& text) {
  std::unique_lock<std::mutex> lock(m_handOverMutex);
  if (m_bClosing) return;
  m_bWarningDone = false;
  Post([this, message = Q(text)] {
    QPointer<CDownloadSheet> self(this);
    // The download has given up by now: the sheet may be left again.
    m_bRunning = false;
    {
      std::lock_guard<std::mutex> closing(m_handOverMutex);
      if (m_bClosing) return;  // the program is ending: no dialog any more
    }
    m_bWarningShowing = true;
    RunWarning(this, message);
    if (!self) return;  // destroyed while the dialog was up; the destructor let the worker go
    m_bWarningShowing = false;
    {
      std::lock_guard<std::mutex> done(m_handOverMutex);
      m_bWarningDone = true;
    }
    m_warningClosed.notify_all();
  });
  // Not a blocking queued call: the sheet's destructor, waiting for this thread, wakes it here.
  m_warningClosed.wait(lock, [this] { return m_bWarningDone || m_bClosing; });
}

void CDownloadSheet::OnAccountWriteBack(const AccountWriteBack& writeBack) {
  {
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    m_pendingWriteBack = writeBack;
  }
  Post([this] { ApplyPendingWriteBack(); });
}

void CDownloadSheet::ApplyPendingWriteBack() {
  std::optional<AccountWriteBack> writeBack;
  {
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    writeBack.swap(m_pendingWriteBack);
  }
  if (!writeBack || !writeBack->Apply(m_accounts)) return;
  // The new years and stamp are kept at once, so a program that does not get to exit normally
  // still finds its results in the report.
  m_store.WriteAccounts(m_accounts);
}

void CDownloadSheet::OnFinished(const DownloadResult& result) {
  Post([this, hint = QString::fromStdString(PortPermissionHint(result.portError))] {
    m_bRunning = false;
    if (!hint.isEmpty()) RunWarning(this, hint);
  });
}

void CDownloadSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  DrawBackground(painter, m_bmpBackground, rect(), kLightPage);
  switch (m_nMeterModel) {
    case kModelGlucoseDovr:
      painter.drawPixmap(kGlucosePos, m_bmpGlucose);
      painter.drawPixmap(kDovrPos, m_bmpDovr);
      break;
    case kModelOrlanth: painter.drawPixmap(kOrlanthPos, m_bmpOrlanth); break;
    default: break;
  }
}

}  // namespace tellumar
