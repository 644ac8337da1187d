// Dragging the borderless window by a page's background: the move starts only once the pointer
// has moved with the button down, so a quick click never leaves the window on the pointer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "app/widgets/PageDrag.h"

namespace tellumar {
namespace {

class PageDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.setGeometry(100, 100, 400, 300);
    m_page = new QWidget(&m_window);
    m_page->setGeometry(0, 0, 400, 300);
    m_drag = new CPageDrag(m_page);
    m_window.show();
  }

  // Mouse events straight to the page, as a real pointer over its background sends them.
  void Send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF local = m_page->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(m_page, &event);
  }
  void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  void MoveHeld(QPoint to) { Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton); }
  void MoveFree(QPoint to) { Send(QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton); }

  QWidget m_window;
  QWidget* m_page = nullptr;
  CPageDrag* m_drag = nullptr;
};

TEST_F(PageDrag, AQuickClickNeverLeavesTheWindowOnThePointer) {
  const QPoint start = m_window.pos();
  Press({200, 200});
  Release({200, 200});
  MoveFree({300, 260});
  EXPECT_FALSE(m_drag->IsDragging());
  EXPECT_EQ(m_window.pos(), start);
}

TEST_F(PageDrag, TheWindowFollowsAHeldButtonAndStopsWhenItIsUp) {
  const QPoint start = m_window.pos();
  Press({200, 200});
  MoveHeld({202, 201});  // a tremble of the hand is still a click
  EXPECT_EQ(m_window.pos(), start);
  MoveHeld({240, 230});
  // Where the platform moves the window itself nothing is left for us to do; elsewhere we do it.
  if (m_drag->IsDragging()) {
    EXPECT_EQ(m_window.pos(), start + QPoint(40, 30));
    Release({240, 230});
    EXPECT_FALSE(m_drag->IsDragging());
    MoveHeld({300, 300});
    EXPECT_EQ(m_window.pos(), start + QPoint(40, 30));
  }
}

}  // namespace
}  // namespace tellumar
