#include "app/widgets/MainWnd.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/widgets/AccountDlg.h"
#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainPage.h"
#include "meter/widgets/DownloadSheet.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "uikit/Sheet.h"
#include "uikit/Warn.h"
#include "text/StringTable.h"
#include "uikit/Skin.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {
constexpr QSize kDefaultSize(1024, 746);

// Ending the program stops a running download at its next exchange; what it read is saved and
// the account's years reach the list before the account file is written for the last time.
void FinishDownloads(QWidget* window) {
  for (CDownloadSheet* sheet : window->findChildren<CDownloadSheet*>()) sheet->FinishForExit();
}
}  // namespace

QPolygon CMainWnd::WindowShape() {
  return QPolygon({{19, 0},     {1005, 0},    {1008, 1},    {1010, 2},   {1012, 3},   {1017, 7},   {1019, 9},
                   {1021, 12},  {1022, 18},   {1023, 725},  {1022, 729}, {1021, 733}, {1014, 741}, {1011, 743},
                   {1004, 745}, {18, 745},    {14, 744},    {6, 739},    {2, 733},    {1, 731},    {0, 728},
                   {0, 18},     {2, 12},      {6, 7},       {11, 3},     {14, 2}});
}

QPoint CMainWnd::WindowPosition(const QRect& available, const QSize& size) {
  const int x = available.x() + (available.width() - size.width()) / 2;
  const int y = (available.y() + available.height() - size.height()) / 2;
  // On a screen smaller than the window its top-left corner stays reachable.
  return QPoint(std::max(x, available.x()), std::max(y, available.y()));
}

bool CMainWnd::ClaimStore(CStore& store) {
  std::string error;
  switch (store.LockStore(kStoreWait, error)) {
    case CStoreLock::Outcome::acquired: return true;
    case CStoreLock::Outcome::busy: {
      const int32_t language = SystemLanguageOffset();
      CWarningDlg::SetLanguageOffsetProvider([language] { return language; });
      ShowWarning(nullptr, kWarnModeOk, Text(kStrStoreInUse + language));
      CWarningDlg::SetLanguageOffsetProvider([] { return 0; });
      return false;
    }
    case CStoreLock::Outcome::failed:
      // No lock can be had where the store cannot be written at all (a read-only folder); the
      // program still shows what is there, and every save reports its own failure.
      std::fprintf(stderr, "tellumar: %s\n", error.c_str());
      return true;
  }
  return true;
}

CMainWnd::CMainWnd(CStore& store, std::unique_ptr<CAccountList> accounts, LoadProblem problem)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      m_store(store), m_pAccounts(std::move(accounts)), m_loadProblem(std::move(problem)) {
  setWindowTitle("Sorvandix Tellumar");
  // The window takes the size of the home page's background.
  const QPixmap background = SkinImage("main_bg");
  const QSize size = background.isNull() ? kDefaultSize : background.size();
  setFixedSize(size);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(WindowPosition(screen->availableGeometry(), size));

  CAccountList* list = m_pAccounts.get();
  CWarningDlg::SetLanguageOffsetProvider([list] { return list->GetLanguageOffset(); });

  m_pMainPage = new CMainPage(this, *m_pAccounts);
  m_pMainPage->setObjectName("4096");
  m_pMainPage->setGeometry(0, 0, size.width(), size.height());
  m_pFunctionPage = new CFunctionPage(this, *m_pAccounts, m_store);
  m_pFunctionPage->setObjectName("4097");
  m_pFunctionPage->setGeometry(0, 0, size.width(), size.height());
  m_pFunctionPage->hide();

  connect(m_pMainPage, &CMainPage::showPage, this, [this](int page) { ShowPage(page, 0); });
  connect(m_pFunctionPage, &CFunctionPage::returnHome, this, [this] { ShowPage(0, 1); });
  for (QWidget* page : {static_cast<QWidget*>(m_pMainPage), static_cast<QWidget*>(m_pFunctionPage)}) {
    connect(page, SIGNAL(closeRequested()), this, SLOT(close()));
    connect(page, SIGNAL(minimizeRequested()), this, SLOT(showMinimized()));
  }
  ApplyShape();

  QTimer::singleShot(kLoginDelayMs, this, &CMainWnd::RunLogin);
}

CMainWnd::~CMainWnd() {
  // Normally the file was written when the window closed; a window destroyed without closing
  // still saves, and a failure can only go to the terminal now.
  FinishDownloads(this);
  if (!m_bSaved && !m_store.SaveAccounts(*m_pAccounts))
    std::fprintf(stderr, "tellumar: could not write %s\n", m_store.AccountFilePath().c_str());
  m_pAccounts->RemoveAll();
  CWarningDlg::SetLanguageOffsetProvider([] { return 0; });
  // The sheets refer to the account list: they go before it does.
  delete m_pFunctionPage;
  delete m_pMainPage;
}

void CMainWnd::ShowPage(int page, int direction) {
  if (direction == 0) {
    m_pFunctionPage->ShowPage(page);
    m_pFunctionPage->show();
    m_pMainPage->hide();
  } else {
    m_pMainPage->show();
    m_pFunctionPage->hide();
    m_pMainPage->setFocus();
    m_pMainPage->SetTexts();
  }
}

void CMainWnd::RunLogin() {
  if (m_loadProblem.damaged) ReportDamagedAccountFile();
  CAccountDlg dlg(m_pMainPage, *m_pAccounts);
  const int result = dlg.exec();
  if (result == CAccountDlg::kClosed) {
    close();
    return;
  }
  m_pMainPage->EnableFunctions(true);
  if (result == CAccountDlg::kNewUser) {
    ShowPage(kPageSettings, 0);
  } else {
    m_pMainPage->setFocus();
    m_pMainPage->SetTexts();
  }
}

// Nobody is logged in yet, so the message speaks the system's language. It names the copy of
// the damaged bytes, the one place they still exist once the file is written at exit.
QString CMainWnd::DamagedAccountFileMessage(const LoadProblem& problem, int32_t languageOffset) {
  if (problem.keptCopy.empty()) return Text(kStrAccountFileDamagedNoCopy + languageOffset);
  return Text(kStrAccountFileDamagedCopy + languageOffset).arg(QString::fromStdString(problem.keptCopy));
}

void CMainWnd::ReportDamagedAccountFile() {
  std::fprintf(stderr, "tellumar: %s is damaged (%s); the accounts before the damage were kept%s%s\n",
               m_loadProblem.path.c_str(), m_loadProblem.reason.c_str(),
               m_loadProblem.keptCopy.empty() ? "" : ", a copy is in ", m_loadProblem.keptCopy.c_str());
  ShowWarning(m_pMainPage, kWarnModeOk, DamagedAccountFileMessage(m_loadProblem, m_pAccounts->GetLanguageOffset()));
}

bool CMainWnd::WriteAccountFile() {
  if (m_store.WriteAccounts(*m_pAccounts)) return true;
  std::fprintf(stderr, "tellumar: could not write %s\n", m_store.AccountFilePath().c_str());
  return false;
}

// The account file is written here, while a question can still be asked: a failed write would
// lose every account created or changed in this run.
void CMainWnd::closeEvent(QCloseEvent* event) {
  FinishDownloads(this);
  // Unsaved settings keep the window open, whoever closes it.
  if (!m_pFunctionPage->isHidden() && !m_pFunctionPage->CanLeave()) {
    event->ignore();
    return;
  }
  if (!m_bSaved) {
    if (!WriteAccountFile() &&
        !AskWarning(this, Text(kStrAccountsNotSaved + m_pAccounts->GetLanguageOffset()))) {
      event->ignore();
      m_pMainPage->EnableFunctions(true);
      return;
    }
    m_bSaved = true;
  }
  event->accept();
}

void CMainWnd::ApplyShape() {
  // Headless runs (tests, screenshots) have no window shapes to apply.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) setMask(QRegion(WindowShape(), Qt::WindingFill));
}

void CMainWnd::resizeEvent(QResizeEvent* event) {
  ApplyShape();
  QWidget::resizeEvent(event);
}

}  // namespace tellumar
