// The striped list, its header and the in-place editor of the editable column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "uikit/ColorListCtrl.h"

using namespace tellumar;

namespace {

// Column index of the remark column, the one the tests make editable through m_nEditColumn.
constexpr int kRemark = 5;

// Six columns and 40 rows, each remark starting as "old <row>". The extra line edit is a place to
// move focus to. The wait for activation lets the in-place editor actually take keyboard focus.
struct ListFixture : ::testing::Test {
  QWidget window;
  CColorListCtrl* list = nullptr;
  QLineEdit* elsewhere = nullptr;

  void SetUp() override {
    window.resize(700, 300);
    list = new CColorListCtrl(&window);
    list->setGeometry(0, 0, 640, 240);
    elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(0, 250, 200, 24);
    const char* titles[] = {"Date", "Time", "Value", "Unit", "Slot", "Remark"};
    // 5 x 80 + 200 = 600 px of columns fit within the 640 px list, so every cell is visible.
    for (int c = 0; c < 6; ++c) list->InsertColumn(c, titles[c], c == kRemark ? 200 : 80, Qt::AlignLeft);
    // Forty rows overflow the 240 px list, which gives the vertical scroll bar room for the
    // scrolling test.
    for (int r = 0; r < 40; ++r) {
      list->InsertItem(r, QStringLiteral("2014/12/%1").arg(r + 1));
      list->SetItemText(r, kRemark, QStringLiteral("old %1").arg(r));
    }
    list->m_nEditColumn = kRemark;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // visualRect is in viewport coordinates, which is why ClickCell sends its clicks to the
  // viewport.
  QPoint CellCentre(int row, int col) {
    return list->visualRect(list->model()->index(row, col)).center();
  }
  void ClickCell(int row, int col) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(row, col));
  }
};

// The editor opens with the whole text selected, so typing replaces it. It sits 5 px in from the
// column's left edge at the cell's top. Return writes the text back and emits cellEdited(row,
// column) once.
TEST_F(ListFixture, EnterCommitsTheTypedTextAndClosesTheEditor) {
  QSignalSpy edited(list, &CColorListCtrl::cellEdited);
  ClickCell(2, kRemark);
  ASSERT_TRUE(list->IsEditing());
  EXPECT_EQ(list->EditRow(), 2);
  EXPECT_EQ(list->Editor()->text(), "old 2");
  EXPECT_EQ(list->Editor()->selectedText(), "old 2") << "the text starts selected";
  EXPECT_TRUE(list->Editor()->hasFocus());
  const QRect cell = list->visualRect(list->model()->index(2, kRemark));
  EXPECT_EQ(list->Editor()->geometry().left(), list->columnViewportPosition(kRemark) + 5);
  EXPECT_EQ(list->Editor()->geometry().top(), cell.top());

  QTest::keyClicks(list->Editor(), "fasting");
  QTest::keyClick(list->Editor(), Qt::Key_Return);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetItemText(2, kRemark), "fasting");
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toInt(), 2);
  EXPECT_EQ(edited.at(0).at(1).toInt(), kRemark);
}

// Closing an editor whose text was never changed writes nothing and emits no cellEdited.
TEST_F(ListFixture, ClickingAwayWithoutTypingLeavesTheCell) {
  QSignalSpy edited(list, &CColorListCtrl::cellEdited);
  ClickCell(1, kRemark);
  ASSERT_TRUE(list->IsEditing());
  ClickCell(3, 0);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetItemText(1, kRemark), "old 1");
  EXPECT_EQ(edited.count(), 0);
}

TEST_F(ListFixture, ClicksInOtherColumnsOpenNothing) {
  ClickCell(1, 0);
  ClickCell(1, 4);
  EXPECT_FALSE(list->IsEditing());
}

// A click on another remark cell first commits the typed text on row 0, then opens a new editor on
// row 4 loaded with that row's text.
TEST_F(ListFixture, TypingThenClickingAnotherRemarkCommitsTheFirstAndOpensTheSecond) {
  QSignalSpy edited(list, &CColorListCtrl::cellEdited);
  ClickCell(0, kRemark);
  QTest::keyClicks(list->Editor(), "first");
  ClickCell(4, kRemark);
  EXPECT_EQ(list->GetItemText(0, kRemark), "first");
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toInt(), 0);
  ASSERT_TRUE(list->IsEditing());
  EXPECT_EQ(list->EditRow(), 4);
  EXPECT_EQ(list->Editor()->text(), "old 4");
}

TEST_F(ListFixture, FocusLeavingTheListCommitsWhatWasTyped) {
  ClickCell(1, kRemark);
  QTest::keyClicks(list->Editor(), "x");
  QTest::keyClick(list->Editor(), Qt::Key_Escape);  // no key cancels an edit
  EXPECT_TRUE(list->IsEditing());
  elsewhere->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetItemText(1, kRemark), "x");
}

// Trace: End then Backspace turns "old 1" into "old ". Home then Delete removes the "o", leaving
// "ld ". Deletions alone are enough to count as an edit and commit on close.
TEST_F(ListFixture, DeletingTextCountsAsAnEdit) {
  ClickCell(1, kRemark);
  QTest::keyClick(list->Editor(), Qt::Key_End);
  QTest::keyClick(list->Editor(), Qt::Key_Backspace);
  QTest::keyClick(list->Editor(), Qt::Key_Home);
  QTest::keyClick(list->Editor(), Qt::Key_Delete);
  ClickCell(5, 0);
  EXPECT_EQ(list->GetItemText(1, kRemark), "ld ");
}

// The editor holds at most 127 characters: 200 are cut to 127, and typing at the end adds nothing.
// The commit stores those first 127, not the original 200.
TEST_F(ListFixture, RemarksAreCutTo127Characters) {
  const QString longText = QString(200, QChar('r'));
  list->SetItemText(3, kRemark, longText);
  ClickCell(3, kRemark);
  EXPECT_EQ(list->Editor()->text().size(), 127);
  QTest::keyClick(list->Editor(), Qt::Key_End);
  QTest::keyClicks(list->Editor(), "more");
  QTest::keyClick(list->Editor(), Qt::Key_Return);
  EXPECT_EQ(list->GetItemText(3, kRemark), longText.left(127));
}

// A scroll of five rows closes the editor and still commits what was typed.
TEST_F(ListFixture, ScrollingClosesTheEditorAndKeepsTheText) {
  ClickCell(0, kRemark);
  QTest::keyClicks(list->Editor(), "kept");
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 5);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetItemText(0, kRemark), "kept");
}

// -1 marks no column as editable, so no cell opens an editor.
TEST_F(ListFixture, NoEditableColumnMeansNoEditor) {
  list->m_nEditColumn = -1;
  for (int col = 0; col < 6; ++col) ClickCell(1, col);
  EXPECT_FALSE(list->IsEditing());
}

// Return and Enter on the list itself neither emit activated nor open an editor.
TEST_F(ListFixture, EnterOnTheListItselfIsSwallowed) {
  QSignalSpy activated(list, &QAbstractItemView::activated);
  ClickCell(2, 0);
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClick(list, Qt::Key_Enter);
  EXPECT_EQ(activated.count(), 0);
  EXPECT_FALSE(list->IsEditing());
}

// Removing the rows under an open editor discards the typed text without emitting cellEdited.
TEST_F(ListFixture, DeletingAllRowsWhileEditingDropsTheEdit) {
  QSignalSpy edited(list, &CColorListCtrl::cellEdited);
  ClickCell(2, kRemark);
  QTest::keyClicks(list->Editor(), "gone");
  list->DeleteAllItems();
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(edited.count(), 0);
}

// Clearing the selection and current index keeps the highlight off the sampled cells. Each
// background is read 3 px inside the cell's right edge, clear of the left-aligned text. Even rows
// are light, odd rows deep blue, with black and white text respectively.
TEST_F(ListFixture, RowsAreStripedLightAndDeepBlue) {
  list->clearSelection();
  list->setCurrentIndex(QModelIndex());
  list->SetItemText(0, 2, "WWWWWW");
  list->SetItemText(1, 2, "WWWWWW");
  const QImage image = list->viewport()->grab().toImage();
  auto background = [&](int row) {
    const QRect cell = list->visualRect(list->model()->index(row, 2));
    return QColor(image.pixel(cell.right() - 3, cell.center().y()));
  };
  auto hasText = [&](int row, QRgb ink) {
    const QRect cell = list->visualRect(list->model()->index(row, 2));
    for (int y = cell.top(); y < cell.bottom(); ++y)
      for (int x = cell.left(); x < cell.right(); ++x)
        if (image.pixel(x, y) == ink) return true;
    return false;
  };
  for (int row : {0, 2, 4}) EXPECT_EQ(background(row), QColor(240, 249, 253)) << row;
  for (int row : {1, 3, 5}) EXPECT_EQ(background(row), QColor(0, 45, 102)) << row;
  EXPECT_TRUE(hasText(0, qRgb(0, 0, 0)));
  EXPECT_TRUE(hasText(1, qRgb(255, 255, 255)));
}

// The header must be CColorHeaderCtrl. Its section fill is light grey, turns cyan while pressed
// and returns on release. The last pixel column of a section is left unfilled, so neighbouring
// sections stay visibly apart.
TEST_F(ListFixture, HeaderIsGreyAndCyanWhilePressed) {
  QHeaderView* header = list->horizontalHeader();
  ASSERT_NE(dynamic_cast<CColorHeaderCtrl*>(header), nullptr);
  const QPoint inSection(header->sectionViewportPosition(1) + 3, 2);
  EXPECT_EQ(QColor(header->viewport()->grab().toImage().pixel(inSection)), QColor(0xD3, 0xD3, 0xD3));
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, inSection);
  EXPECT_EQ(QColor(header->viewport()->grab().toImage().pixel(inSection)), QColor(0, 0xFF, 0xFF));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, inSection);
  EXPECT_EQ(QColor(header->viewport()->grab().toImage().pixel(inSection)), QColor(0xD3, 0xD3, 0xD3));
  // The last pixel column of each item is left to the header: items stay apart.
  const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
  EXPECT_NE(QColor(header->viewport()->grab().toImage().pixel(edge, 2)), QColor(0xD3, 0xD3, 0xD3));
}

// Without columns, InsertItem refuses with -1. A column index past the end appends. InsertItem at
// 0 pushes earlier rows down, and 99 lands at the end as row 2. SetItemText on a missing row is
// ignored, and GetItemText then gives an empty string. Item text takes its column's alignment.
TEST(ColorList, ItemsAndColumns) {
  CColorListCtrl list;
  EXPECT_EQ(list.InsertItem(0, "no columns yet"), -1);
  EXPECT_EQ(list.InsertColumn(0, "A", 50, Qt::AlignLeft), 0);
  EXPECT_EQ(list.InsertColumn(5, "B", 60, Qt::AlignRight), 1) << "appended at the end";
  EXPECT_EQ(list.InsertItem(0, "x"), 0);
  EXPECT_EQ(list.InsertItem(0, "y"), 0);
  EXPECT_EQ(list.InsertItem(99, "z"), 2);
  list.SetItemText(1, 1, "right");
  list.SetItemText(7, 0, "ignored");
  EXPECT_EQ(list.GetItemText(0, 0), "y");
  EXPECT_EQ(list.GetItemText(1, 0), "x");
  EXPECT_EQ(list.GetItemText(2, 0), "z");
  EXPECT_EQ(list.GetItemText(1, 1), "right");
  EXPECT_EQ(list.GetItemText(7, 0), "");
  EXPECT_TRUE(list.item(1, 1)->textAlignment() & Qt::AlignRight);
  EXPECT_EQ(list.GetItemCount(), 3);
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
  list.DeleteAllColumns();
  EXPECT_EQ(list.columnCount(), 0);
}

}  // namespace
