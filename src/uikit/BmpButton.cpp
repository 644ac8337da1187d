#include "uikit/BmpButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {

CBmpButton::CBmpButton(QWidget* parent, int id, QPoint pos, bool toggle)
    : QWidget(parent), m_bToggle(toggle), m_nId(id) {
  move(pos);
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  show();
}

void CBmpButton::LoadBitmaps(const QString& base) {
  for (int slot = 0; slot < 4; ++slot) m_pImage[slot] = SkinImage(base + QStringLiteral("_%1").arg(slot));
  if (m_pImage[2].isNull()) m_pImage[2] = m_pImage[0];
  if (m_pImage[3].isNull()) m_pImage[3] = m_pImage[1];
  m_rcClient = QRect(QPoint(0, 0), m_pImage[0].size());
  resize(m_pImage[0].size());
  update();
}

void CBmpButton::SetCheck(bool checked) {
  if (!m_bToggle) return;
  m_bChecked = checked;
  resize(m_pImage[checked ? 1 : 0].size());
  update();
}

void CBmpButton::SetEnabledLook(bool enabled) {
  m_bEnabled = enabled;
  update();
}

void CBmpButton::SetCaption(const QString& caption) {
  m_strCaption = caption;
  update();
}

int CBmpButton::CurrentSlot() const {
  if (m_bToggle) return m_bChecked ? 1 : (m_bHover ? 2 : 0);
  if (!m_bEnabled) return 1;
  if (m_nState == 2) return m_bHover ? 3 : 1;
  return m_bHover ? 2 : 0;
}

void CBmpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  painter.drawPixmap(0, 0, m_pImage[CurrentSlot()]);
  if (m_bToggle || m_strCaption.isEmpty()) return;
  const QColor colour = (m_bEnabled && !m_bHover) ? Argb(0xFFFFFFFF) : Argb(0xFF7F7F7F);
  StringFormat format;
  format.horizontal = TextAlign::Center;
  format.vertical = TextAlign::Center;
  format.noWrap = true;
  DrawString(painter, m_strCaption, VerdanaFont(12, true), QRectF(0, 2, width(), height()),
             format, colour);
}

void CBmpButton::PostCommand() {
  // Owners may destroy or rebuild their buttons in reply, so the command never runs inside the
  // button's own mouse handler.
  const int id = m_nId;
  QMetaObject::invokeMethod(this, [this, id] { emit command(id); }, Qt::QueuedConnection);
}

void CBmpButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isVisible() || m_nState == 2) return;
  m_nState = 2;
  if (m_bToggle && !m_bChecked) {
    SetCheck(true);
    PostCommand();
  }
  update();
}

void CBmpButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isVisible()) return;
  if (!m_bToggle && m_nState == 2 && m_rcClient.contains(event->position().toPoint()))
    PostCommand();
  if (m_nState != 1) {
    m_nState = 1;
    update();
  }
}

// Quick repeated clicks count one by one.
void CBmpButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CBmpButton::mouseMoveEvent(QMouseEvent* event) {
  if (!isVisible()) return;
  // While the button is held the pointer may wander off; show the plain pressed picture then.
  const bool over = m_nState != 2 || rect().contains(event->position().toPoint());
  if (over != m_bHover) {
    m_bHover = over;
    update();
  }
}

void CBmpButton::enterEvent(QEnterEvent*) {
  m_bHover = true;
  update();
}

void CBmpButton::leaveEvent(QEvent*) {
  m_bHover = false;
  update();
}

bool CBmpButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Hide:
    case QEvent::WindowBlocked:
    case QEvent::UngrabMouse:
      // The release will never come (a command opened a modal dialog or hid the page): without
      // this the button would stay down and ignore its next press.
      if (m_nState != 1) {
        m_nState = 1;
        update();
      }
      if (event->type() != QEvent::UngrabMouse) m_bHover = false;
      break;
    default: break;
  }
  return QWidget::event(event);
}

}  // namespace tellumar
