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
constexpr int kCaptionMax = 64;
constexpr int kLabelLeft = 30;
constexpr int kLabelTop = 5;
}  // namespace

CBmpCheckBox::CBmpCheckBox(QWidget* parent, int id, const QString& caption, const QRect& rect)
    : QWidget(parent), m_nId(id) {
  setGeometry(rect);
  setFocusPolicy(Qt::StrongFocus);
  m_label = new QLabel(this);
  m_label->setFont(VerdanaFont(16, true));
  SetLabelColours(m_label, kLightPage, kLabelGrey);
  m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetCaption(caption);
  resizeEvent(nullptr);
  show();
}

void CBmpCheckBox::SetCaption(const QString& caption) {
  m_label->setText(caption.left(kCaptionMax));
}

QString CBmpCheckBox::Caption() const { return m_label->text(); }

void CBmpCheckBox::resizeEvent(QResizeEvent*) {
  m_label->setGeometry(kLabelLeft, kLabelTop, qMax(0, width() - 2 - kLabelLeft),
                       qMax(0, height() - 2 - kLabelTop));
}

void CBmpCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  painter.fillRect(rect(), Argb(0xFFF0F9FD));
  painter.drawPixmap(0, 0, SkinImage(m_bChecked ? QStringLiteral("check_on")
                                                : QStringLiteral("check_off")));
  if (m_bFocus) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawRect(painter, QPen(Argb(0xFFC0C0C0), 1), QRectF(27, 0, width() - 28, height() - 1));
  }
}

void CBmpCheckBox::PostCommand() {
  const int id = m_nId;
  QMetaObject::invokeMethod(this, [this, id] { emit command(id); }, Qt::QueuedConnection);
}

void CBmpCheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_bChecked = !m_bChecked;
  update();
  PostCommand();
}

void CBmpCheckBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CBmpCheckBox::keyPressEvent(QKeyEvent*) {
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
