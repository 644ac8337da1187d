#pragma once
// The diagram page's chart canvas: draws the charts of the applied selection, pages between them
// (all three charts of glucose are three pages) with the scroll bar and the wheel, and reads out
// the per-date chart's point under the mouse.

#include <QWidget>
#include <vector>

#include "diagram/widgets/ChartPainter.h"

class QLabel;
class QScrollBar;

namespace tellumar {

class CScrollFigure : public QWidget {
  Q_OBJECT

 public:
  static constexpr QRect kGeometry{200, 10, 740, 490};
  // The hover read-out's place, and the band of the canvas where the mouse reads points.
  static constexpr QRect kHoverLabelRect{50, 40, 200, 20};
  static constexpr int kHoverTop = 51;
  static constexpr int kHoverBottom = 459;

  explicit CScrollFigure(QWidget* parent);

  // The selection, its records and the account (targets, slots, language) to draw; none owned.
  // Null pointers clear the canvas. Keeps the current page; forgets the hovered point.
  void SetChartData(const ChartSelection* selection, const ChartRecords* records, const AccountInfo* account);

  int Page() const { return m_nPage; }
  int PageCount() const { return m_nPageCount; }
  // Scroll-bar steps: -1 up, +1 down, kept within the pages.
  void ScrollBy(int pages);

  int HoverIndex() const { return m_nHoverIndex; }
  QString HoverText() const;
  QLabel* HoverLabel() const { return m_pHoverLabel; }
  QScrollBar* ScrollBar() const { return m_pScrollBar; }
  const std::vector<PlotPoint>& PlottedPoints() const { return m_points; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool HasChart() const;
  bool HasResults() const;
  bool ShowsPerDate() const;
  void SetPage(int page);
  void UpdateHoverLabelVisibility();
  void SetHover(int index);
  int PointAt(QPoint position) const;
  void PaintPage(QPainter& painter);

  ChartData m_data;
  int m_nPage = 0;
  int m_nPageCount = 1;
  int m_nHoverIndex = -1;
  int m_nHitHalfWidth = 1;
  std::vector<PlotPoint> m_points;
  QLabel* m_pHoverLabel = nullptr;
  QScrollBar* m_pScrollBar = nullptr;
};

}  // namespace tellumar
