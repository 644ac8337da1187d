#pragma once
// The program's only top-level window: borderless, skin-shaped, fixed size. It owns the account
// list for the whole run, hosts the home page and the function page, runs the login dialog once
// right after it is created, and writes the account file when it closes.

#include <QPolygon>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>

#include "store/Store.h"

namespace tellumar {

class CAccountList;
class CFunctionPage;
class CMainPage;

class CMainWnd : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLoginDelayMs = 100;

  // `problem`: what loading the account file found wrong with it, shown before the login.
  CMainWnd(CStore& store, std::unique_ptr<CAccountList> accounts, LoadProblem problem = {});
  ~CMainWnd() override;

  // Direction 0: the function page opens sheet `page`; direction 1: back to the home page.
  void ShowPage(int page, int direction);

  CAccountList& Accounts() { return *m_pAccounts; }
  CMainPage* MainPage() const { return m_pMainPage; }
  CFunctionPage* FunctionPage() const { return m_pFunctionPage; }

  // Where the window opens: centred across the available width, and vertically between the top
  // of the screen and the top of the taskbar (the bottom of the available area).
  static QPoint WindowPosition(const QRect& available, const QSize& size);
  // The bevelled outline of the window.
  static QPolygon WindowShape();
  // What the user is told about a damaged account file, in the given language.
  static QString DamagedAccountFileMessage(const LoadProblem& problem, int32_t languageOffset);

  // How long the program waits at start while another program finishes with the store.
  static constexpr std::chrono::seconds kStoreWait{3};
  // Takes the store for the whole run. When another program holds it, the warning dialog says
  // so (in the system language: nobody is logged in yet) and the program must end without
  // writing anything: false.
  static bool ClaimStore(CStore& store);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunLogin();
  void ApplyShape();
  void ReportDamagedAccountFile();
  bool WriteAccountFile();

  CStore& m_store;
  std::unique_ptr<CAccountList> m_pAccounts;
  LoadProblem m_loadProblem;
  CMainPage* m_pMainPage = nullptr;
  CFunctionPage* m_pFunctionPage = nullptr;
  bool m_bSaved = false;
};

}  // namespace tellumar
