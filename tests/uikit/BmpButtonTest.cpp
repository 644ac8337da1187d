// Skinned buttons and check boxes: which clicks reach the owner, and how each state looks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Palette.h"
#include "uikit/Skin.h"

using namespace tellumar;

namespace {

// Commands are posted, never sent: they arrive once the event loop runs.
int Delivered(QSignalSpy& spy) {
  // Draining the event queue delivers the posted commands to the spy. Before this call, the count
  // shows only what was emitted synchronously.
  QCoreApplication::processEvents();
  return spy.count();
}

// What a real double click delivers: press, release, double-click press, release.
void DoubleClick(QWidget* widget, QPoint pos) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// Each test gets a fresh owner window. The buttons are created with it as their parent.
struct ButtonFixture : ::testing::Test {
  QWidget owner;
  void SetUp() override {
    owner.resize(400, 300);
    // The window keeps the focus itself, or it would hand it to its first button on activation.
    owner.setFocusPolicy(Qt::StrongFocus);
    // Focus is set before show(), so the owner already holds it when the window becomes active.
    owner.setFocus();
    owner.show();
  }
  // Every button is made with id 4100 at (20, 30). The skin name is the base for pictures named
  // base_0, base_1 and so on.
  CBmpButton* MakeButton(bool toggle, const QString& skin) {
    auto* button = new CBmpButton(&owner, 4100, QPoint(20, 30), toggle);
    button->LoadBitmaps(skin);
    return button;
  }
};

// LoadBitmaps takes its size from the "_0" picture but keeps the position given at construction.
// m_rcClient is that same size anchored at the origin.
TEST_F(ButtonFixture, LoadBitmapsSizesToTheNormalPictureWithoutMoving) {
  CBmpButton* button = MakeButton(false, "caption");
  EXPECT_EQ(button->pos(), QPoint(20, 30));
  EXPECT_EQ(button->size(), SkinImage("caption_0").size());
  EXPECT_EQ(button->m_rcClient, QRect(QPoint(0, 0), SkinImage("caption_0").size()));
}

// While pressed, m_nState is 2; after release it returns to 1. A spy count of 0 right after the
// release proves the command was queued. The single command carries the button's id, 4100.
TEST_F(ButtonFixture, PushReleasedInsidePostsExactlyOnceAndNotSynchronously) {
  CBmpButton* button = MakeButton(false, "caption");
  QSignalSpy spy(button, &CBmpButton::command);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button->m_nState, 2);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(spy.count(), 0) << "the command must be posted, not sent";
  EXPECT_EQ(Delivered(spy), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 4100);
  EXPECT_EQ(button->m_nState, 1);
}

// The move ends 30 px past the right edge. A release out there cancels the press, and the state
// still returns to 1.
TEST_F(ButtonFixture, PushDraggedOffAndReleasedOutsidePostsNothing) {
  CBmpButton* button = MakeButton(false, "caption");
  QSignalSpy spy(button, &CBmpButton::command);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(button, QPoint(button->width() + 30, 10));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 30, 10));
  EXPECT_EQ(Delivered(spy), 0);
  EXPECT_EQ(button->m_nState, 1);
}

// Both clicks of a double click reach the owner, giving 2.
TEST_F(ButtonFixture, DoubleClickPostsTwoCommands) {
  CBmpButton* button = MakeButton(false, "caption");
  QSignalSpy spy(button, &CBmpButton::command);
  DoubleClick(button, QPoint(10, 10));
  EXPECT_EQ(Delivered(spy), 2);
}

// Trace: the first click posts one command on the push button. The double-click event then arrives
// at the tab without a press of its own, so the tab neither posts nor becomes checked.
TEST_F(ButtonFixture, TheSecondClickOfADoubleClickCountsOnlyOnTheButtonOfTheFirst) {
  CBmpButton* first = MakeButton(false, "caption");
  CBmpButton* arrived = MakeButton(true, "tab_report");
  QSignalSpy firstSpy(first, &CBmpButton::command);
  QSignalSpy arrivedSpy(arrived, &CBmpButton::command);
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
  // The window system sends the second press of a quick pair as a double click to whatever is
  // under the pointer by then.
  QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), arrived->mapToGlobal(QPointF(5, 5)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(arrived, &second);
  QTest::mouseRelease(arrived, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(firstSpy), 1);
  EXPECT_EQ(Delivered(arrivedSpy), 0);
  EXPECT_FALSE(arrived->m_bChecked);
}

// A toggle acts on press, not on release. The count goes 1, stays 1 on the release, stays 1 when
// the checked tab is pressed again, and reaches 2 only after the owner clears the check. Its size
// follows the _1 picture while checked and the _0 picture while unchecked.
TEST_F(ButtonFixture, ToggleChecksAndPostsOnPressOnlyOnce) {
  CBmpButton* tab = MakeButton(true, "tab_report");
  QSignalSpy spy(tab, &CBmpButton::command);
  QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(tab->m_bChecked);
  EXPECT_EQ(Delivered(spy), 1);
  EXPECT_EQ(tab->size(), SkinImage("tab_report_1").size()) << "checked takes the selected size";
  QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(spy), 1) << "the release of a toggle posts nothing";

  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(spy), 1) << "pressing a checked tab again posts nothing";

  tab->SetCheck(false);
  EXPECT_EQ(tab->size(), SkinImage("tab_report_0").size());
  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(spy), 2) << "unchecked by its owner, the tab posts again";
}

// The slot runs inside Delivered: it shows an application-modal widget, pumps events, then
// unchecks the tab. m_nState of 1 afterwards shows the tab is not stuck in the pressed state.
TEST_F(ButtonFixture, AModalDialogOpenedByTheCommandDoesNotLeaveTheButtonDown) {
  // The owner answers the tab's command with a modal warning and unchecks the tab; the release
  // of that press goes to the dialog, never to the tab.
  CBmpButton* tab = MakeButton(true, "tab_diagram");
  QSignalSpy spy(tab, &CBmpButton::command);
  QObject::connect(tab, &CBmpButton::command, tab, [tab] {
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QCoreApplication::processEvents();
    tab->SetCheck(false);
  });
  QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(spy), 1);
  EXPECT_EQ(tab->m_nState, 1);
  QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(spy), 2) << "the next press on the tab counts again";
  // Completes the second press, so no button is left held when the test ends.
  QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(5, 5));
}

// In push mode SetCheck has no effect, so m_bChecked stays false.
TEST_F(ButtonFixture, SetCheckIsIgnoredInPushMode) {
  CBmpButton* button = MakeButton(false, "caption");
  button->SetCheck(true);
  EXPECT_FALSE(button->m_bChecked);
}

// The release at (-5, -5) is outside the button, so the first press posts nothing. The disabled
// look must render exactly like the pressed grab yet still post on a click.
TEST_F(ButtonFixture, DisabledLookShowsThePressedPictureAndStillReportsClicks) {
  CBmpButton* button = MakeButton(false, "func_report");
  const QImage normal = button->grab().toImage();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
  const QImage pressed = button->grab().toImage();
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
  button->SetEnabledLook(false);
  const QImage disabled = button->grab().toImage();
  EXPECT_NE(disabled, normal);
  EXPECT_EQ(disabled, pressed);

  QSignalSpy spy(button, &CBmpButton::command);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(Delivered(spy), 1);
}

// Counting exact pixel colours inside a band that skips the button's edges isolates the caption
// from the picture's border. A run of eight W's gives enough caption pixels to exceed the
// threshold of 10.
TEST_F(ButtonFixture, CaptionTurnsGreyWhenDisabledOrHovered) {
  CBmpButton* button = MakeButton(false, "caption");
  button->SetCaption("WWWWWWWW");
  // Count caption pixels that are white or grey over the button's middle band.
  auto count = [&](QRgb colour) {
    const QImage image = button->grab().toImage();
    int n = 0;
    for (int y = 8; y < button->height() - 6; ++y)
      for (int x = 10; x < button->width() - 10; ++x) n += image.pixel(x, y) == colour;
    return n;
  };
  EXPECT_GT(count(qRgb(255, 255, 255)), 10);
  // m_bHover is set directly, so only the painting is tested, not the mouse tracking.
  button->m_bHover = true;
  EXPECT_GT(count(qRgb(0x7F, 0x7F, 0x7F)), 10);
  EXPECT_EQ(count(qRgb(255, 255, 255)), 0);
  button->m_bHover = false;
  button->SetEnabledLook(false);
  EXPECT_GT(count(qRgb(0x7F, 0x7F, 0x7F)), 10);
}

// An unknown skin leaves a 0x0 button. Even after being resized to 20x20, it paints and ignores
// clicks.
TEST_F(ButtonFixture, UnknownSkinGivesAnEmptyButtonThatStillWorks) {
  CBmpButton* button = MakeButton(false, "no_such_skin");
  EXPECT_EQ(button->size(), QSize(0, 0));
  button->resize(20, 20);
  QSignalSpy spy(button, &CBmpButton::command);
  button->grab();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Delivered(spy), 0) << "nothing to click inside an empty picture";
}

TEST_F(ButtonFixture, HoverShowsTheHoverPictureAndLeavingRestoresIt) {
  CBmpButton* button = MakeButton(false, "close");
  const QImage normal = button->grab().toImage();
  QTest::mouseMove(button, QPoint(5, 5));
  // A move with no button held is sent straight to the button, so the hover path runs wherever the
  // real pointer is.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &move);
  EXPECT_TRUE(button->m_bHover);
  EXPECT_NE(button->grab().toImage(), normal);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(button, &leave);
  EXPECT_FALSE(button->m_bHover);
  EXPECT_EQ(button->grab().toImage(), normal);
}

// In push mode Space, Return and Enter post, and a letter does not. In toggle mode the first key
// checks and posts, and a second key on the checked tab leaves the count at 1.
TEST_F(ButtonFixture, TheKeyboardPressesAFocusedButton) {
  struct Case {
    bool toggle;
    Qt::Key key;
    int posted;
  } cases[] = {
      {false, Qt::Key_Space, 1}, {false, Qt::Key_Return, 1}, {false, Qt::Key_Enter, 1},
      {false, Qt::Key_A, 0},     {true, Qt::Key_Space, 1},   {true, Qt::Key_Return, 1},
  };
  for (const Case& c : cases) {
    CBmpButton* button = MakeButton(c.toggle, "caption");
    QSignalSpy spy(button, &CBmpButton::command);
    QTest::keyClick(button, c.key);
    EXPECT_EQ(Delivered(spy), c.posted) << c.toggle << " " << c.key;
    if (c.toggle) {
      EXPECT_TRUE(button->m_bChecked);
      QTest::keyClick(button, c.key);
      EXPECT_EQ(Delivered(spy), 1) << "a checked tab stays checked";
    }
    // Each case's button is removed, so the next case's button is the only one at that position.
    delete button;
  }

  // Space works as the mouse does: down while held, reported when let go.
  CBmpButton* button = MakeButton(false, "caption");
  QSignalSpy spy(button, &CBmpButton::command);
  QTest::keyPress(button, Qt::Key_Space);
  // Space held down gives the same pressed state, 2, as a mouse press, with nothing posted yet.
  EXPECT_EQ(button->m_nState, 2);
  EXPECT_EQ(Delivered(spy), 0);
  QTest::keyRelease(button, Qt::Key_Space);
  EXPECT_EQ(button->m_nState, 1);
  EXPECT_EQ(Delivered(spy), 1);
}

// The window must be active before the Tab key can move focus. The owner holds focus, so Tab
// passes it on to the button.
TEST_F(ButtonFixture, TabReachesTheButtonAndItShowsAFocusRing) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  CBmpButton* button = MakeButton(false, "save");
  // A click leaves the focus where the user was typing.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button->hasFocus());
  const QImage plain = button->grab().toImage();
  QTest::keyClick(&owner, Qt::Key_Tab);
  ASSERT_TRUE(button->hasFocus());
  const QImage focused = button->grab().toImage();
  // The ring runs just inside the edge, light and dark; the middle stays the picture.
  EXPECT_EQ(focused.pixel(button->width() / 2, 1), kFocusRingLight.rgb());
  EXPECT_NE(plain.pixel(button->width() / 2, 1), focused.pixel(button->width() / 2, 1));
  EXPECT_EQ(focused.pixel(button->width() / 2, button->height() / 2), plain.pixel(button->width() / 2, button->height() / 2));
  owner.setFocus();
  // Moving focus back to the owner removes the ring completely.
  EXPECT_EQ(button->grab().toImage(), plain);
}

TEST_F(ButtonFixture, HandCursor) {
  EXPECT_EQ(MakeButton(false, "caption")->cursor().shape(), Qt::PointingHandCursor);
}

// The box has id 4100 and the caption "Male", in a 120x30 rectangle at (10, 10).
struct CheckBoxFixture : ::testing::Test {
  QWidget owner;
  CBmpCheckBox* box = nullptr;
  void SetUp() override {
    owner.resize(300, 100);
    box = new CBmpCheckBox(&owner, 4100, "Male", QRect(10, 10, 120, 30));
    owner.show();
  }
};

// Unlike a toggle button, the box flips on every click and posts both when it checks and when it
// unchecks. Each command is queued, not emitted directly.
TEST_F(CheckBoxFixture, ClickTogglesAndPostsEvenWhenItUnchecks) {
  QSignalSpy spy(box, &CBmpCheckBox::command);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(box->m_bChecked);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(Delivered(spy), 1);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(box->m_bChecked);
  EXPECT_EQ(Delivered(spy), 2);
}

// Two toggles from unchecked leave the box unchecked, with two commands.
TEST_F(CheckBoxFixture, DoubleClickCountsAsTwoClicks) {
  QSignalSpy spy(box, &CBmpCheckBox::command);
  DoubleClick(box, QPoint(10, 10));
  EXPECT_EQ(Delivered(spy), 2);
  EXPECT_FALSE(box->m_bChecked);
}

// Trace: three keys each set the box checked after it is cleared, and Z on an already checked box
// keeps it checked. That gives four commands in total.
TEST_F(CheckBoxFixture, AnyKeyChecksAndPosts) {
  QSignalSpy spy(box, &CBmpCheckBox::command);
  for (Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape}) {
    box->m_bChecked = false;
    QTest::keyClick(box, key);
    EXPECT_TRUE(box->m_bChecked) << key;
  }
  QTest::keyClick(box, Qt::Key_Z);
  EXPECT_TRUE(box->m_bChecked) << "a key checks, it never toggles";
  EXPECT_EQ(Delivered(spy), 4);
}

// A modifier key pressed alone neither changes the box nor posts.
TEST_F(CheckBoxFixture, AModifierAloneIsNoChoice) {
  QSignalSpy spy(box, &CBmpCheckBox::command);
  for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt}) QTest::keyClick(box, key);
  EXPECT_FALSE(box->m_bChecked);
  EXPECT_EQ(Delivered(spy), 0);
}

// The check picture occupies the left 27x27. The caption area, 93 px wide starting at x = 27,
// fills the 120 px width and must not change with the check state.
TEST_F(CheckBoxFixture, LooksFollowStateFocusAndCaption) {
  const QImage off = box->grab().toImage();
  EXPECT_EQ(off.pixel(60, 2), qRgb(240, 249, 253));
  box->m_bChecked = true;
  const QImage on = box->grab().toImage();
  EXPECT_NE(on.copy(0, 0, 27, 27), off.copy(0, 0, 27, 27));
  EXPECT_EQ(on.copy(27, 0, 93, 30), off.copy(27, 0, 93, 30)) << "only the picture changes";

  QFocusEvent focusIn(QEvent::FocusIn);
  QCoreApplication::sendEvent(box, &focusIn);
  EXPECT_TRUE(box->m_bFocus);
  const QImage focused = box->grab().toImage();
  // The focus frame surrounds the caption area. Its top row at x = 27 and its bottom row at y = 29
  // both use kCheckBoxFocus.
  EXPECT_EQ(focused.pixel(27, 0), kCheckBoxFocus.rgb());
  EXPECT_EQ(focused.pixel(60, 29), kCheckBoxFocus.rgb());
  // A mark a person can see on the settings page's ground.
  EXPECT_GT(std::abs(kCheckBoxFocus.lightness() - kLightPage2.lightness()), 100);
  QFocusEvent focusOut(QEvent::FocusOut);
  QCoreApplication::sendEvent(box, &focusOut);
  EXPECT_FALSE(box->m_bFocus);

  box->SetCaption("Female");
  EXPECT_EQ(box->Caption(), "Female");
  const QImage relabelled = box->grab().toImage();
  bool labelGrey = false;
  for (int y = 5; y < 28 && !labelGrey; ++y)
    for (int x = 30; x < 118 && !labelGrey; ++x) labelGrey = relabelled.pixel(x, y) == qRgb(110, 110, 110);
  EXPECT_TRUE(labelGrey) << "the caption is drawn grey on the light page colour";
}

}  // namespace
