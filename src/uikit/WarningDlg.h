#pragma once
// The program's one message box: a message under the title "Warning" with one acknowledge button
// or a confirm/decline pair. It fits any message it is given: the text wraps (inside long words
// too, such as a file's path), a long one is set smaller, and one longer still makes the box
// taller, so no line is ever cut or hidden behind the buttons.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "uikit/Warn.h"

class QLabel;

namespace tellumar {

class CBmpButton;

class CWarningDlg : public QDialog {
  Q_OBJECT

 public:
  enum Mode { kModeOk = kWarnModeOk, kModeConfirm = kWarnModeConfirm };

  // exec() gives one of the kWarn results of Warn.h.
  CWarningDlg(QWidget* owner, int mode);

  void SetMessage(const QString& message);
  QString Message() const { return m_strMessage; }

  // Where the title's language comes from (the account list's GetLanguageOffset); 0 by default.
  static void SetLanguageOffsetProvider(std::function<int32_t()> provider);

  // The message's lines as `font` breaks them at `width` pixels: at blanks where it can, inside a
  // word too long for a line, and at every line break of the text.
  static QStringList WrapLines(const QString& text, const QFont& font, int width);

  QLabel* MessageLabel() const { return m_label; }
  CBmpButton* Button(int id) const;

  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitMessage();
  // Lays the message out in `font`, growing the box when the lines need more room.
  void LayOut(const QFont& font, const QStringList& lines);

  int m_nMode;
  QString m_strMessage;
  QSize m_baseSize;
  bool m_bLayingOut = false;
  QLabel* m_label = nullptr;
  CBmpButton* m_buttons[3] = {nullptr, nullptr, nullptr};
};

}  // namespace tellumar
