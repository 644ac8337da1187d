// tellumar-shots DIR: starts the program's windows on the offscreen platform over a temporary
// store with a few users and writes one PNG per screen into DIR, and one of the image buttons in
// each of their states.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>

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
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/BmpButton.h"
#include "uikit/Palette.h"
#include "uikit/Skin.h"
#include "uikit/WarningDlg.h"

using namespace tellumar;

namespace {

// Output directory, set from the command line before any Save; every file name is taken relative
// to it.
QString g_dir;
// Count of PNGs that could not be written; the run still makes every other shot, and main turns a
// nonzero count into exit code 1.
int g_failures = 0;

// Writes DIR/name.png and prints its path; a failed write is reported on stderr and counted rather
// than ending the run.
void Save(const QPixmap& shot, const QString& name) {
  const QString path = QDir(g_dir).filePath(name + ".png");
  if (!shot.save(path)) {
    std::fprintf(stderr, "tellumar-shots: could not write %s\n", qPrintable(path));
    ++g_failures;
    return;
  }
  std::printf("%s\n", qPrintable(path));
}

// Several rounds of event processing, so layout, paint and focus events that earlier handlers post
// are also delivered before a grab.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The main window with a dialog drawn where it stands over it.
QPixmap WithDialog(QWidget* window, QWidget* dialog) {
  Settle();
  QPixmap shot = window->grab();
  QPainter painter(&shot);
  // The dialog's frame corner is moved into window coordinates: a frame at (400,300) over a window
  // at (100,50) is painted at (300,250).
  painter.drawPixmap(dialog->frameGeometry().topLeft() - window->geometry().topLeft(), dialog->grab());
  return shot;
}

// Fills the language's account defaults with a fixed sample birth date, height and weight, applies
// the test unit only when unit is 1, and returns the id from CreateAccount that main later makes
// current.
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
  // Centred after show, using the dialog's size at that point: a 300x200 dialog over a window
  // centred at (600,400) moves to (450,300).
  dlg.move(window->geometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
  Save(WithDialog(window, &dlg), name);
  dlg.hide();
}

// The buttons a person meets first, each on the ground it stands on, in every state: normal,
// hovered, pressed, pressed while hovered, greyed, and holding the keyboard focus.
void SaveButtonStates() {
  // One row of the board: the skin name for LoadBitmaps, a caption string id where 0 means no
  // caption, and the background colour.
  struct Sample {
    const char* skin;
    int caption;
    QColor ground;
  } samples[] = {
      {"caption", kStrLogin, kDeepBlue},   {"caption", kStrNewUser, kDeepBlue}, {"save", kStrSave, kLightPage2},
      {"delete", kStrDelete, kLightPage2}, {"start", kStrStart, kLightPage},   {"return", 0, kSoftBlue},
  };
  // Six columns of 150x64 cells, one row per sample, so six samples give a 900x384 board.
  constexpr int kStates = 6;
  constexpr QSize kCell(150, 64);
  QWidget board;
  board.setFixedSize(kCell.width() * kStates, kCell.height() * int(std::size(samples)));
  board.show();
  // The board is made the active window so the focused column can show its focus mark.
  QApplication::setActiveWindow(&board);
  QPixmap shot(board.size());
  QPainter painter(&shot);
  for (int row = 0; row < int(std::size(samples)); ++row) {
    for (int state = 0; state < kStates; ++state) {
      const QRect cell(QPoint(state * kCell.width(), row * kCell.height()), kCell);
      painter.fillRect(cell, samples[row].ground);
      // A fresh button for each cell, so hover, press or focus from the previous cell cannot carry
      // over; it is deleted once rendered.
      auto* button = new CBmpButton(&board, 4096, QPoint());
      button->LoadBitmaps(samples[row].skin);
      if (samples[row].caption) button->SetCaption(Text(samples[row].caption));
      if (state == 5) button->setFocus();
      Settle();
      // Set after the events have settled: the pointer of the offscreen screen rests on the
      // board and would hover the button otherwise.
      button->m_bHover = state == 1 || state == 3;
      // Columns 2 and 3 use state 2 for pressed, the others state 1.
      button->m_nState = state == 2 || state == 3 ? 2 : 1;
      button->SetEnabledLook(state != 4);
      // Rendered into the board pixmap, centred in its cell, rather than grabbed from the screen.
      button->render(&painter, cell.center() - button->rect().center(), QRegion(), QWidget::DrawChildren);
      delete button;
    }
  }
  // Painting ends before the pixmap is saved.
  painter.end();
  Save(shot, "60_button_states");
}

// The longest messages the program gives, in the three languages.
void SaveLongWarnings(QWidget* window) {
  // A damaged-file problem whose kept copy is given a path under DIR, used only to build the
  // message text here.
  LoadProblem problem;
  problem.damaged = true;
  problem.keptCopy = QDir(g_dir).filePath("Documents/QVR/Sorvandix R-Ezazev Udazov/Account.pld.damaged-20261212-201500").toStdString();
  const char* languages[] = {"en", "zh_tw", "zh_cn"};
  for (int i = 0; i < 3; ++i) {
    // String ids for the languages lie 1000 apart, so i*1000 picks each message in the order of
    // the languages array.
    const int offset = i * 1000;
    Warning(window, kWarnModeOk, CMainWnd::DamagedAccountFileMessage(problem, offset),
            QStringLiteral("61_warning_damaged_%1").arg(languages[i]));
    Warning(window, kWarnModeConfirm, Text(kStrAccountsNotSaved + offset),
            QStringLiteral("62_warning_not_saved_%1").arg(languages[i]));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Help goes to stdout with exit code 0; a wrong argument count goes to stderr with code 2.
  if (argc != 2 || argv[1] == std::string("--help") || argv[1] == std::string("-h")) {
    const bool help = argc == 2;
    std::fprintf(help ? stdout : stderr,
                 "usage: tellumar-shots DIR\n"
                 "Writes a PNG of every screen of the program (and of the image buttons in each of\n"
                 "their states) into DIR, which is created when missing.\n");
    return help ? 0 : 2;
  }
  // Set before QApplication is built, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFonts();
  g_dir = QString::fromLocal8Bit(argv[1]);
  // A directory that cannot be made shows up later as failed saves.
  QDir().mkpath(g_dir);

  // The store lives in a temporary directory, so every run starts from a fresh store that is
  // removed when main returns.
  QTemporaryDir documents;
  CStore store(documents.path().toStdString());
  auto accounts = store.LoadAccounts(0);
  const int ann = AddUser(*accounts, u"Ann Whitfield", u"P-1001", 0, 0);
  const int mei = AddUser(*accounts, u"陳美玲", u"", 1, 0);
  const int wang = AddUser(*accounts, u"王小明", u"A-77", 2, 1);
  // No account is current at first; main sets the id of each sample user in turn to switch the
  // pages.
  accounts->m_nCurrentAccountId = -1;
  // Taken before accounts is moved into the window, so it still names the list the window now
  // holds.
  CAccountList& list = *accounts;

  CMainWnd window(store, std::move(accounts));
  window.show();
  CFunctionPage* page = window.FunctionPage();
  auto* settings = static_cast<CSettingSheet*>(page->Sheet(kPageSettings));

  // The login dialog runs in its own event loop: look at it from a timer, then log Ann in.
  QTimer poll;
  // Polls every 20 ms until the active modal widget is the login dialog; any other modal widget is
  // ignored.
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CAccountDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    // Stopped first, because Settle processes events and would otherwise let this timer fire again
    // inside the handler.
    poll.stop();
    Save(WithDialog(&window, dlg), "01_login");
    // Reached with Tab: the focus ring on Login.
    dlg->activateWindow();
    Settle();
    // The tab reason makes the button draw its keyboard focus ring.
    dlg->Button(CAccountDlg::IDC_LOGIN)->setFocus(Qt::TabFocusReason);
    Save(WithDialog(&window, dlg), "01_login_keyboard");
    // The first user is made current before the dialog ends, so the window continues on that
    // account.
    list.m_nCurrentAccountId = ann;
    dlg->done(CAccountDlg::kLoggedIn);

    // Deferred until the login dialog's own loop has returned, so the remaining shots run from the
    // main loop.
    QTimer::singleShot(0, [&] {
      Settle();
      Save(window.grab(), "02_home");
      const char* names[] = {"03_report", "04_diagram", "05_download", "06_settings_en"};
      // The page ids from kPageReport to kPageSettings map in order onto the four names.
      for (int p = kPageReport; p <= kPageSettings; ++p) {
        window.ShowPage(p, 0);
        Settle();
        Save(window.grab(), names[p - kPageReport]);
      }
      Warning(&window, kWarnModeConfirm, Text(kStrSettingNotSaved), "07_warning_confirm");
      Warning(&window, kWarnModeOk, Text(kStrSelectValidAccount), "08_warning_ok");

      list.m_nCurrentAccountId = mei;
      settings->Refresh();
      page->RefreshUserList(-1, -1);
      Settle();
      Save(window.grab(), "09_settings_zh_tw");
      Warning(&window, kWarnModeConfirm, Text(kStrSettingNotSaved + kLanguageTraditionalChinese), "10_warning_confirm_zh_tw");

      list.m_nCurrentAccountId = wang;
      settings->Refresh();
      page->RefreshUserList(-1, -1);
      Settle();
      Save(window.grab(), "11_settings_zh_cn");

      // With no current account the settings page shows the form for a new user.
      list.m_nCurrentAccountId = -1;
      settings->Refresh();
      page->RefreshUserList(-1, -1);
      Settle();
      Save(window.grab(), "12_settings_new_user");
      // Reached with Tab: the focus mark of a check box on the page.
      window.activateWindow();
      Settle();
      settings->findChild<QWidget*>(QString::number(CSettingSheet::IDC_FEMALE))->setFocus(Qt::TabFocusReason);
      Settle();
      Save(window.grab(), "12_settings_keyboard");
      SaveLongWarnings(&window);

      list.m_nCurrentAccountId = mei;
      window.ShowPage(0, 1);
      Settle();
      Save(window.grab(), "13_home_zh_tw");
      // The helpers take Save as their writer, so their files land in DIR and their failures are
      // counted.
      SaveDownloadShots(window, Save);
      SaveDiagramShots(window, store, Save);
      SaveStoreShots(window, Save);
      SaveReportShots(window, store, Save);
      SaveButtonStates();
      // Closing the last window ends app.exec, which lets main return.
      window.close();
    });
  });
  poll.start();
  app.exec();
  // Exit code 1 when any PNG failed to write.
  return g_failures ? 1 : 0;
}
