#pragma once
// Small drawing helpers over QPainter, in the terms the pages are written in: ARGB colours,
// pixel-sized Verdana text laid out in a rectangle, pies measured clockwise from three o'clock.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <cstdint>

namespace tellumar {

// 0xAARRGGBB as a colour.
inline QColor Argb(uint32_t argb) { return QColor::fromRgba(argb); }

// Every surface draws with high-quality smoothing.
void SetHighQuality(QPainter& painter);

enum class TextAlign { Near, Center, Far };

// How a string sits in its layout rectangle.
struct StringFormat {
  TextAlign horizontal = TextAlign::Near;
  TextAlign vertical = TextAlign::Near;
  bool verticalText = false;  // the text runs top to bottom (axis titles)
  bool noWrap = false;
};

// Draws `text` into `layout`, filled with `brush` (a solid colour or a gradient), clipped to the
// layout rectangle.
void DrawString(QPainter& painter, const QString& text, const QFont& font, const QRectF& layout,
                const StringFormat& format, const QBrush& brush);

// Linear gradient from `from` (colour a) to `to` (colour b), padded beyond the ends.
QBrush LinearGradientBrush(QPointF from, QPointF to, const QColor& a, const QColor& b);
// Vertical gradient over `rect`: `top` at its top edge, `bottom` at its bottom edge.
QBrush VerticalGradientBrush(const QRectF& rect, const QColor& top, const QColor& bottom);

// Pies: angles in degrees, clockwise from three o'clock (positive sweep runs clockwise).
void FillPie(QPainter& painter, const QBrush& brush, const QRectF& bounds, double startDeg,
             double sweepDeg);
void DrawPie(QPainter& painter, const QPen& pen, const QRectF& bounds, double startDeg,
             double sweepDeg);

// Outline and fill of the basic shapes with an explicit pen or brush, leaving the painter's own
// pen and brush as they were.
void DrawRect(QPainter& painter, const QPen& pen, const QRectF& rect);
void FillRect(QPainter& painter, const QBrush& brush, const QRectF& rect);
void DrawEllipse(QPainter& painter, const QPen& pen, const QRectF& bounds);
void FillEllipse(QPainter& painter, const QBrush& brush, const QRectF& bounds);
void DrawLine(QPainter& painter, const QPen& pen, QPointF a, QPointF b);

}  // namespace tellumar
