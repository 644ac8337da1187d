#include "uikit/BmpButton.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "uikit/Draw.h"
#include "uikit/Palette.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

constexpr int kCaptionPixels = 12;
constexpr qreal kFocusRingRadius = 6;

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

CBmpButton::CBmpButton(QWidget* parent, int id, QPoint pos, bool toggle)
    : QWidget(parent), m_bToggle(toggle), m_nId(id) {
  move(pos);
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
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
  if (!m_bToggle && !m_strCaption.isEmpty()) {
    const QColor colour = (m_bEnabled && !m_bHover) ? kCaptionWhite : kCaptionGrey;
    StringFormat format;
    format.horizontal = TextAlign::Center;
    format.vertical = TextAlign::Center;
    format.noWrap = true;
    DrawString(painter, m_strCaption, VerdanaFont(kCaptionPixels, true), QRectF(0, 2, width(), height()),
               format, colour);
  }
  if (hasFocus()) DrawFocusRing(painter);
}

// Two rings, a light one just inside the edge and a dark one inside that: one of them stands
// out on every picture, dark or pale, whatever the button's state.
// The ring follows the picture: round around a round button, a rounded box around the others.
void CBmpButton::DrawFocusRing(QPainter& painter) const {
  const QImage picture = m_pImage[CurrentSlot()].toImage();
  QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  bool round = false;
  if (!picture.isNull() && picture.hasAlphaChannel()) {
    const QRect opaque = QRegion(QBitmap::fromImage(picture.createAlphaMask())).boundingRect();
    if (!opaque.isEmpty()) {
      area = QRectF(opaque).adjusted(1, 1, -1, -1);
      // A corner a fifth of the way in that shows the ground means the picture is a disc.
      const QPoint corner = opaque.topLeft() + QPoint(opaque.width() / 5, opaque.height() / 5);
      round = qAlpha(picture.pixel(corner)) == 0;
    }
  }
  const auto ring = [&painter, round](const QRectF& box, const QPen& pen, qreal radius) {
    painter.setPen(pen);
    if (round) {
      painter.drawEllipse(box);
    } else {
      painter.drawRoundedRect(box, radius, radius);
    }
  };
  painter.setBrush(Qt::NoBrush);
  ring(area, QPen(kFocusRingLight, 2), kFocusRingRadius);
  ring(area.adjusted(1.5, 1.5, -1.5, -1.5), QPen(kFocusRingDark, 1), kFocusRingRadius - 1.5);
}

void CBmpButton::PostCommand() {
  // Owners may destroy or rebuild their buttons in reply, so the command never runs inside the
  // button's own mouse handler.
  const int id = m_nId;
  QMetaObject::invokeMethod(this, [this, id] { emit command(id); }, Qt::QueuedConnection);
}

void CBmpButton::Press() {
  if (!m_bToggle) {
    PostCommand();
  } else if (!m_bChecked) {
    SetCheck(true);
    PostCommand();
  }
}

// The button that took the last press: the second half of a double click only counts on it.
QPointer<CBmpButton>& CBmpButton::LastPressed() {
  static QPointer<CBmpButton> button;
  return button;
}

void CBmpButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isVisible() || m_nState == 2) return;
  LastPressed() = this;
  m_nState = 2;
  if (m_bToggle) Press();
  update();
}

void CBmpButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isVisible()) return;
  if (!m_bToggle && m_nState == 2 && m_rcClient.contains(event->position().toPoint())) Press();
  if (m_nState != 1) {
    m_nState = 1;
    update();
  }
}

// Enter presses at once. Space works as the mouse does: a push button goes down with the key and
// reports when it is let go; a tab checks itself as the key goes down.
void CBmpButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (!IsEnterKey(key) && key != Qt::Key_Space) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (event->isAutoRepeat()) return;
  if (IsEnterKey(key) || m_bToggle) {
    Press();
  } else {
    m_nState = 2;
    update();
  }
}

void CBmpButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || event->isAutoRepeat() || m_bToggle) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  if (m_nState != 2) return;
  m_nState = 1;
  update();
  Press();
}

void CBmpButton::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void CBmpButton::focusOutEvent(QFocusEvent* event) {
  // A Space held while the focus moves on is no press.
  m_nState = 1;
  update();
  QWidget::focusOutEvent(event);
}

// Quick repeated clicks count one by one. But a button that came under the pointer between the
// two clicks (a tab taking the place of the one just selected, the confirm button of the question
// the first click asked) was not meant by the second click, and ignores it.
void CBmpButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (LastPressed() != this) return;
  mousePressEvent(event);
}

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
