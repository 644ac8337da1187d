/*
 * Paints the charts from ChartData with the uikit drawing helpers: the per-date line chart with
 * its target band, ticks, date labels and hover cross-hair; the seven slot pies with a tilted side
 * band and percentage labels; the weekday bars drawn in false 3D; and the report page header.
 * Every figure comes from the ChartStats functions, and this file only maps those figures to
 * pixels. Sizes and fonts are derived from the chart width against a 620-pixel reference, so the
 * same code serves the screen, the export and print. DrawPerDateChart returns the placed points
 * and a hit half-width, so a caller can find the point under the mouse.
 */
#include "diagram/widgets/ChartPainter.h"

#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "diagram/widgets/ChartColors.h"
#include "settings/SettingsRules.h"
#include "text/StringIds.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

constexpr double kPi = 3.14159265358979323846;

QPen Ink(int width) { return QPen(Argb(kChartInk), width); }

// Chart texts scale with the chart: 12 px at the screen's 620-pixel plot.
QFont ChartFont(int width, bool bold) { return VerdanaFont(std::max(1, width * 12 / 620), bold); }

// noWrap keeps every chart label on one line; text that does not fit is not broken.
StringFormat Aligned(TextAlign horizontal, TextAlign vertical = TextAlign::Near) {
  StringFormat format;
  format.horizontal = horizontal;
  format.vertical = vertical;
  format.noWrap = true;
  return format;
}

// value is formatted with C printf rules, such as "%3.0f".
QString Printf(const char* format, double value) { return QString::asprintf(format, value); }

QString DateText(const CDateTime& date) { return QString::fromStdString(ChartDateText(date)); }

// The value axis's title: the unit follows the account, hemoglobin has its own.
QString AxisTitle(int textId, const ChartData& data) {
  // String ids are laid out per language, so the language index is added to the base id.
  QString title = Text(textId + data.Language());
  if (data.Unit() == kUnitMmolL) title += QStringLiteral(" (mmol/L)");
  else if (data.Category() == kHemoglobin) title += QStringLiteral(" (g/dL)");
  else title += QStringLiteral(" (mg/dL)");
  return title;
}

void DrawVerticalTitle(QPainter& painter, const QString& text, const QFont& font, const QRectF& box) {
  StringFormat format = Aligned(TextAlign::Center, TextAlign::Center);
  format.verticalText = true;
  DrawString(painter, text, font, box, format, Argb(kChartInk));
}

// ---- per-date chart ---------------------------------------------------------------------------

struct PerDateFrame {
  int x, y, width, height;
  // The plot is offset 50 pixels right and 20 down from the frame's origin, and spans width x
  // height.
  double left() const { return x + 50; }
  double top() const { return y + 20; }
  double bottom() const { return y + height + 20; }
  double right() const { return x + width + 50; }
};

void DrawTargetBand(QPainter& painter, const PerDateFrame& f, const AccountInfo& account, double maximum) {
  // The caller draws the band only for a positive maximum, so this division is never by zero.
  const double scale = f.height / maximum;
  const double hyper = account.m_dHyperglycemia;
  const double hypo = account.m_dHypoglycemia;
  if (!std::isfinite(hyper) || !std::isfinite(hypo)) return;  // a damaged account file's targets
  // Above the axis's top the band is cut off there.
  const double top = hyper < maximum ? f.bottom() - hyper * scale : f.bottom() - maximum * scale;
  // Example: hyper 180, hypo 70, maximum 250, height 390 give scale 1.56, a band top 280.8 above
  // the bottom and a band height of 171.6. With hyper 300 the band starts at the axis top and is
  // (250 - 70) x scale high.
  const double height = (std::min(hyper, maximum) - hypo) * scale;
  // Targets are stored as typed: whatever they hold, the band stays inside the plot.
  const QRectF band = QRectF(f.left(), top, f.width, height).normalized() &
                      QRectF(f.left(), f.top(), f.width, f.bottom() - f.top());
  if (!band.isEmpty()) FillRect(painter, Argb(kChartTargetBand), band);
}

void DrawValueTicks(QPainter& painter, const PerDateFrame& f, double maximum, const QFont& font) {
  const double step = TickStep(maximum, ChartAxis::PerDate);
  const int ticks = TickCount(maximum, step);
  // Steps below 1 (such as mmol/L axes) need one decimal, or the labels would repeat.
  const char* format = step >= 1.0 ? "%3.0f" : "%3.1f";
  for (int k = 0; k < ticks; ++k) {
    const double value = k * step;
    // Example: maximum 200, height 390, value 50 give a y of 97.5 above the bottom.
    const double yk = f.bottom() - value * f.height / maximum;
    DrawLine(painter, Ink(2), QPointF(f.x + 45, yk), QPointF(f.x + 52, yk));
    // The zero tick keeps its mark but gets no label.
    if (k == 0) continue;
    DrawString(painter, Printf(format, value), font, QRectF(f.x - 5, yk - f.height / 50, 50, 20),
               Aligned(TextAlign::Far), Argb(kChartInk));
  }
}

std::vector<PlotPoint> PlacePoints(const std::vector<ChartPoint>& points, const PerDateFrame& f, double maximum,
                                   double& step) {
  const size_t count = points.size();
  // Pixel distance between neighbouring points. Example: width 620 with 5 points gives step 155,
  // points at left + 0, 155 and so on up to 620. A single point is centred, and step is then the
  // full width.
  step = count >= 2 ? static_cast<double>(f.width) / static_cast<double>(count - 1) : f.width;
  std::vector<PlotPoint> placed;
  placed.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const double xk = count >= 2 ? f.left() + k * step : f.left() + f.width / 2;
    const double yk = f.bottom() - points[k].value * f.height / maximum;
    placed.push_back(PlotPoint{points[k].date, points[k].value, static_cast<float>(xk), static_cast<float>(yk)});
  }
  return placed;
}

void DrawSeries(QPainter& painter, const std::vector<PlotPoint>& points) {
  if (points.size() == 1) {
    // A polyline needs two points, so a single point is drawn as a tiny ellipse.
    DrawEllipse(painter, Ink(2), QRectF(points[0].x, points[0].y, 1, 1));
    return;
  }
  QPolygonF line;
  line.reserve(static_cast<int>(points.size()));
  for (const PlotPoint& p : points) line << QPointF(p.x, p.y);
  painter.save();
  painter.setPen(Ink(1));
  painter.drawPolyline(line);
  painter.restore();
}

// The first point, one about each quarter and the last: at most five dates.
void DrawDateLabels(QPainter& painter, const PerDateFrame& f, const std::vector<PlotPoint>& points, const QFont& font) {
  const size_t last = points.empty() ? 0 : points.size() - 1;
  size_t labels = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    // Point k is labelled once it reaches last x labels / 4 (integer division). With last = 8 the
    // labels fall on points 0, 2, 4, 6 and 8. With last = 2 every one of the 3 points is labelled.
    if (k < last * labels / 4) continue;
    ++labels;
    const double xk = points[k].x;
    DrawLine(painter, Ink(2), QPointF(xk, f.y + f.height + 18), QPointF(xk, f.y + f.height + 25));
    DrawString(painter, DateText(points[k].date), font, QRectF(xk - 60, f.y + f.height + 28, 110, 35),
               Aligned(TextAlign::Center), Argb(kChartInk));
  }
}

void DrawHover(QPainter& painter, const PerDateFrame& f, const PlotPoint& point) {
  const QPen pen(Argb(kChartHoverLine), 1);
  // A vertical line down to the axis and a horizontal line across the whole plot.
  DrawLine(painter, pen, QPointF(point.x, point.y), QPointF(point.x, f.bottom()));
  DrawLine(painter, pen, QPointF(f.left(), point.y), QPointF(f.right(), point.y));
  FillEllipse(painter, Argb(kChartInk), QRectF(point.x - 3, point.y - 3, 6, 6));
}

PerDatePlot PaintPerDate(QPainter& painter, const ChartData& data, const PerDateFrame& f, int hoverIndex) {
  PerDatePlot plot;
  // The series is rebuilt from the records on every paint; nothing is cached between repaints.
  const std::vector<DayPoint> days = BuildDailySeries(*data.records);
  const double maximum = PerDateMaximum(days, data.Category(), data.Unit(), *data.account);
  const QFont font = ChartFont(f.width, false);
  // Without a maximum there is no scale: the axes are drawn empty.
  if (maximum > 0.0 && data.Category() == kGlucose) DrawTargetBand(painter, f, *data.account, maximum);
  DrawLine(painter, Ink(2), QPointF(f.left(), f.top()), QPointF(f.left(), f.bottom()));
  DrawLine(painter, Ink(2), QPointF(f.left(), f.bottom()), QPointF(f.right(), f.bottom()));
  DrawVerticalTitle(painter, AxisTitle(kStrTestingResult, data), font, QRectF(f.x, f.top(), 25, f.height));
  // Without a usable axis, plot keeps no points and its default hit width.
  if (maximum <= 0.0) return plot;
  DrawValueTicks(painter, f, maximum, font);

  double step = 0.0;
  plot.points = PlacePoints(GroupDays(days, f.width, data.Category(), data.Unit()), f, maximum, step);
  // Half the point spacing, at least 1. Example: step 155 gives (156.9) / 2 = 78; step 1.5 gives
  // 1.
  plot.hitHalfWidth = step / 2 < 1 ? 1 : static_cast<int>((step + 1.9) / 2);
  if (plot.points.empty()) return plot;
  DrawSeries(painter, plot.points);
  DrawDateLabels(painter, f, plot.points, font);
  // A hover index outside the points, such as -1, draws no cross-hair.
  if (hoverIndex >= 0 && static_cast<size_t>(hoverIndex) < plot.points.size())
    DrawHover(painter, f, plot.points[hoverIndex]);
  return plot;
}

// ---- slot pies --------------------------------------------------------------------------------

constexpr int kSlotOrder[7] = {kSlotBeforeBreakfast, kSlotAfterBreakfast, kSlotBeforeLunch, kSlotAfterLunch,
                               kSlotBeforeDinner,    kSlotAfterDinner,    kSlotNight};

struct PieGrid {
  int columnWidth, columnStep, leftMargin;
  int rowHeight, rowStep, topMargin;
  int radius;

  explicit PieGrid(int width) {
    // All sizes are integer fractions of width. Example at width 620: area 450, column 144, column
    // step 158, left margin 43, row 214, row step 235, top margin 0 and radius 44.
    const int area = width * 450 / 620;
    columnWidth = width * 10 / 43;
    columnStep = columnWidth + columnWidth / 10;
    leftMargin = (width - 4 * columnWidth + 3 * (columnWidth / 10)) / 2;
    rowHeight = area * 10 / 21;
    rowStep = rowHeight + rowHeight / 10;
    topMargin = (area - 2 * rowHeight - rowHeight / 10) / 2;
    radius = static_cast<int>(0.6 * (static_cast<int>(0.7 * rowHeight) / 2));
  }
  // Before-meal slots above their after-meal slots, Night alone in the fourth column.
  QPoint Cell(int x, int y, int slot) const {
    // The column is slot / 2 and the row is slot % 2; for example slot 5 lands in column 2, row 1.
    return QPoint(x + leftMargin + (slot / 2) * columnStep, y + topMargin + (slot % 2) * rowStep);
  }
  QPointF PieCentre(QPoint cell) const {
    // The top 0.3 of a cell holds the caption and legend; the pie is centred in the lower 0.7.
    return QPointF(cell.x() + columnWidth / 2,
                   cell.y() + static_cast<int>(0.3 * rowHeight) + static_cast<int>(0.7 * rowHeight) / 2);
  }
};

QString LegendText(int cls, const ChartData& data, const SlotTargets& targets) {
  const int language = data.Language();
  const bool mmol = data.Unit() == kUnitMmolL;
  switch (cls) {
    case kClassBelow:
      // mmol/L bounds get two decimals, mg/dL bounds none.
      return Text(kStrBelow + language) + Printf(mmol ? " (<%5.2f)" : " (<%3.0f)", targets.low);
    // The within class shows no bound, just its name.
    case kClassWithin: return Text(kStrWithin + language) + QLatin1Char(' ');
    default: return Text(kStrAbove + language) + Printf(mmol ? " (>%5.2f)" : " (>%3.0f)", targets.high);
  }
}

// The pie's edge seen slightly from above: the part of each slice that lies in the front half
// (0 to 180 degrees clockwise from three o'clock) gets a band of its side colour below it.
void DrawPieSide(QPainter& painter, const QRectF& top, double depth, const SlotTally& tally, int slot) {
  // The lower edge of the side is the top ellipse shifted down by depth.
  const QRectF bottom = top.translated(0, depth);
  double start = 0.0;
  for (int cls = 0; cls < kClassCount; ++cls) {
    const double sweep = tally.degrees[slot][cls];
    // Each slice is clipped to the front half. Example: sweeps 100, 150 and 110 give bands 0 to
    // 100 and 100 to 180; the third slice lies wholly behind and is skipped.
    const double from = std::max(start, 0.0), to = std::min(start + sweep, 180.0);
    start += sweep;
    if (to <= from) continue;
    QPainterPath band;
    // Qt counts angles counter-clockwise, so they are negated to run clockwise, as the tally's
    // angles do.
    band.arcMoveTo(top, -from);
    band.arcTo(top, -from, -(to - from));
    // The band returns along the lower ellipse, closing between the two arcs.
    band.arcTo(bottom, -to, to - from);
    band.closeSubpath();
    painter.fillPath(band, Argb(kChartClassSide[cls]));
  }
  // One outline around the whole front half, drawn after the bands so it sits on top of them.
  QPainterPath rim;
  rim.arcMoveTo(top, 0);
  rim.arcTo(top, 0, -180);
  rim.arcTo(bottom, -180, 180);
  rim.closeSubpath();
  painter.strokePath(rim, Ink(1));
}

// Where a slice's percentage goes, by the slice's middle angle (clockwise from three o'clock).
struct LabelBox {
  QRectF rect;
  TextAlign align;
};

LabelBox PercentBox(int cls, double middle, QPointF centre, int radius, const SlotTally& tally, int slot) {
  const double outer = 1.05 * radius;
  // With y pointing down, cos and sin of the middle angle place points clockwise from three
  // o'clock, matching the slices.
  const double c = std::cos(middle * kPi / 180.0), s = std::sin(middle * kPi / 180.0);
  const double cx = centre.x(), cy = centre.y();
  auto box = [](double left, double top, TextAlign align) { return LabelBox{QRectF(left, top, 42, 13), align}; };
  // Two thin slices side by side: put their labels one above the other.
  const auto& degrees = tally.degrees[slot];
  // The table raises exactly one label of each pair of thin classes by 10 pixels; the first thin
  // neighbour found decides.
  if (degrees[cls] < 10.0f) {
    static constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    static constexpr bool kRaised[3][2] = {{true, false}, {false, true}, {true, false}};
    for (int i = 0; i < 2; ++i) {
      if (degrees[kOther[cls][i]] < 10.0f)
        return box(cx + outer * c, cy + outer * s - (kRaised[cls][i] ? 10 : 0), TextAlign::Near);
    }
  }
  // Six 60-degree sectors. Each 42 x 13 box is anchored and aligned so the text grows away from
  // the pie.
  if (middle <= 60) return box(cx + outer * c, cy + outer * s, TextAlign::Near);
  if (middle < 120) return box(cx + radius * c - 21 * s, cy + outer * s, TextAlign::Center);
  if (middle < 180) return box(cx + outer * c - 42, cy + outer * s, TextAlign::Far);
  if (middle < 240) return box(cx + outer * c - 42, cy + outer * s - 13, TextAlign::Far);
  if (middle < 300) return box(cx + radius * c - 42 - 21 * s, cy + outer * s - 13, TextAlign::Center);
  return box(cx + radius * c, cy + radius * s - 13, TextAlign::Near);
}

void DrawSlotPie(QPainter& painter, const PieGrid& grid, QPoint cell, const SlotTally& tally, int slot, int width) {
  const QPointF centre = grid.PieCentre(cell);
  const int r = grid.radius;
  // The face is squashed a little vertically to look tilted; r 44 gives ry 40.
  const int ry = r - r * 20 / 180;
  const QRectF face(centre.x() - r, centre.y() - ry, 2 * r, 2 * ry);
  // The side is drawn first, so the face painted after it covers the band's upper edge. The depth
  // is at least 2 pixels.
  DrawPieSide(painter, face, std::max(2, r / 6), tally, slot);

  const std::array<int, kClassCount> percents = SlotPercents(tally, slot);
  const QFont font = ChartFont(width, false);
  double start = 0.0;
  for (int cls = 0; cls < kClassCount; ++cls) {
    const double sweep = tally.degrees[slot][cls];
    // An empty class draws no slice, but its 0% label is still placed below.
    if (sweep > 0) {
      FillPie(painter, Argb(kChartClassFace[cls]), face, start, sweep);
      // A full circle gets no slice edge, since that edge would draw a stray radius.
      if (sweep < 360) DrawPie(painter, QPen(Argb(kChartPieRim), 1), face, start, sweep);
    }
    const LabelBox label = PercentBox(cls, start + sweep / 2, centre, r, tally, slot);
    DrawString(painter, QStringLiteral("%1%").arg(percents[cls]), font, label.rect, Aligned(label.align),
               Argb(kChartClassFace[cls]));
    start += sweep;
  }
  DrawEllipse(painter, Ink(1), face);
}

void DrawSlotCell(QPainter& painter, const ChartData& data, const PieGrid& grid, QPoint cell, const SlotTally& tally,
                  int slot, int width) {
  const QFont bold = ChartFont(width, true);
  // The caption and each of the three legend lines are 16/620 of the width apart.
  const int line = width * 16 / 620;
  const QRectF caption(cell.x(), cell.y(), grid.columnStep, line + 4);
  DrawString(painter, Text(SlotLabelId(slot) + data.Language()), bold, caption, Aligned(TextAlign::Near),
             Argb(kChartSlotName));
  const SlotTargets targets = GetSlotTargets(*data.account, slot);
  for (int cls = 0; cls < kClassCount; ++cls) {
    DrawString(painter, LegendText(cls, data, targets), bold, caption.translated(0, (cls + 1) * line),
               Aligned(TextAlign::Near), Argb(kChartClassFace[cls]));
  }
  // A slot without results shows the no-data text where the pie would be, centred in the pie area.
  if (!tally.HasData(slot)) {
    const int pieTop = static_cast<int>(0.3 * grid.rowHeight);
    DrawString(painter, Text(kStrNoData + data.Language()), bold,
               QRectF(cell.x(), cell.y() + pieTop, grid.columnWidth, grid.rowHeight - pieTop),
               Aligned(TextAlign::Center, TextAlign::Center), Argb(kChartInk));
    return;
  }
  DrawSlotPie(painter, grid, cell, tally, slot, width);
}

// ---- weekday bars -----------------------------------------------------------------------------

constexpr int kDayNames[7] = {kStrSunday, kStrMonday, kStrTuesday, kStrWednesday, kStrThursday, kStrFriday,
                              kStrSaturday};

// A bar seen from the front, with its top and right side in view: one outline around the three.
QPolygonF BarOutline(double left, double right, double top, double bottom, double dx, double dy) {
  // A closed outline: up the front-left edge, back along the top by dx and dy, down the back-right
  // edge, then forward to the front-right foot.
  return QPolygonF({QPointF(left, bottom), QPointF(left, top), QPointF(left + dx, top - dy),
                    QPointF(right + dx, top - dy), QPointF(right + dx, bottom - dy), QPointF(right, bottom),
                    QPointF(left, bottom)});
}

void DrawBar(QPainter& painter, double left, double right, double top, double bottom, int depth, uint32_t colour,
             double gradientEndY) {
  // depth is an int, so the division is integral. Example: bar width 49 gives dx 8 and dy 16.
  const double dx = depth / 6, dy = depth / 3;
  const QPolygonF outline = BarOutline(left, right, top, bottom, dx, dy);
  QPainterPath path;
  path.addPolygon(outline);
  // A diagonal gradient from paper white into the bar's colour, running from the top-left corner
  // toward gradientEndY.
  painter.fillPath(path, LinearGradientBrush(QPointF(left, top), QPointF(right, gradientEndY), Argb(kChartPaper),
                                             Argb(colour)));
  painter.save();
  painter.setPen(Ink(1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(outline);
  // The front face's top and right edges.
  painter.drawLine(QPointF(left, top), QPointF(right, top));
  painter.drawLine(QPointF(right, top), QPointF(right, bottom));
  painter.drawLine(QPointF(right, top), QPointF(right + dx, top - dy));
  painter.restore();
}

}  // namespace

// ---- public -----------------------------------------------------------------------------------

QString PerDateTitle(const ChartData& data) {
  // An unknown category gets an empty title rather than a wrong one.
  int id = 0;
  switch (data.Category()) {
    case kGlucose: id = kStrPerDateTitleGlucose; break;
    case kUricAcid: id = kStrPerDateTitleUricAcid; break;
    case kCholesterol: id = kStrPerDateTitleCholesterol; break;
    case kHdl: id = kStrPerDateTitleHdl; break;
    case kTg: id = kStrPerDateTitleTg; break;
    case kHemoglobin: id = kStrPerDateTitleHemoglobin; break;
    default: return {};
  }
  return Text(id + data.Language());
}

QString SlotPieTitle(const ChartData& data) {
  return data.Category() == kGlucose ? Text(kStrSlotPieTitleGlucose + data.Language()) : QString();
}

QString WeekdayTitle(const ChartData& data) {
  return data.Category() == kGlucose ? Text(kStrWeekdayTitleGlucose + data.Language()) : QString();
}

void DrawTitle(QPainter& painter, int y, int width, int height, const QString& text) {
  // The font size is 24/35 of the title height, so 35 pixels give 24.
  DrawString(painter, text, VerdanaFont(std::max(1, height * 24 / 35), false), QRectF(30, y, width, height),
             Aligned(TextAlign::Center), Argb(kChartInk));
}

void DrawPageNumber(QPainter& painter, int y, int width, int n) {
  DrawString(painter, QStringLiteral("-  %1  -").arg(n), VerdanaFont(16, false), QRectF(30, y, width, 30),
             Aligned(TextAlign::Center), Argb(kChartInk));
}

// Example: 620 wide gives 390 high, and 654 wide gives 411.
int PerDateHeight(int width) { return width * 390 / 620; }

PerDatePlot DrawPerDateChart(QPainter& painter, const ChartData& data, int x, int y, int width,
                             const PerDateStyle& style) {
  const PerDateFrame frame{x, y, width, PerDateHeight(width)};
  // Printing and export paint straight onto the target.
  if (!style.buffered) return PaintPerDate(painter, data, frame, style.hoverIndex);
  // Composed off-screen and copied in one step, so a repaint never flickers.
  QImage buffer(x + width + 85, y + frame.height + 60, QImage::Format_ARGB32_Premultiplied);
  buffer.fill(Qt::transparent);
  QPainter composer(&buffer);
  SetHighQuality(composer);
  // A background of 0 means none: the buffer stays transparent.
  if (style.background != 0)
    composer.fillRect(QRectF(x, y, x + width + 85, y + frame.height + 50), Argb(style.background));
  PerDatePlot plot = PaintPerDate(composer, data, frame, style.hoverIndex);
  composer.end();
  // Transparent parts of the buffer let what lies beneath show through.
  painter.drawImage(0, 0, buffer);
  return plot;
}

void DrawSlotPies(QPainter& painter, const ChartData& data, int x, int y, int width) {
  const PieGrid grid(width);
  const SlotTally tally = BuildSlotTally(*data.records, *data.account, data.Unit());
  // Position comes from Cell alone; kSlotOrder only fixes the order of drawing.
  for (int slot : kSlotOrder) DrawSlotCell(painter, data, grid, grid.Cell(x, y, slot), tally, slot, width);
}

void DrawWeekdayBars(QPainter& painter, const ChartData& data, int x, int y, int width) {
  // Seven gap-and-bar columns use 119/126 of the width. Example at width 620: gap 34, bar 49 and a
  // height of 400.
  const int height = width * 400 / 620;
  const double bottom = y + height + 20;
  const int gap = width * 7 / 126, bar = width * 10 / 126;
  const WeekdayTally tally = BuildWeekdayTally(*data.records, data.Unit());
  const double maximum = tally.Maximum();
  const QFont font = ChartFont(width, false);

  DrawLine(painter, Ink(2), QPointF(x + 60, bottom), QPointF(x + width + 60, bottom));
  DrawLine(painter, Ink(2), QPointF(x + 60, y + 20), QPointF(x + 60, bottom));
  const double step = TickStep(maximum, ChartAxis::Weekday);
  const int ticks = TickCount(maximum, step);
  for (int k = 0; k < ticks; ++k) {
    // Example: maximum 120, step 20, height 400 put tick 3 at bottom - 200.
    const double yk = bottom - k * step * height / maximum;
    DrawLine(painter, Ink(2), QPointF(x + 55, yk), QPointF(x + 62, yk));
    if (k > 0)
      DrawString(painter, Printf("%.0f", k * step), font, QRectF(x + 2, yk - height * 10 / 400, 50, 20),
                 Aligned(TextAlign::Far), Argb(kChartInk));
  }
  // Left of the tick labels: centred at x + 25 its glyphs would run into a three-digit label.
  DrawVerticalTitle(painter, AxisTitle(kStrAverageTestingResult, data), font, QRectF(x, y + 20, 22, height));
  DrawString(painter, Text(kStrDayOfTheWeek + data.Language()), font, QRectF(x, y + height + 45, width, 20),
             Aligned(TextAlign::Center), Argb(kChartInk));

  for (int day = 0; day < 7; ++day) {
    // Each day takes a column of gap plus bar, with the bar after the gap; day 0 spans x + 94 to x
    // + 143 at width 620.
    const double left = x + 60 + day * (gap + bar) + gap;
    const double right = x + 60 + (day + 1) * (gap + bar);
    const bool hasData = tally.HasData(day);
    const double average = hasData ? tally.Average(day) : 0.0;
    // A day without results, or too low to show, is a flat block on the axis; nothing is drawn
    // below the axis for a negative mean.
    const bool tall = hasData && maximum > 0.0 && average / maximum > 0.03;
    // A negative average is clamped to the axis, so nothing reaches below it.
    const double top = maximum > 0.0 ? std::min(bottom, bottom - average * height / maximum) : bottom;
    if (tall) {
      // The bar runs 10 pixels above its value and 5 below the axis. Its gradient ends 210 pixels
      // below the chart, so the colour stays light at the foot.
      DrawBar(painter, left, right, top - 10, bottom + 5, bar, kChartWeekdayColour[day], y + height + 210);
    } else {
      // A block a third of the bar width high, resting on the same foot as the bars.
      const QRectF block(left, bottom + 5 - bar / 3, bar, bar / 3);
      FillRect(painter, Argb(kChartWeekdayColour[day]), block);
      DrawRect(painter, Ink(1), block);
    }
    DrawString(painter, Text(kDayNames[day] + data.Language()), font, QRectF(left, y + height + 30, bar, 25),
               Aligned(TextAlign::Center), Argb(kChartInk));
    // Every day with data shows its average, even when it is drawn as a flat block.
    if (hasData)
      DrawString(painter, Printf("%5.2f", average), font, QRectF(left - bar / 2, top - height * 35 / 420, 2 * bar, 20),
                 Aligned(TextAlign::Center), Argb(kChartInk));
  }
}

int DrawPageHeader(QPainter& painter, const ChartData& data, const QDateTime& now) {
  const AccountInfo& account = *data.account;
  const int language = data.Language();
  const auto text = [language](int id) { return Text(id + language); };
  // Account texts are UTF-16 strings.
  const QString name = QString::fromStdU16String(account.m_strName);
  const QString number = QString::fromStdU16String(account.m_strPatientNo);
  const QString height = QString::fromStdU16String(account.m_strHeight);
  const QString weight = QString::fromStdU16String(account.m_strWeight);
  const QColor ink = Argb(kChartInk);

  DrawString(painter, text(kStrReportTitle), VerdanaFont(32, false), QRectF(30, 70, 750, 40),
             Aligned(TextAlign::Center), ink);
  DrawString(painter, QStringLiteral("(%1)").arg(now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))),
             VerdanaFont(14, false), QRectF(520, 120, 300, 25), Aligned(TextAlign::Center), ink);

  const QFont font = VerdanaFont(18, false);
  const auto box = [&](const QRectF& rect, const QString& content) {
    DrawRect(painter, Ink(2), rect);
    DrawString(painter, content, font, rect.adjusted(5, 2, 0, 0), Aligned(TextAlign::Near), ink);
  };
  const auto pair = [](const QString& label, const QString& value) { return QStringLiteral("%1 : %2").arg(label, value); };
  const auto measure = [&](int labelId, const QString& value, int unitId) {
    // The unit is left out when no value was entered.
    return QStringLiteral("%1 : %2 %3").arg(text(labelId), value, value.isEmpty() ? QString() : text(unitId));
  };
  box(QRectF(50, 140, 710, 30), pair(text(kStrUsersName), name));
  box(QRectF(50, 170, 710, 30), pair(text(kStrPatientsNumber), number));
  box(QRectF(50, 200, 360, 30), pair(text(kStrBirthdate), DateText(account.m_dtBirthdate)));
  box(QRectF(410, 200, 350, 30), pair(text(kStrSex), text(account.m_bMale ? kStrMale : kStrFemale)));
  box(QRectF(50, 230, 360, 30), measure(kStrHeight, height, account.m_nHeightUnit == 0 ? kStrCm : kStrFeetInch));
  box(QRectF(410, 230, 350, 30), measure(kStrWeight, weight, account.m_nWeightUnit == 0 ? kStrKg : kStrPound));

  const ChartSelection& selection = *data.selection;
  // The count is of the loaded records; the date range is added only for a limited selection.
  QString count = QStringLiteral("%1 :%2").arg(text(kStrDataNumber)).arg(data.records->size());
  if (!selection.m_bAllDates)
    count += QStringLiteral(" (%1-%2)").arg(DateText(selection.m_dtStart), DateText(selection.m_dtEnd));
  box(QRectF(50, 260, 710, 30), count);
  // A fixed y below the header, where the callers place the first chart title.
  return 360;
}

QString HoverText(const PlotPoint& point, int32_t unit) {
  // mmol/L values get three decimals, others two.
  return QString::asprintf(unit == kUnitMmolL ? "%5.3f @ " : "%5.2f @ ", point.value) + DateText(point.date);
}

}  // namespace tellumar
