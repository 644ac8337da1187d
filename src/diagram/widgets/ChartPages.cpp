/*
 * Lays the charts out as report pages: the export paints white QImages, and printing draws one
 * requested page into the caller's painter. Both read the effective chart kind, draw the report
 * header at the top of page one (DrawPageHeader returns the y below it), then titles and charts at
 * fixed coordinates, and a page number last. When all three glucose charts are shown, the per-date
 * chart fills page one and the pies and weekday bars share page two. This matches the count of 2
 * from ChartPageCountOnPaper.
 */
#include "diagram/widgets/ChartPages.h"

#include "diagram/widgets/ChartColors.h"
#include "uikit/Draw.h"

namespace tellumar {
namespace {

// Exported pages: charts 734 wide from x 30, the per-date and bar charts 654 pixels wide.
constexpr int kExportTitleWidth = 734;
constexpr int kExportTitleHeight = 35;
constexpr int kExportChartWidth = 654;
constexpr int kExportPageNumberY = 1062;

// Printed pages.
constexpr int kPrintTitleWidth = 750;
constexpr int kPrintTitleHeight = 35;
constexpr int kPrintPageNumberY = 1100;

// White, so parts of the page left unpainted export as paper.
QImage BlankPage() {
  QImage page(kExportPageSize, QImage::Format_ARGB32);
  page.fill(Argb(kChartPaper));
  return page;
}

// data.selection must not be null.
int32_t Kind(const ChartData& data) {
  return EffectiveChartKind(data.selection->m_nChartKind, data.selection->m_nChartCategory);
}

}  // namespace

int ChartPageCountOnPaper(const ChartSelection& selection) {
  return EffectiveChartKind(selection.m_nChartKind, selection.m_nChartCategory) == kChartAll ? 2 : 1;
}

std::vector<QImage> RenderExportPages(const ChartData& data, const QDateTime& now) {
  const int32_t kind = Kind(data);
  std::vector<QImage> pages;
  pages.push_back(BlankPage());
  // Held by pointer so it can be ended (reset) before pages grows; push_back may move the images
  // the painter would otherwise still point into.
  auto painter = std::make_unique<QPainter>(&pages.back());
  SetHighQuality(*painter);
  int top = DrawPageHeader(*painter, data, now);
  if (kind == kChartPerDate || kind == kChartAll) {
    DrawTitle(*painter, top, kExportTitleWidth, kExportTitleHeight, PerDateTitle(data));
    // The chart's y is fixed, not taken from top, so the chart sits below the header's 360 pixels.
    DrawPerDateChart(*painter, data, 20, 420, kExportChartWidth, PerDateStyle{});
    if (kind == kChartAll) {
      DrawPageNumber(*painter, kExportPageNumberY, kExportTitleWidth, 1);
      painter.reset();
      pages.push_back(BlankPage());
      painter = std::make_unique<QPainter>(&pages.back());
      SetHighQuality(*painter);
      // The second page has no header; its first title starts near the top.
      top = 30;
    }
  }
  if (kind == kChartSlotPie || kind == kChartAll) {
    DrawTitle(*painter, top, kExportTitleWidth, kExportTitleHeight, SlotPieTitle(data));
    DrawSlotPies(*painter, data, 60, top + 50, kExportChartWidth);
    // The bar chart's title follows 520 pixels below the pie title.
    top += 520;
  }
  if (kind == kChartWeekday || kind == kChartAll) {
    DrawTitle(*painter, top, kExportTitleWidth, kExportTitleHeight, WeekdayTitle(data));
    DrawWeekdayBars(*painter, data, 20, top + 20, kExportChartWidth);
  }
  // 1 for a single chart and 2 for all three, matching the page number drawn earlier on page one.
  DrawPageNumber(*painter, kExportPageNumberY, kExportTitleWidth, static_cast<int>(pages.size()));
  return pages;
}

void PaintPrintPage(QPainter& painter, const ChartData& data, int page, const QDateTime& now) {
  const int32_t kind = Kind(data);
  // Page one always carries the header; with kChartAll only the per-date chart follows it.
  if (page == 1) {
    const int top = DrawPageHeader(painter, data, now);
    if (kind == kChartPerDate || kind == kChartAll) {
      DrawTitle(painter, top, kPrintTitleWidth, kPrintTitleHeight, PerDateTitle(data));
      DrawPerDateChart(painter, data, 50, 380, 620, PerDateStyle{});
    } else if (kind == kChartSlotPie) {
      DrawTitle(painter, top, kPrintTitleWidth, kPrintTitleHeight, SlotPieTitle(data));
      DrawSlotPies(painter, data, 50, 420, 650);
    } else if (kind == kChartWeekday) {
      DrawTitle(painter, top, kPrintTitleWidth, kPrintTitleHeight, WeekdayTitle(data));
      DrawWeekdayBars(painter, data, 50, 380, 620);
    }
  } else if (page == 2 && kind == kChartAll) {
    DrawTitle(painter, 40, kPrintTitleWidth, kPrintTitleHeight, SlotPieTitle(data));
    DrawSlotPies(painter, data, 50, 90, 620);
    DrawTitle(painter, 560, kPrintTitleWidth, kPrintTitleHeight, WeekdayTitle(data));
    DrawWeekdayBars(painter, data, 50, 590, 620);
  }
  DrawPageNumber(painter, kPrintPageNumberY, kPrintTitleWidth, page);
}

}  // namespace tellumar
