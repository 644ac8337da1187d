#pragma once
// A push button (or, in toggle mode, a tab that stays pressed) drawn from four skin pictures:
// slot 0 normal, 1 pressed (also checked, also the disabled look), 2 hover, 3 pressed + hover.
// It takes the keyboard focus with Tab (never with a click, which leaves the focus where the user
// was typing) and shows a focus ring then; Space or Enter presses it.

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace tellumar {

class CBmpButton : public QWidget {
  Q_OBJECT

 public:
  CBmpButton(QWidget* parent, int id, QPoint pos, bool toggle = false);

  // Loads <base>_0 .. <base>_3 (a missing _3 falls back to _1, a missing _2 to _0) and sizes the
  // button to the slot-0 picture without moving it.
  void LoadBitmaps(const QString& base);
  // Toggle mode only: checked shows (and takes the size of) the slot-1 picture.
  void SetCheck(bool checked);
  // Only the look changes; a button drawn disabled still reports clicks.
  void SetEnabledLook(bool enabled);
  // Drawn in push mode only, when not empty.
  void SetCaption(const QString& caption);
  QString Caption() const { return m_strCaption; }

  bool m_bToggle = false;
  bool m_bChecked = false;
  bool m_bEnabled = true;
  bool m_bHover = false;
  int m_nState = 1;  // 1 up, 2 down
  int m_nId = 0;
  QRect m_rcClient;

 signals:
  // Posted (queued) on release inside (push) or on the press that checks it (toggle).
  void command(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int CurrentSlot() const;
  void PostCommand();
  // What a click does: a push button reports itself; a tab checks itself and reports, once.
  void Press();
  void DrawFocusRing(QPainter& painter) const;
  static QPointer<CBmpButton>& LastPressed();

  QPixmap m_pImage[4];
  QString m_strCaption;
};

}  // namespace tellumar
