// The desktop program: one skinned window over the user's store.

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "text/StringTable.h"
#include "app/widgets/CommandLine.h"
#include "app/widgets/MainWnd.h"
#include "app/widgets/ProgramIdentity.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "uikit/Skin.h"

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_windowRunning = false;  // the main event loop has started

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

// A logout, kill or Ctrl+C ends the run the normal way, so the account file is still written.
void EndRunOnTerminate(QObject* parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(g_signalPipe[1], &byte, 1);
    if (g_windowRunning) {
      QCoreApplication::quit();
      return;
    }
    // Before the window runs the only loop is a warning's (the store is in use), which quit()
    // does not end: close that warning, so a logout never waits on it.
    if (QWidget* warning = QApplication::activeModalWidget()) warning->close();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before QApplication: --help and --version must answer without a display.
  if (const int status = tellumar::HandleCommandLine(argc, argv, std::cout, std::cerr); status != tellumar::kStartProgram)
    return status;
  QApplication app(argc, argv);
  tellumar::SetProgramIdentity();
  tellumar::InstallFonts();
  EndRunOnTerminate(&app);

  tellumar::CStore store(tellumar::GetDocumentsFolder());
  // The account list lives in memory for the whole run and is written back from there, so no
  // other program may change the store meanwhile.
  if (!tellumar::CMainWnd::ClaimStore(store)) return 1;
  tellumar::LoadProblem problem;
  auto accounts = store.LoadAccounts(tellumar::SystemLanguageOffset(), &problem);
  // The account file will be replaced from memory: its damaged bytes are kept now, and the
  // warning at start says where.
  store.KeepDamagedCopy(problem);

  // Destroyed before the store once the event loop has ended; that writes the account file
  // unless closing the window already did.
  auto window = std::make_unique<tellumar::CMainWnd>(store, std::move(accounts), problem);
  window->show();
  g_windowRunning = true;
  return app.exec();
}
