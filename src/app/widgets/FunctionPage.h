#pragma once
// The function page: hosts the report, diagram, download and settings sheets behind a row of
// tab buttons, with a user list for switching the logged-in account.

#include <QWidget>

class QComboBox;
class QLabel;

namespace tellumar {

class CAccountList;
class CBmpButton;
class CSheet;
class CStore;

class CFunctionPage : public QWidget {
  Q_OBJECT

 public:
  enum : int {
    IDC_CLOSE = 4096,
    IDC_MINIMIZE = 4097,
    IDC_RETURN = 4098,
    IDC_REPORT_SHEET = 4099,
    IDC_DIAGRAM_SHEET = 4100,
    IDC_DOWNLOAD_SHEET = 4101,
    IDC_SETTING_SHEET = 4102,
    IDC_REPORT_TAB = 4103,
    IDC_DIAGRAM_TAB = 4104,
    IDC_DOWNLOAD_TAB = 4105,
    IDC_SETTING_TAB = 4106,
    IDC_USER_LIST = 4107,
  };
  static constexpr QPoint kSelectedTabPos{55, 33};
  static constexpr QRect kSheetRect{37, 153, 952, 520};

  CFunctionPage(QWidget* parent, CAccountList& accounts, CStore& store);

  // Switches to sheet `page` (2-5); re-selects the current user first.
  void ShowPage(int page);
  // After an account was added (addId) and/or removed or renamed (removeId): updates the user
  // list, re-selects the current account and re-applies the page's texts.
  void RefreshUserList(int addId, int removeId);
  // Whether the sheet shown now lets the user go elsewhere (may ask).
  bool CanLeave();

  int CurrentPage() const { return m_nCurrentPage; }
  // The sheet of `page`, built the first time it is asked for; nullptr for other pages.
  CSheet* Sheet(int page);
  CBmpButton* Tab(int page) const;
  CBmpButton* Button(int id) const;
  QComboBox* UserList() const { return m_pUserList; }
  QLabel* ReturnLabel() const { return m_pReturnLabel; }

 signals:
  void returnHome();
  void closeRequested();
  void minimizeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnCommand(int id);
  void OnTab(int page);
  void OnUserSelected(int index);
  bool LoginRequired();
  bool CanLeaveFor(int page);
  void PlaceTabs(int selected);
  void SetTexts();
  int CreateNewIndex() const;

  CAccountList& m_accounts;
  CStore& m_store;
  int m_nCurrentPage = -1;
  int m_nPageLanguage = 0;  // the language of the page's own texts, fixed at creation
  QString m_strCreateNew;
  CSheet* m_pSheets[4] = {};
  CBmpButton* m_pTabs[4] = {};
  QComboBox* m_pUserList = nullptr;
  QLabel* m_pReturnLabel = nullptr;
  int m_nShownUserIndex = -1;  // the entry selected before the user touches the list
};

}  // namespace tellumar
