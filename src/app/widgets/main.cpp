// The desktop program: one skinned window over the user's store.

#include <QApplication>
#include <memory>

#include "app/StringTable.h"
#include "app/widgets/MainWnd.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "uikit/Skin.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("tellumar");
  tellumar::InstallFonts();

  tellumar::CStore store(tellumar::GetDocumentsFolder());
  tellumar::LoadProblem problem;
  auto accounts = store.LoadAccounts(tellumar::SystemLanguageOffset(), &problem);

  // Destroyed before the store, once the event loop has ended.
  auto window = std::make_unique<tellumar::CMainWnd>(store, std::move(accounts), problem);
  window->show();
  return app.exec();
}
