/*
 * Table widget with striped rows, a painted header and one CRemarkEdit child of the viewport that
 * serves as the in-place editor for column m_nEditColumn. A click in that column opens the editor
 * over the cell. CommitEdit writes the editor's text back into the cell and emits cellEdited. The
 * editor closes on Enter, focus loss, scrolling, row insertion and clearing. CloseEditor commits
 * first only while the editor's m_bModified flag is set, so each path clears that flag when it has
 * already committed or has nothing to commit into.
 */
#include "uikit/ColorListCtrl.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

// Header titles are cut to 31 characters before drawing.
constexpr int kHeaderTitleMax = 31;
// The editor starts 5 pixels right of its column's left edge.
constexpr int kEditorIndent = 5;

bool IsEnterKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Even rows dark text on the light page colour, odd rows white on deep blue; a selected row
// keeps the system's highlight so the selection stays visible.
class CStripeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Selected rows keep the style's highlight colours.
    if (option->state & QStyle::State_Selected) return;
    // Row 0 counts as even, so the first row is light with black text.
    const bool even = index.row() % 2 == 0;
    option->backgroundBrush = even ? kLightPage : kDeepBlue;
    option->palette.setColor(QPalette::Text, even ? kBlack : kWhite);
  }
};

}  // namespace

// ---- header ------------------------------------------------------------------------------------

CColorHeaderCtrl::CColorHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setFont(VerdanaFont(13, true));
}

QSize CColorHeaderCtrl::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // The header is never shorter than 24 pixels, whatever the font gives.
  size.setHeight(qMax(size.height(), 24));
  return size;
}

void CColorHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  const QString title =
      model() ? model()->headerData(logicalIndex, orientation()).toString().left(kHeaderTitleMax)
              : QString();
  // One pixel less in width leaves each section's rightmost column unfilled, which shows as a gap
  // between sections.
  const QRectF area(rect.x(), rect.y(), rect.width() - 1, rect.height());
  painter->save();
  SetHighQuality(*painter);
  painter->fillRect(area, logicalIndex == m_nPressed ? kHeaderPressed : kHeaderGround);
  StringFormat format;
  format.horizontal = TextAlign::Center;
  format.vertical = TextAlign::Far;
  format.noWrap = true;
  // The text box is 3 pixels shorter than the section, so bottom-aligned titles sit 3 pixels above
  // the edge. The gradient spans the whole section.
  DrawString(*painter, title, VerdanaFont(13, true),
             QRectF(area.x(), area.y(), area.width(), area.height() - 3), format,
             VerticalGradientBrush(area, kHeaderTitleTop, kHeaderTitleBottom));
  painter->restore();
}

void CColorHeaderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && sectionsClickable())
    m_nPressed = logicalIndexAt(event->position().toPoint());
  viewport()->update();
  QHeaderView::mousePressEvent(event);
}

void CColorHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // Any release clears the pressed look, wherever the mouse is.
  m_nPressed = -1;
  viewport()->update();
  QHeaderView::mouseReleaseEvent(event);
}

// ---- editor ------------------------------------------------------------------------------------

CRemarkEdit::CRemarkEdit(QWidget* parent) : QLineEdit(parent) {
  setFont(VerdanaFont(14, false));
  setFrame(false);
  setMaxLength(CColorListCtrl::kMaxEditLength);
  // Any change by the user counts, deletions included, so a focus loss never drops an edit.
  connect(this, &QLineEdit::textEdited, this, [this] { m_bModified = true; });
}

void CRemarkEdit::keyPressEvent(QKeyEvent* event) {
  QLineEdit::keyPressEvent(event);
  // The base class handles the key first. On Enter the flag is cleared after committing, so the
  // focus loss caused by hiding does not commit a second time.
  if (IsEnterKey(event)) {
    emit commitRequested();
    m_bModified = false;
    emit closeRequested();
  }
  // Escape is an ordinary key here: an edit is never thrown away.
  event->accept();
}

void CRemarkEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The line edit's own context menu takes the focus for a moment; the edit goes on.
  if (event->reason() == Qt::PopupFocusReason) return;
  // The flag is cleared before emitting, so any close path that runs from the commit finds nothing
  // left to commit.
  if (m_bModified) {
    m_bModified = false;
    emit commitRequested();
  }
  emit closeRequested();
}

// ---- list --------------------------------------------------------------------------------------

CColorListCtrl::CColorListCtrl(QWidget* parent) : QTableWidget(parent) {
  setHorizontalHeader(new CColorHeaderCtrl(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of the font height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The table's own editors never open; only the click handler opens m_editRemark.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setItemDelegate(new CStripeDelegate(this));

  // As a child of the viewport, the editor uses the same coordinates as visualRect and
  // columnViewportPosition.
  m_editRemark = new CRemarkEdit(viewport());
  m_editRemark->hide();
  // The filter lets the list see the editor's Enter key before the editor does.
  m_editRemark->installEventFilter(this);
  connect(m_editRemark, &CRemarkEdit::commitRequested, this, &CColorListCtrl::CommitEdit);
  connect(m_editRemark, &CRemarkEdit::closeRequested, this, [this] { m_editRemark->hide(); });
  connect(this, &QAbstractItemView::clicked, this, &CColorListCtrl::OnCellClicked);
}

int CColorListCtrl::InsertColumn(int col, const QString& title, int width, Qt::Alignment align) {
  // Out-of-range positions are clamped: col 10 with 3 columns appends at 3, and col −2 inserts at
  // 0.
  col = qBound(0, col, columnCount());
  insertColumn(col);
  setHorizontalHeaderItem(col, new QTableWidgetItem(title));
  setColumnWidth(col, width);
  // Alignments are inserted at the same index, so they shift along with the columns.
  m_columnAlign.insert(col, align);
  return col;
}

void CColorListCtrl::DeleteAllColumns() {
  CloseEditor();
  setColumnCount(0);
  m_columnAlign.clear();
}

int CColorListCtrl::InsertItem(int row, const QString& text) {
  // With no columns there is no cell 0 for the text, so nothing is inserted.
  if (columnCount() == 0) return -1;
  row = qBound(0, row, rowCount());
  CloseEditor();  // the rows under the editor move
  insertRow(row);
  SetItemText(row, 0, text);
  return row;
}

void CColorListCtrl::SetItemText(int row, int col, const QString& text) {
  // Out-of-range cells are ignored silently.
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  QTableWidgetItem* cell = item(row, col);
  if (!cell) {
    cell = new QTableWidgetItem;
    // Alignment is set only when the cell is created, from the column's stored value or AlignLeft.
    // Cells that already exist keep theirs.
    cell->setTextAlignment(m_columnAlign.value(col, Qt::AlignLeft) | Qt::AlignVCenter);
    setItem(row, col, cell);
  }
  cell->setText(text);
}

QString CColorListCtrl::GetItemText(int row, int col) const {
  const QTableWidgetItem* cell = item(row, col);
  // A cell that was never set reads as an empty string.
  return cell ? cell->text() : QString();
}

void CColorListCtrl::DeleteAllItems() {
  // The rows go away with the editor's row; nothing is left to commit into.
  m_editRemark->m_bModified = false;
  CloseEditor();
  setRowCount(0);
}

int CColorListCtrl::GetItemCount() const { return rowCount(); }

bool CColorListCtrl::IsEditing() const { return m_editRemark->isVisible(); }

void CColorListCtrl::OnCellClicked(const QModelIndex& index) {
  // Only clicks in the editable column open the editor; an m_nEditColumn of -1 disables editing.
  if (m_nEditColumn < 0 || !index.isValid() || index.column() != m_nEditColumn) return;
  OpenEditor(index.row());
}

void CColorListCtrl::OpenEditor(int row) {
  // A second editor first takes the focus from the first, which commits what was typed there.
  CloseEditor();
  const int col = m_nEditColumn;
  // For example, a column at viewport x 100 with width 80 puts the editor at x 105, 75 pixels
  // wide, covering the cell's full height.
  const QRect cell = visualRect(model()->index(row, col));
  const int left = columnViewportPosition(col) + kEditorIndent;
  const int right = columnViewportPosition(col) + columnWidth(col);
  m_editRemark->setGeometry(left, cell.top(), qMax(0, right - left), cell.height());
  m_editRemark->setText(GetItemText(row, col).left(kMaxEditLength));
  m_editRemark->selectAll();
  // setText does not emit textEdited, so only typing from here on marks the edit as modified.
  m_editRemark->m_bModified = false;
  // The row is set only after CloseEditor, so a commit from the previous editor goes to its own
  // row.
  m_nEditRow = row;
  m_editRemark->show();
  m_editRemark->setFocus(Qt::MouseFocusReason);
}

void CColorListCtrl::CommitEdit() {
  // If the edited row or column no longer exists, nothing is written and no signal is emitted.
  if (m_nEditRow < 0 || m_nEditRow >= rowCount() || m_nEditColumn < 0 ||
      m_nEditColumn >= columnCount())
    return;
  SetItemText(m_nEditRow, m_nEditColumn, m_editRemark->text().left(kMaxEditLength));
  emit cellEdited(m_nEditRow, m_nEditColumn);
}

void CColorListCtrl::CloseEditor() {
  if (!IsEditing()) return;
  if (m_editRemark->m_bModified) {
    m_editRemark->m_bModified = false;
    CommitEdit();
  }
  // The focus check must come before hide(), which moves the focus. Giving the focus to the list
  // keeps it from landing elsewhere. Hiding also runs the editor's focus-out handler, which finds
  // the flag clear and only hides again.
  const bool hadFocus = m_editRemark->hasFocus();
  m_editRemark->hide();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

bool CColorListCtrl::eventFilter(QObject* watched, QEvent* event) {
  // Enter commits even unchanged text, so cellEdited fires. Returning true means the editor itself
  // never receives this Enter.
  if (watched == m_editRemark && event->type() == QEvent::KeyPress &&
      IsEnterKey(static_cast<QKeyEvent*>(event))) {
    m_editRemark->m_bModified = false;
    CommitEdit();
    CloseEditor();
    return true;
  }
  return QTableWidget::eventFilter(watched, event);
}

void CColorListCtrl::keyPressEvent(QKeyEvent* event) {
  // Enter on the list is swallowed, so it does not propagate to parent widgets.
  if (IsEnterKey(event)) {
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void CColorListCtrl::scrollContentsBy(int dx, int dy) {
  // The editor does not move with its cell, so it is closed, committing pending text, before the
  // contents scroll.
  CloseEditor();
  QTableWidget::scrollContentsBy(dx, dy);
}

}  // namespace tellumar
