#pragma once
// Moving the borderless main window by dragging a page's background with the left button.

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace tellumar {

class CPageDrag : public QObject {
 public:
  // Watches `page`'s own mouse events (those no child control took); the page's default
  // handling still follows each of them.
  explicit CPageDrag(QWidget* page);

  bool IsDragging() const { return m_bDragging; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void Release(QMouseEvent* event);
  void StartDrag(const QPoint& now);
  void EndDrag();

  QWidget* m_pPage;
  bool m_bPressed = false;   // the left button went down on the page and has not moved far yet
  bool m_bDragging = false;  // we move the window ourselves, step by step
  QPoint m_ptLast;           // cursor position in screen pixels at the press or the last step
};

}  // namespace tellumar
