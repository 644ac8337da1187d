#pragma once
// The login dialog shown once at start: an existing user chosen by name or by patient number, or
// a new user. Its texts are in the system language, since nobody is logged in yet.

#include <QDialog>
#include <QPixmap>

class QComboBox;
class QRadioButton;

namespace tellumar {

class CAccountList;
class CBmpButton;

class CAccountDlg : public QDialog {
  Q_OBJECT

 public:
  enum : int {
    IDC_NEW_USER = 4097,
    IDC_NAME_LIST = 4098,
    IDC_LOGIN = 4099,
    IDC_NUMBER_LIST = 4100,
    IDC_BY_NAME = 4101,
    IDC_BY_NUMBER = 4102,
    IDC_CLOSE = 4103,
    IDC_NAME_LABEL = 4104,
    IDC_NUMBER_LABEL = 4105,
  };
  // Dialog results.
  enum : int { kClosed = 0, kNewUser = 1, kLoggedIn = 2 };

  CAccountDlg(QWidget* owner, CAccountList& accounts);

  QComboBox* NameList() const { return m_pNameList; }
  QComboBox* NumberList() const { return m_pNumberList; }
  QRadioButton* ByName() const { return m_pByName; }
  QRadioButton* ByNumber() const { return m_pByNumber; }
  CBmpButton* Button(int id) const;

 public slots:
  // Escape must not end the dialog: the user has to choose.
  void reject() override {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ChooseByName(bool byName);
  void OnCommand(int id);
  void Login();

  CAccountList& m_accounts;
  QPixmap m_bmpBackground;
  QComboBox* m_pNameList = nullptr;
  QComboBox* m_pNumberList = nullptr;
  QRadioButton* m_pByName = nullptr;
  QRadioButton* m_pByNumber = nullptr;
};

}  // namespace tellumar
