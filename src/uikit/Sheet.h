#pragma once
// A working sheet of the function page (report, diagram, download, settings). Sheets never talk
// to each other: they share the account list and the store, and tell the function page when its
// user list must change.

#include <QWidget>

namespace tellumar {

// Page numbers between the main window and the function page.
enum Page : int { kPageReport = 2, kPageDiagram = 3, kPageDownload = 4, kPageSettings = 5 };

class CAccountList;
class CStore;

class CSheet : public QWidget {
  Q_OBJECT

 public:
  CSheet(QWidget* parent, CAccountList& accounts, CStore& store)
      : QWidget(parent), m_accounts(accounts), m_store(store) {}

  // Whether the user may leave the sheet now; may ask or warn the user.
  virtual bool CanLeave() { return true; }
  // Re-read the current account (or reload the form) after a change of user.
  virtual void Refresh() {}

 signals:
  // An account was added (addId) and/or removed or renamed (removeId); -1 for none. The function
  // page updates its user list and re-selects the current account.
  void refreshUserList(int addId, int removeId);

 protected:
  CAccountList& m_accounts;
  CStore& m_store;
};

}  // namespace tellumar
