#pragma once
// The charts, drawn once against QPainter: the canvas hands in its own painter, the export a
// page image's, printing the printer's. Positions and widths come from the caller; everything
// else (sizes, fonts, colours) follows from them, so a chart looks the same on every target.

#include <QDateTime>
#include <QPainter>
#include <QString>
#include <vector>

#include "diagram/ChartStats.h"

namespace tellumar {

// What a drawing reads: the applied selection, its records and the account they belong to
// (name, targets, slots). None is owned.
struct ChartData {
  const ChartSelection* selection = nullptr;
  const ChartRecords* records = nullptr;
  const AccountInfo* account = nullptr;

  int Language() const { return account ? account->m_nLanguage * 1000 : 0; }
  int32_t Category() const { return selection ? selection->m_nChartCategory : -1; }
  int32_t Unit() const { return selection ? selection->m_nUnit : 0; }
};

// A plotted point of the per-date chart where it was drawn, for the hover read-out.
struct PlotPoint {
  CDateTime date;
  float value = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
};

struct PerDateStyle {
  uint32_t background = 0;  // 0: none (printed and exported pages)
  int hoverIndex = -1;      // the highlighted point, -1 none
  bool buffered = false;    // compose off-screen, copy in one step (the screen)
};

struct PerDatePlot {
  std::vector<PlotPoint> points;
  int hitHalfWidth = 1;  // half the distance between points, for hit-testing the mouse
};

// Chart titles in the data's language; the pies and bars have titles for glucose only.
QString PerDateTitle(const ChartData& data);
QString SlotPieTitle(const ChartData& data);
QString WeekdayTitle(const ChartData& data);

// The chart's title centred in (30, y, width, height), at height x 24 / 35 pixels.
void DrawTitle(QPainter& painter, int y, int width, int height, const QString& text);
// "-  n  -" centred in (30, y, width, 30).
void DrawPageNumber(QPainter& painter, int y, int width, int n);

// Plot height for a width: the per-date chart is W x 390 / 620, the bars W x 400 / 620.
int PerDateHeight(int width);

PerDatePlot DrawPerDateChart(QPainter& painter, const ChartData& data, int x, int y, int width,
                             const PerDateStyle& style);
void DrawSlotPies(QPainter& painter, const ChartData& data, int x, int y, int width);
void DrawWeekdayBars(QPainter& painter, const ChartData& data, int x, int y, int width);

// The report header of a printed or exported page: title, `now`, the user's particulars and the
// number of results charted. Returns the y below it (360).
int DrawPageHeader(QPainter& painter, const ChartData& data, const QDateTime& now);

// The hover read-out of a point: "%5.2f @ date" in mg/dL, "%5.3f @ date" in mmol/L.
QString HoverText(const PlotPoint& point, int32_t unit);

}  // namespace tellumar
