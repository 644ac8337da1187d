/*
 * Check box widget that paints one of two skin pictures at its top-left corner over a flat ground,
 * with a child QLabel to the right holding the caption. The label ignores the mouse, so clicks on
 * the caption reach the box. A left click or double click flips m_bChecked, while a non-modifier
 * key only sets it. Each of these posts command(id) through the event queue, so listeners run
 * after the handler has returned. Focus changes flip m_bFocus, which is drawn as a frame around
 * the caption area.
 */
#include "uikit/BmpCheckBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {
// Captions longer than 64 characters are cut off when set.
constexpr int kCaptionMax = 64;
// The label starts right of the 27-pixel picture and 5 pixels down.
constexpr int kLabelLeft = 30;
constexpr int kLabelTop = 5;
constexpr int kCaptionPixels = 16;
constexpr int kPictureSize = 27;
}  // namespace

CBmpCheckBox::CBmpCheckBox(QWidget* parent, int id, const QString& caption, const QRect& rect)
    : QWidget(parent), m_nId(id) {
  setGeometry(rect);
  setFocusPolicy(Qt::StrongFocus);
  m_label = new QLabel(this);
  m_label->setFont(VerdanaFont(kCaptionPixels, true));
  SetLabelColours(m_label, kCheckBoxGround, kLabelGrey);
  m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetCaption(caption);
  // Places the label before the first show; the handler ignores its argument, so passing null is
  // fine.
  resizeEvent(nullptr);
  show();
}

void CBmpCheckBox::SetCaption(const QString& caption) {
  m_label->setText(caption.left(kCaptionMax));
}

QString CBmpCheckBox::Caption() const { return m_label->text(); }

void CBmpCheckBox::SetCaptionFont(const QFont& font) { m_label->setFont(font); }
QFont CBmpCheckBox::CaptionFont() const { return m_label->font(); }

void CBmpCheckBox::resizeEvent(QResizeEvent*) {
  // The label stops 2 pixels short of the right and bottom edges, and qMax keeps the size
  // non-negative. For example, a 200×30 box gives a label at (30,5) of 170×23.
  m_label->setGeometry(kLabelLeft, kLabelTop, qMax(0, width() - 2 - kLabelLeft),
                       qMax(0, height() - 2 - kLabelTop));
}

void CBmpCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  painter.fillRect(rect(), kCheckBoxGround);
  painter.drawPixmap(0, 0, SkinImage(m_bChecked ? QStringLiteral("check_on")
                                                : QStringLiteral("check_off")));
  if (m_bFocus) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The one-pixel pen needs width−1 and height−1 to stay inside the widget. For example, a
    // 200×30 box gives a frame at (27,0) of 172×29.
    DrawRect(painter, QPen(kCheckBoxFocus, 1), QRectF(kPictureSize, 0, width() - kPictureSize - 1, height() - 1));
  }
}

void CBmpCheckBox::PostCommand() {
  // The id is read when the command is posted, not when the queued emit runs.
  const int id = m_nId;
  QMetaObject::invokeMethod(this, [this, id] { emit command(id); }, Qt::QueuedConnection);
}

void CBmpCheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_bChecked = !m_bChecked;
  update();
  PostCommand();
}

// A fast second click arrives as a double click and counts as another press, so it toggles back.
void CBmpCheckBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Any key checks the box, but a modifier alone is the start of a shortcut such as Shift+Tab on
// the way to another field, not a choice.
void CBmpCheckBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr: QWidget::keyPressEvent(event); return;
    default: break;
  }
  // This sets the box rather than toggling it, so repeated keys leave it checked but still post a
  // command each time.
  m_bChecked = true;
  update();
  PostCommand();
}

void CBmpCheckBox::focusInEvent(QFocusEvent*) {
  m_bFocus = true;
  update();
}

void CBmpCheckBox::focusOutEvent(QFocusEvent*) {
  m_bFocus = false;
  update();
}

}  // namespace tellumar
