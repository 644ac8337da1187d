// The chart canvas repainting the per-date chart of ten years of results while the mouse moves
// over it (the hover read-out and its cross-hair), next to a plain fill of the same canvas; and
// an export of all charts to two PNG pages. On the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include "diagram/widgets/ChartPages.h"
#include "diagram/widgets/ImageExport.h"
#include "diagram/widgets/ScrollFigure.h"
#include "uikit/Skin.h"

namespace {

using namespace tellumar;

constexpr int kDays = 3650;

// Four results a day for ten years, drifting around a level.
const ChartRecords& TenYears() {
  static const ChartRecords records = [] {
    ChartRecords list;
    const double first = CDateTime::FromParts(2005, 1, 1).m_dt;
    uint32_t state = 7;
    for (int day = 0; day < kDays; ++day) {
      for (int hour : {7, 12, 18, 22}) {
        state = state * 1664525u + 1013904223u;
        TestValue value;
        value.m_nCategory = kGlucose;
        value.m_dtTest = CDateTime(first + day + hour / 24.0);
        value.m_fValue = static_cast<float>(90 + day % 120 + (state >> 24) % 60);
        list.push_back(value);
      }
    }
    return list;
  }();
  return records;
}

struct Chart {
  ChartSelection selection;
  AccountInfo account = MakeDefaultAccountInfo(0, false);
  explicit Chart(int32_t kind) {
    selection.m_nChartKind = kind;
    selection.m_nChartCategory = kGlucose;
    selection.m_bAllDates = true;
  }
  ChartData Data() const { return ChartData{&selection, &TenYears(), &account}; }
};

void BM_CanvasPlainFill(benchmark::State& state) {
  QImage target(CScrollFigure::kGeometry.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.fillRect(target.rect(), QColor(240, 250, 254));
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_CanvasPlainFill)->Unit(benchmark::kMillisecond);

// One frame: the mouse moves to the next point, the canvas paints the chart with the new
// cross-hair (the whole canvas, not only the strips that changed).
void BM_PerDateRepaintWithHover(benchmark::State& state) {
  Chart chart(kChartPerDate);
  CScrollFigure canvas(nullptr);
  canvas.SetChartData(&chart.selection, &TenYears(), &chart.account);
  QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.render(&target);
  const std::vector<PlotPoint> points = canvas.PlottedPoints();
  size_t next = 0;
  for (auto _ : state) {
    const QPointF at(points[next].x, 200);
    next = (next + 7) % points.size();
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &move);
    canvas.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_PerDateRepaintWithHover)->Unit(benchmark::kMillisecond);

void BM_ExportAllChartsToPng(benchmark::State& state) {
  Chart chart(kChartAll);
  QTemporaryDir folder;
  const ImageFileType* png = ImageFileTypeForPath(QStringLiteral("x.png"));
  for (auto _ : state) {
    const std::vector<QImage> pages = RenderExportPages(chart.Data(), QDateTime::currentDateTime());
    const QStringList names = PageFileNames(folder.filePath(QStringLiteral("chart.png")), 2);
    for (size_t i = 0; i < pages.size(); ++i) {
      QString error;
      if (!SaveImageFile(pages[i], names[static_cast<int>(i)], *png, error)) state.SkipWithError("save failed");
    }
  }
}
BENCHMARK(BM_ExportAllChartsToPng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
