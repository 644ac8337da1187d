/*
 * Drawing helpers over QPainter. Every shape helper except FillRect saves the painter, sets an
 * explicit pen or brush, draws and restores, so the caller's pen, brush and transform come back
 * unchanged. DrawString turns StringFormat into Qt alignment flags and can rotate the painter for
 * top-to-bottom text. The pie helpers convert clockwise degrees into Qt's counter-clockwise
 * sixteenths.
 */
#include "uikit/Draw.h"

#include <QLinearGradient>

namespace tellumar {

void SetHighQuality(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

namespace {

int QtAlignment(const StringFormat& format) {
  int flags = 0;
  switch (format.horizontal) {
    case TextAlign::Near: flags |= Qt::AlignLeft; break;
    case TextAlign::Center: flags |= Qt::AlignHCenter; break;
    case TextAlign::Far: flags |= Qt::AlignRight; break;
  }
  switch (format.vertical) {
    case TextAlign::Near: flags |= Qt::AlignTop; break;
    case TextAlign::Center: flags |= Qt::AlignVCenter; break;
    case TextAlign::Far: flags |= Qt::AlignBottom; break;
  }
  // Without noWrap, long text wraps at word boundaries inside the layout.
  flags |= format.noWrap ? Qt::TextSingleLine : Qt::TextWordWrap;
  return flags;
}

// Qt measures pie angles counter-clockwise in sixteenths of a degree.
int QtAngle(double degreesClockwise) { return qRound(-degreesClockwise * 16.0); }

}  // namespace

void DrawString(QPainter& painter, const QString& text, const QFont& font, const QRectF& layout,
                const StringFormat& format, const QBrush& brush) {
  painter.save();
  painter.setFont(font);
  // A pen built from the brush lets gradients fill the glyphs.
  painter.setPen(QPen(brush, 1));
  QRectF box = layout;
  if (format.verticalText) {
    // Lines run top to bottom: turn the painter a quarter clockwise about the layout's top-right
    // corner and lay the text out in the turned rectangle.
    painter.translate(layout.right(), layout.top());
    painter.rotate(90);
    // Width and height swap in the turned frame. For example, layout (10,20,30,100) moves the
    // origin to (40,20), and the turned box of 100×30 maps back onto x 10..40 and y 20..120.
    box = QRectF(0, 0, layout.height(), layout.width());
  }
  // Intersecting keeps any clip the caller already set.
  painter.setClipRect(box, Qt::IntersectClip);
  painter.drawText(box, QtAlignment(format), text);
  // Restoring undoes the font, pen, rotation and clip.
  painter.restore();
}

QBrush LinearGradientBrush(QPointF from, QPointF to, const QColor& a, const QColor& b) {
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0, a);
  gradient.setColorAt(1, b);
  return QBrush(gradient);
}

QBrush VerticalGradientBrush(const QRectF& rect, const QColor& top, const QColor& bottom) {
  return LinearGradientBrush(rect.topLeft(), rect.bottomLeft(), top, bottom);
}

void FillPie(QPainter& painter, const QBrush& brush, const QRectF& bounds, double startDeg,
             double sweepDeg) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  // For example, start 0 and sweep 90 become Qt angles 0 and −1440, a quarter pie from three to
  // six o'clock.
  painter.drawPie(bounds, QtAngle(startDeg), QtAngle(sweepDeg));
  painter.restore();
}

void DrawPie(QPainter& painter, const QPen& pen, const QRectF& bounds, double startDeg,
             double sweepDeg) {
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPie(bounds, QtAngle(startDeg), QtAngle(sweepDeg));
  painter.restore();
}

void DrawRect(QPainter& painter, const QPen& pen, const QRectF& rect) {
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect);
  painter.restore();
}

void FillRect(QPainter& painter, const QBrush& brush, const QRectF& rect) {
  // No save is needed because fillRect leaves the pen and brush untouched.
  painter.fillRect(rect, brush);
}

void DrawEllipse(QPainter& painter, const QPen& pen, const QRectF& bounds) {
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(bounds);
  painter.restore();
}

void FillEllipse(QPainter& painter, const QBrush& brush, const QRectF& bounds) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawEllipse(bounds);
  painter.restore();
}

void DrawLine(QPainter& painter, const QPen& pen, QPointF a, QPointF b) {
  painter.save();
  painter.setPen(pen);
  painter.drawLine(a, b);
  painter.restore();
}

}  // namespace tellumar
