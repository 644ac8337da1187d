#pragma once
// The striped result list (report view, one full-row selection, grid lines) with its painted
// header and the in-place editor for the cells of one editable column. The list knows nothing
// of measurements: it edits text in cells and tells its owner when a cell changed.

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QVector>

namespace tellumar {

// Header: light grey items (cyan while pressed), titles in a deep-blue gradient.
class CColorHeaderCtrl : public QHeaderView {
  Q_OBJECT

 public:
  explicit CColorHeaderCtrl(QWidget* parent = nullptr);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  int m_nPressed = -1;
};

// The single-line editor opened over a cell of the editable column. No key cancels an edit:
// Enter commits and closes; losing the focus commits what was typed and closes.
class CRemarkEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CRemarkEdit(QWidget* parent);

  bool m_bModified = false;

 signals:
  void commitRequested();
  void closeRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CColorListCtrl : public QTableWidget {
  Q_OBJECT

 public:
  // Longest cell text the editor takes or gives back.
  static constexpr int kMaxEditLength = 127;

  explicit CColorListCtrl(QWidget* parent = nullptr);

  int InsertColumn(int col, const QString& title, int width,
                   Qt::Alignment align = Qt::AlignLeft);
  void DeleteAllColumns();
  // Inserts a row with `text` in its first cell; returns the new row's index.
  int InsertItem(int row, const QString& text);
  void SetItemText(int row, int col, const QString& text);
  QString GetItemText(int row, int col) const;
  void DeleteAllItems();
  int GetItemCount() const;

  // Whether the in-place editor is open, and on which row.
  bool IsEditing() const;
  int EditRow() const { return m_nEditRow; }
  CRemarkEdit* Editor() const { return m_editRemark; }

  // The editable column; -1 = no editing.
  int m_nEditColumn = -1;

 signals:
  // A cell's text was changed by editing (emitted synchronously).
  void cellEdited(int row, int col);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void OnCellClicked(const QModelIndex& index);
  void OpenEditor(int row);
  void CommitEdit();
  void CloseEditor();

  CRemarkEdit* m_editRemark = nullptr;
  int m_nEditRow = -1;
  QVector<Qt::Alignment> m_columnAlign;
};

}  // namespace tellumar
