#include "app/widgets/PageDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tellumar {

CPageDrag::CPageDrag(QWidget* page) : QObject(page), m_pPage(page) { page->installEventFilter(this); }

bool CPageDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pPage) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: Press(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseMove: Move(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonRelease: Release(static_cast<QMouseEvent*>(event)); break;
      default: break;
    }
  }
  return false;
}

void CPageDrag::Press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_bDragging) return;
  // A compositor that moves windows itself (Wayland, most X11 window managers) does it best;
  // where it cannot, the window follows the cursor step by step.
  QWindow* handle = m_pPage->window()->windowHandle();
  if (handle && handle->startSystemMove()) return;
  m_bDragging = true;
  m_ptLast = event->globalPosition().toPoint();
  m_pPage->grabMouse();
}

void CPageDrag::Move(QMouseEvent* event) {
  if (!m_bDragging) return;
  const QPoint now = event->globalPosition().toPoint();
  QWidget* window = m_pPage->window();
  window->move(window->pos() + (now - m_ptLast));
  m_ptLast = now;
}

void CPageDrag::Release(QMouseEvent* event) {
  if (!m_bDragging || event->button() != Qt::LeftButton) return;
  m_bDragging = false;
  m_pPage->releaseMouse();
}

}  // namespace tellumar
