#include "app/widgets/PageDrag.h"

#include <QApplication>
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
  m_bPressed = true;
  m_ptLast = event->globalPosition().toPoint();
}

void CPageDrag::Move(QMouseEvent* event) {
  const QPoint now = event->globalPosition().toPoint();
  // A release we never saw (a dialog took it) ends the drag here, so the window never keeps
  // following a pointer whose button is up.
  if (!(event->buttons() & Qt::LeftButton)) {
    EndDrag();
    return;
  }
  if (m_bPressed && !m_bDragging) StartDrag(now);
  if (!m_bDragging) return;
  QWidget* window = m_pPage->window();
  window->move(window->pos() + (now - m_ptLast));
  m_ptLast = now;
}

void CPageDrag::Release(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  EndDrag();
}

// The move begins only once the pointer has really moved with the button down. A window manager
// asked to move the window at the press would start after a quick click's release had already
// gone by, and the window would then hang on the pointer until the next click.
void CPageDrag::StartDrag(const QPoint& now) {
  if ((now - m_ptLast).manhattanLength() < QApplication::startDragDistance()) return;
  m_bPressed = false;
  // A compositor that moves windows itself (Wayland, most X11 window managers) does it best;
  // where it cannot, the window follows the cursor step by step.
  QWindow* handle = m_pPage->window()->windowHandle();
  if (handle && handle->startSystemMove()) return;
  m_bDragging = true;
  m_pPage->grabMouse();
}

void CPageDrag::EndDrag() {
  m_bPressed = false;
  if (!m_bDragging) return;
  m_bDragging = false;
  m_pPage->releaseMouse();
}

}  // namespace tellumar
