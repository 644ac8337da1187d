// tellumar-shots DIR: starts the program's windows on the offscreen platform over a temporary
// store with a few users and writes one PNG per screen into DIR.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "DiagramShots.h"
#include "DownloadShots.h"
#include "StoreShots.h"
#include "ReportShots.h"
#include "app/widgets/AccountDlg.h"
#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainPage.h"
#include "app/widgets/MainWnd.h"
#include "uikit/Sheet.h"
#include "uikit/Warn.h"
#include "settings/AccountEditing.h"
#include "settings/widgets/SettingSheet.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "uikit/Skin.h"
#include "uikit/WarningDlg.h"

using namespace tellumar;

namespace {

QString g_dir;
int g_failures = 0;

void Save(const QPixmap& shot, const QString& name) {
  const QString path = QDir(g_dir).filePath(name + ".png");
  if (!shot.save(path)) {
    std::fprintf(stderr, "tellumar-shots: could not write %s\n", qPrintable(path));
    ++g_failures;
    return;
  }
  std::printf("%s\n", qPrintable(path));
}

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The main window with a dialog drawn where it stands over it.
QPixmap WithDialog(QWidget* window, QWidget* dialog) {
  Settle();
  QPixmap shot = window->grab();
  QPainter painter(&shot);
  painter.drawPixmap(dialog->frameGeometry().topLeft() - window->geometry().topLeft(), dialog->grab());
  return shot;
}

int AddUser(CAccountList& list, const char16_t* name, const char16_t* number, int language, int unit) {
  AccountInfo info = NewAccountDefaults(language);
  info.m_strName = name;
  info.m_strPatientNo = number;
  info.m_dtBirthdate = CDateTime::FromParts(1968, 4, 12);
  info.m_strHeight = u"172";
  info.m_strWeight = u"68";
  if (unit == 1) ApplyTestUnit(info, 1);
  return CreateAccount(list, info);
}

void Warning(QWidget* window, int mode, const QString& message, const QString& name) {
  CWarningDlg dlg(window, mode);
  dlg.SetMessage(message);
  dlg.show();
  dlg.move(window->geometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
  Save(WithDialog(window, &dlg), name);
  dlg.hide();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tellumar-shots DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFonts();
  g_dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_dir);

  QTemporaryDir documents;
  CStore store(documents.path().toStdString());
  auto accounts = store.LoadAccounts(0);
  const int ann = AddUser(*accounts, u"Ann Whitfield", u"P-1001", 0, 0);
  const int mei = AddUser(*accounts, u"陳美玲", u"", 1, 0);
  const int wang = AddUser(*accounts, u"王小明", u"A-77", 2, 1);
  accounts->m_nCurrentAccountId = -1;
  CAccountList& list = *accounts;

  CMainWnd window(store, std::move(accounts));
  window.show();
  CFunctionPage* page = window.FunctionPage();
  auto* settings = static_cast<CSettingSheet*>(page->Sheet(kPageSettings));

  // The login dialog runs in its own event loop: look at it from a timer, then log Ann in.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CAccountDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    poll.stop();
    Save(WithDialog(&window, dlg), "01_login");
    list.m_nCurrentAccountId = ann;
    dlg->done(CAccountDlg::kLoggedIn);

    QTimer::singleShot(0, [&] {
      Settle();
      Save(window.grab(), "02_home");
      const char* names[] = {"03_report", "04_diagram", "05_download", "06_settings_en"};
      for (int p = kPageReport; p <= kPageSettings; ++p) {
        window.ShowPage(p, 0);
        Settle();
        Save(window.grab(), names[p - kPageReport]);
      }
      Warning(&window, 4, Text(220), "07_warning_confirm");
      Warning(&window, 0, Text(221), "08_warning_ok");

      list.m_nCurrentAccountId = mei;
      settings->Refresh();
      page->RefreshUserList(-1, -1);
      Settle();
      Save(window.grab(), "09_settings_zh_tw");
      Warning(&window, 4, Text(1220), "10_warning_confirm_zh_tw");

      list.m_nCurrentAccountId = wang;
      settings->Refresh();
      page->RefreshUserList(-1, -1);
      Settle();
      Save(window.grab(), "11_settings_zh_cn");

      list.m_nCurrentAccountId = -1;
      settings->Refresh();
      page->RefreshUserList(-1, -1);
      Settle();
      Save(window.grab(), "12_settings_new_user");

      list.m_nCurrentAccountId = mei;
      window.ShowPage(0, 1);
      Settle();
      Save(window.grab(), "13_home_zh_tw");
      SaveDownloadShots(window, Save);
      SaveDiagramShots(window, store, Save);
      SaveStoreShots(window, Save);
      SaveReportShots(window, store, Save);
      window.close();
    });
  });
  poll.start();
  app.exec();
  return g_failures ? 1 : 0;
}
