#include "app/widgets/PageDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tellumar {

bool CPageDrag::Press(QWidget* page, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_bDragging) return false;
  // A compositor that moves windows itself (Wayland, most X11 window managers) does it best;
  // where it cannot, the window follows the cursor step by step.
  QWindow* handle = page->window()->windowHandle();
  if (handle && handle->startSystemMove()) return true;
  m_bDragging = true;
  m_ptLast = event->globalPosition().toPoint();
  page->grabMouse();
  return true;
}

bool CPageDrag::Move(QWidget* page, QMouseEvent* event) {
  if (!m_bDragging) return false;
  const QPoint now = event->globalPosition().toPoint();
  QWidget* window = page->window();
  window->move(window->pos() + (now - m_ptLast));
  m_ptLast = now;
  return true;
}

bool CPageDrag::Release(QWidget* page, QMouseEvent* event) {
  if (!m_bDragging || event->button() != Qt::LeftButton) return false;
  m_bDragging = false;
  page->releaseMouse();
  return true;
}

}  // namespace tellumar
