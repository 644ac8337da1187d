#pragma once
// The program's one message box: a message under the title "Warning" with one acknowledge button
// or a confirm/decline pair.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;

namespace tellumar {

class CBmpButton;

class CWarningDlg : public QDialog {
  Q_OBJECT

 public:
  enum Mode { kModeOk = 0, kModeConfirm = 4 };
  // Results of exec(): the id of the button pressed, or 1 for Enter and 2 for Escape. Callers
  // treat everything but kConfirm as a refusal.
  enum Result { kEnter = 1, kEscape = 2, kOk = 4097, kConfirm = 4098, kDecline = 4099 };

  CWarningDlg(QWidget* owner, int mode);

  void SetMessage(const QString& message);
  QString Message() const { return m_strMessage; }

  // Where the title's language comes from (the account list's GetLanguageOffset); 0 by default.
  static void SetLanguageOffsetProvider(std::function<int32_t()> provider);

  QLabel* MessageLabel() const { return m_label; }
  CBmpButton* Button(int id) const;

  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int m_nMode;
  QString m_strMessage;
  QLabel* m_label = nullptr;
  CBmpButton* m_buttons[3] = {nullptr, nullptr, nullptr};
};

}  // namespace tellumar
