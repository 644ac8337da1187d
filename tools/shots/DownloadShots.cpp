// The download sheet's screens for tellumar-shots: before, during and after a download from a
// simulated meter on a pseudo-terminal, a failed connection with its warning, the manual choice,
// and the sheet in both Chinese languages.

#include "DownloadShots.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainWnd.h"
#include "uikit/Sheet.h"
#include "uikit/Warn.h"
#include "meter/sim/MeterSim.h"
#include "meter/widgets/DownloadSheet.h"
#include "store/AccountList.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/ColorListCtrl.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {

// Runs the event loop until `done` holds or ten seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

QPixmap Grab(QWidget* window) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return window->grab();
}

QPixmap GrabWithDialog(QWidget* window, QWidget* dialog) {
  QPixmap shot = Grab(window);
  QPainter painter(&shot);
  painter.drawPixmap(dialog->frameGeometry().topLeft() - window->geometry().topLeft(), dialog->grab());
  return shot;
}

// Runs one whole download from a simulated meter built from `options`; false without a pty.
bool DownloadFrom(CDownloadSheet* sheet, const sim::SimOptions& options) {
  sim::CMeterSim meter(options);
  std::string error;
  if (!meter.Open(error)) return false;
  meter.Start();
  sheet->Link().SetFixedPort(meter.SlavePath());
  sheet->Start();
  WaitFor([&] { return !sheet->IsRunning(); });
  meter.Stop();
  return true;
}

CWarningDlg* OpenWarning() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dlg = qobject_cast<CWarningDlg*>(widget); dlg && dlg->isVisible()) return dlg;
  return nullptr;
}

}  // namespace

void SaveDownloadShots(CMainWnd& window, const std::function<void(const QPixmap&, const QString&)>& save) {
  CAccountList& accounts = window.Accounts();
  CFunctionPage* page = window.FunctionPage();
  auto* sheet = static_cast<CDownloadSheet*>(page->Sheet(kPageDownload));
  sheet->SetBluetoothEnabled(false);
  sheet->Link().SetSilentReadLimit(1);

  // An English user first.
  const int original = accounts.m_nCurrentAccountId;
  for (const auto& account : accounts) {
    if (account->Info().m_nAccountId != 0 && account->Info().m_nLanguage == 0) {
      accounts.m_nCurrentAccountId = account->Info().m_nAccountId;
      break;
    }
  }
  window.ShowPage(kPageDownload, 0);
  page->RefreshUserList(-1, -1);
  sheet->Refresh();
  save(Grab(&window), "20_download_before");

  sim::SimOptions options;
  options.model = sim::SimModel::Orlanth;
  options.results = sim::GenerateResults(options.model, 2014, 120);
  options.pace = true;  // slow enough to catch the download half-way
  sim::CMeterSim meter(options);
  std::string error;
  if (!meter.Open(error)) {
    std::fprintf(stderr, "tellumar-shots: no simulated meter: %s\n", error.c_str());
    return;
  }
  meter.Start();
  sheet->Link().SetFixedPort(meter.SlavePath());
  sheet->Start();
  WaitFor([&] { return sheet->Table()->GetItemCount() >= 9 || !sheet->IsRunning(); });
  save(Grab(&window), "21_download_during");
  WaitFor([&] { return !sheet->IsRunning(); });
  save(Grab(&window), "22_download_after");
  meter.Stop();

  // A frame spoilt in the middle of the glucose results: the last line says how many are missing.
  sim::SimOptions spoilt = options;
  spoilt.pace = false;
  spoilt.faults = {{sim::FaultKind::BadChecksum, sim::FaultTarget::Record, 0, 3}};
  if (DownloadFrom(sheet, spoilt)) save(Grab(&window), "22_download_incomplete");

  // No meter on the port: the warning is shot and closed from a timer in its own event loop.
  sheet->Link().SetFixedPort("/nonexistent/ttyUSB0");
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CWarningDlg* dlg = OpenWarning();
    if (!dlg) return;
    poll.stop();
    save(GrabWithDialog(&window, dlg), "23_download_not_connected");
    dlg->done(kWarnOk);
  });
  poll.start();
  sheet->Start();
  WaitFor([&] { return !sheet->IsRunning() && !OpenWarning(); });

  // The manual choice with the glucose and Dovr meters selected.
  sheet->Refresh();
  sheet->Choice(true)->m_bChecked = false;
  emit sheet->Choice(true)->command(CDownloadSheet::IDC_MANUAL);
  sheet->ModelList()->setCurrentIndex(0);
  emit sheet->ModelList()->activated(0);
  save(Grab(&window), "24_download_manual");
  emit sheet->Choice(false)->command(CDownloadSheet::IDC_AUTOMATIC);

  // Both Chinese languages, with a table of results from a glucose meter's line protocol.
  const char* names[2] = {"25_download_zh_tw", "26_download_zh_cn"};
  for (int language = 1; language <= 2; ++language) {
    for (const auto& account : accounts) {
      if (account->Info().m_nAccountId != 0 && account->Info().m_nLanguage == language) {
        accounts.m_nCurrentAccountId = account->Info().m_nAccountId;
        break;
      }
    }
    page->RefreshUserList(-1, -1);
    sheet->Refresh();
    sim::SimOptions text;
    text.model = language == 1 ? sim::SimModel::Glucose : sim::SimModel::Orlanth;
    text.results = sim::GenerateResults(text.model, 7 + language, 30);
    if (language == 2) text.faults = {{sim::FaultKind::StopHalfWay, sim::FaultTarget::Record, 0, 2}};
    if (DownloadFrom(sheet, text)) save(Grab(&window), names[language - 1]);
  }
  accounts.m_nCurrentAccountId = original;
  page->RefreshUserList(-1, -1);
  sheet->Refresh();
}

}  // namespace tellumar
