#pragma once
// The home page: the four large function buttons with their labels, the window buttons and the
// version line, over the main background.

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace tellumar {

class CAccountList;
class CBmpButton;

class CMainPage : public QWidget {
  Q_OBJECT

 public:
  // Child ids of the page.
  enum : int {
    IDC_CLOSE = 4096,
    IDC_MINIMIZE = 4097,
    IDC_REPORT = 4098,
    IDC_DIAGRAM = 4099,
    IDC_DOWNLOAD = 4100,
    IDC_SETTINGS = 4101,
    IDC_REPORT_LABEL = 4102,
    IDC_DIAGRAM_LABEL = 4103,
    IDC_DOWNLOAD_LABEL = 4104,
    IDC_TOOL_LABEL = 4105,
  };

  CMainPage(QWidget* parent, const CAccountList& accounts);

  // The four function buttons take their active look (true) or their greyed look.
  void EnableFunctions(bool enable);
  // Labels and tool tips in the language of whoever is logged in now.
  void SetTexts();

  CBmpButton* Button(int id) const;
  QLabel* Label(int id) const;
  const QString& VersionLine() const { return m_strVersion; }

 signals:
  void showPage(int page);
  void closeRequested();
  void minimizeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnCommand(int id);

  const CAccountList& m_accounts;
  QPixmap m_bmpBackground;
  QString m_strVersion;
};

}  // namespace tellumar
