/*
 * Draws one page of charts for the selection, records and account it is handed, without owning any
 * of them, and lets the user page with a vertical scroll bar or the wheel. SetChartData resets the
 * hover state and recomputes the page count. SetPage and ScrollBy change the page and keep the
 * scroll bar in step without its signal looping back. Painting the per-date page stores the
 * plotted points. Mouse moves hit-test against those stored points to pick the hovered one; its
 * text goes to the label, and only its cross-hair strips are repainted.
 */
#include "diagram/widgets/ScrollFigure.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "diagram/widgets/ChartColors.h"
#include "text/StringIds.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

const QColor kCanvasBackground{240, 250, 254};
const QColor kHoverLabelText{100, 100, 100};

// One notch of a wheel; a faster turn (two notches at once) pages nothing, as a slip would.
constexpr int kWheelNotch = 120;

// Where each chart stands on the canvas.
constexpr int kTitleY = 5, kTitleWidth = 704, kTitleHeight = 30;
constexpr QPoint kPerDateAt{0, 40};
constexpr int kPerDateWidth = 620;
constexpr QPoint kPiesAt{20, 50};
constexpr int kPiesWidth = 630;
constexpr QPoint kBarsAt{0, 30};
constexpr int kBarsWidth = 620;

}  // namespace

CScrollFigure::CScrollFigure(QWidget* parent) : QWidget(parent) {
  setGeometry(kGeometry);
  setCursor(Qt::ArrowCursor);
  setMouseTracking(true);
  // paintEvent fills the whole rectangle first, so Qt does not need to clear the background before
  // painting.
  setAttribute(Qt::WA_OpaquePaintEvent);

  m_pHoverLabel = new QLabel(this);
  m_pHoverLabel->setGeometry(kHoverLabelRect);
  m_pHoverLabel->setFont(VerdanaFont(16, true));
  m_pHoverLabel->setTextFormat(Qt::PlainText);
  // Mouse moves over the label still reach the canvas, so points under the label can still be
  // read.
  m_pHoverLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  // It stands over the top of the plot: the plot's own colour, so an empty read-out is no box.
  SetLabelColours(m_pHoverLabel, Argb(kChartPlotBackground), kHoverLabelText);
  m_pHoverLabel->hide();

  m_pScrollBar = new QScrollBar(Qt::Vertical, this);
  // One step of the bar is one page.
  m_pScrollBar->setPageStep(1);
  m_pScrollBar->hide();
  connect(m_pScrollBar, &QScrollBar::valueChanged, this, [this](int value) { SetPage(value); });
  // Places the scroll bar at once. The event argument is not used, so passing null is fine.
  resizeEvent(nullptr);
}

void CScrollFigure::resizeEvent(QResizeEvent*) {
  const int barWidth = m_pScrollBar->sizeHint().width();
  m_pScrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
}

// All three pointers must be set; a SetChartData call with any of them null clears the chart.
bool CScrollFigure::HasChart() const { return m_data.selection && m_data.records && m_data.account; }

bool CScrollFigure::HasResults() const { return HasChart() && !m_data.records->empty(); }

bool CScrollFigure::ShowsPerDate() const {
  if (!HasResults()) return false;
  const int32_t kind = m_data.selection->m_nChartKind;
  // This is the same test as PaintPage's first branch: the per-date chart is shown alone, or as
  // page 0 when all charts are selected.
  return kind == kChartPerDate || (kind == kChartAll && m_nPage == 0);
}

void CScrollFigure::SetChartData(const ChartSelection* selection, const ChartRecords* records,
                                 const AccountInfo* account) {
  m_data = ChartData{selection, records, account};
  m_nHoverIndex = -1;
  m_pHoverLabel->clear();
  m_points.clear();
  // Example: the user is on page 2 of three, then a selection with one page arrives; the page is
  // clamped to 0.
  m_nPageCount = HasChart() ? ChartPageCount(*selection) : 1;
  m_nPage = std::min(m_nPage, m_nPageCount - 1);
  {
    // Blocking valueChanged keeps the bar's update from calling back into SetPage.
    const QSignalBlocker quiet(m_pScrollBar);
    m_pScrollBar->setRange(0, m_nPageCount - 1);
    m_pScrollBar->setValue(m_nPage);
  }
  // Nothing to page through when the range holds no results.
  m_pScrollBar->setVisible(m_nPageCount > 1 && HasResults());
  UpdateHoverLabelVisibility();
  // Repaints at once rather than scheduling it, so the new data is on screen before the call
  // returns.
  repaint();
}

// Example: on the last of three pages, +1 stays on page 2.
void CScrollFigure::ScrollBy(int pages) { SetPage(std::clamp(m_nPage + pages, 0, m_nPageCount - 1)); }

void CScrollFigure::SetPage(int page) {
  page = std::clamp(page, 0, m_nPageCount - 1);
  {
    const QSignalBlocker quiet(m_pScrollBar);
    // The bar is set even when the page does not change, so a clamped value is shown corrected.
    m_pScrollBar->setValue(page);
  }
  if (page == m_nPage) return;
  m_nPage = page;
  m_nHoverIndex = -1;
  m_pHoverLabel->clear();
  UpdateHoverLabelVisibility();
  // Schedules a repaint. The hover was cleared because the stored point indexes belong to the old
  // page.
  update();
}

void CScrollFigure::UpdateHoverLabelVisibility() { m_pHoverLabel->setVisible(ShowsPerDate()); }

QString CScrollFigure::HoverText() const { return m_pHoverLabel->text(); }

void CScrollFigure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  painter.fillRect(rect(), kCanvasBackground);
  if (!HasChart()) return;
  PaintPage(painter);
}

void CScrollFigure::PaintPage(QPainter& painter) {
  if (m_data.records->empty()) {
    // A range without results: say so rather than leave the user looking at an empty canvas.
    StringFormat centred;
    centred.horizontal = TextAlign::Center;
    centred.vertical = TextAlign::Center;
    DrawString(painter, Text(kStrNoData + m_data.Language()), VerdanaFont(16, true), QRectF(rect()), centred,
               kHoverLabelText);
    return;
  }
  const int32_t kind = m_data.selection->m_nChartKind;
  // With all charts selected, pages 0, 1 and 2 hold the per-date chart, the slot pies and the
  // weekday bars.
  if (kind == kChartPerDate || (kind == kChartAll && m_nPage == 0)) {
    DrawTitle(painter, kTitleY, kTitleWidth, kTitleHeight, PerDateTitle(m_data));
    PerDateStyle style;
    style.background = kChartPlotBackground;
    style.hoverIndex = m_nHoverIndex;
    style.buffered = true;
    PerDatePlot plot = DrawPerDateChart(painter, m_data, kPerDateAt.x(), kPerDateAt.y(), kPerDateWidth, style);
    // The points are replaced on every per-date paint; PointAt and SetHover index into this list.
    m_points = std::move(plot.points);
    m_nHitHalfWidth = plot.hitHalfWidth;
  } else if (kind == kChartSlotPie || (kind == kChartAll && m_nPage == 1)) {
    DrawTitle(painter, kTitleY, kTitleWidth, kTitleHeight, SlotPieTitle(m_data));
    DrawSlotPies(painter, m_data, kPiesAt.x(), kPiesAt.y(), kPiesWidth);
  } else if (kind == kChartWeekday || (kind == kChartAll && m_nPage == 2)) {
    DrawTitle(painter, kTitleY, kTitleWidth, kTitleHeight, WeekdayTitle(m_data));
    DrawWeekdayBars(painter, m_data, kBarsAt.x(), kBarsAt.y(), kBarsWidth);
  }
}

// Outside the plot's vertical band nothing is hit. Inside it, the first point whose range [x −
// half width, x + half width) holds the mouse wins: a point at x 100 with half width 3 is hit from
// 97 to 102.
int CScrollFigure::PointAt(QPoint position) const {
  if (position.y() < kHoverTop || position.y() > kHoverBottom) return -1;
  for (size_t k = 0; k < m_points.size(); ++k) {
    const float x = m_points[k].x;
    if (x - m_nHitHalfWidth <= position.x() && position.x() < x + m_nHitHalfWidth) return static_cast<int>(k);
  }
  return -1;
}

void CScrollFigure::SetHover(int index) {
  if (index == m_nHoverIndex) return;
  const int old = m_nHoverIndex;
  m_nHoverIndex = index;
  // The call is qualified because the member HoverText hides the namespace function of the same
  // name.
  m_pHoverLabel->setText(index >= 0 ? tellumar::HoverText(m_points[index], m_data.Unit()) : QString());
  // Only the strips of the old and the new cross-hair change.
  for (int k : {old, index}) {
    if (k < 0 || static_cast<size_t>(k) >= m_points.size()) continue;
    const PlotPoint& p = m_points[k];
    // Example: a point at x 120.6 invalidates the 9-pixel vertical strip from 116 to 124, plus a
    // matching horizontal strip at its y.
    update(QRect(static_cast<int>(p.x) - 4, 50, 9, 401));
    update(QRect(50, static_cast<int>(p.y) - 4, 621, 9));
  }
}

void CScrollFigure::mouseMoveEvent(QMouseEvent* event) {
  // Other pages store no points, so hovering there reads nothing.
  if (!ShowsPerDate()) return;
  SetHover(PointAt(event->position().toPoint()));
}

void CScrollFigure::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Only a single exact notch pages: up goes to the previous page, down to the next. The event is
  // accepted either way, so it never scrolls a parent.
  if (delta == kWheelNotch) ScrollBy(-1);
  else if (delta == -kWheelNotch) ScrollBy(1);
  event->accept();
}

}  // namespace tellumar
