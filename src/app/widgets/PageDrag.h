#pragma once
// Moving the borderless main window by dragging a page's background with the left button.

#include <QPoint>

class QMouseEvent;
class QWidget;

namespace tellumar {

class CPageDrag {
 public:
  // Each returns true when it handled the event as part of a drag.
  bool Press(QWidget* page, QMouseEvent* event);
  bool Move(QWidget* page, QMouseEvent* event);
  bool Release(QWidget* page, QMouseEvent* event);
  bool IsDragging() const { return m_bDragging; }

 private:
  bool m_bDragging = false;
  QPoint m_ptLast;  // cursor position in screen pixels at the last step
};

}  // namespace tellumar
