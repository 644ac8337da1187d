#pragma once
// The charts laid out as report pages: the exported A4 images (794 x 1122 pixels, 96 dpi) and
// the printed pages. Both carry the report header on their first page and a page number.

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <vector>

#include "diagram/widgets/ChartPainter.h"

namespace tellumar {

inline constexpr QSize kExportPageSize{794, 1122};
// Printed pages are laid out in hundredths of an inch on A4 and scaled to the printable area.
inline constexpr QSize kPrintPageSize{827, 1169};

// One page for one chart, two for all three charts of glucose.
int ChartPageCountOnPaper(const ChartSelection& selection);

// The export's page images, white, in page order.
std::vector<QImage> RenderExportPages(const ChartData& data, const QDateTime& now);

// Draws printed page `page` (1-based) in page units (kPrintPageSize).
void PaintPrintPage(QPainter& painter, const ChartData& data, int page, const QDateTime& now);

}  // namespace tellumar
