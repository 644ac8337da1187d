// The message box: its answers, its title language and how it fits a long message.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "uikit/BmpButton.h"
#include "uikit/WarningDlg.h"

using namespace tellumar;

namespace {

// Runs the dialog modally and lets `act` answer it once the dialog is up.
int RunAndAnswer(CWarningDlg& dialog, std::function<void()> act) {
  QTimer::singleShot(0, &dialog, std::move(act));
  return dialog.exec();
}

TEST(WarningDlg, KeysAndButtonsGiveTheirResults) {
  struct Case {
    int mode;
    const char* what;
    std::function<void(CWarningDlg&)> answer;
    int expected;
  };
  auto click = [](int id) {
    return [id](CWarningDlg& d) { QTest::mouseClick(d.Button(id), Qt::LeftButton, {}, QPoint(10, 10)); };
  };
  auto key = [](Qt::Key k) { return [k](CWarningDlg& d) { QTest::keyClick(&d, k); }; };
  const Case cases[] = {
      {0, "ok button", click(4097), 4097},
      {4, "confirm button", click(4098), 4098},
      {4, "decline button", click(4099), 4099},
      {0, "Enter", key(Qt::Key_Return), 1},
      {4, "keypad Enter", key(Qt::Key_Enter), 1},
      {4, "Escape", key(Qt::Key_Escape), 2},
      {4, "closed otherwise", [](CWarningDlg& d) { d.reject(); }, 2},
  };
  for (const Case& c : cases) {
    CWarningDlg dialog(nullptr, c.mode);
    dialog.SetMessage("Setting is not saved. Exit anyway?");
    const int result = RunAndAnswer(dialog, [&] { c.answer(dialog); });
    EXPECT_EQ(result, c.expected) << c.what;
    if (c.mode == 4 && c.expected != 4098) {
      EXPECT_NE(result, CWarningDlg::kConfirm) << c.what;
    }
  }
}

TEST(WarningDlg, ModeDecidesTheButtons) {
  CWarningDlg one(nullptr, 0);
  ASSERT_NE(one.Button(4097), nullptr);
  EXPECT_EQ(one.Button(4097)->pos(), QPoint(156, 105));
  EXPECT_EQ(one.Button(4098), nullptr);
  EXPECT_EQ(one.Button(4099), nullptr);

  CWarningDlg two(nullptr, 4);
  EXPECT_EQ(two.Button(4097), nullptr);
  ASSERT_NE(two.Button(4098), nullptr);
  ASSERT_NE(two.Button(4099), nullptr);
  EXPECT_EQ(two.Button(4098)->pos(), QPoint(190, 105));
  EXPECT_EQ(two.Button(4099)->pos(), QPoint(270, 105));
  EXPECT_EQ(two.size(), QSize(360, 140));
  EXPECT_TRUE(two.windowFlags() & Qt::FramelessWindowHint);
}

TEST(WarningDlg, LongMessageWrapsInsideTheLabelAndIsCutAtItsBottom) {
  CWarningDlg dialog(nullptr, 0);
  const QString text = QString("This message is far too long for one line of the box. ").repeated(5);
  dialog.SetMessage(text);
  QLabel* label = dialog.MessageLabel();
  EXPECT_EQ(label->geometry(), QRect(QPoint(20, 60), QPoint(339, 119)));
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->text(), text);
  EXPECT_GT(label->heightForWidth(label->width()), label->height()) << "the text needs more room";

  // Nothing of the message is painted below the label's bottom edge or beside it.
  const QImage image = dialog.grab().toImage();
  const QRgb body = image.pixel(8, 128);
  for (int x = 2; x < 358; x += 1)
    if (x < 150 || x > 210) {
      EXPECT_EQ(image.pixel(x, 126), body) << x;
    }
  for (int y = 62; y < 118; ++y) EXPECT_EQ(image.pixel(12, y), body) << y;
  // And the first line is there: white text in the label.
  bool white = false;
  for (int y = 60; y < 80 && !white; ++y)
    for (int x = 20; x < 340 && !white; ++x) white = image.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_TRUE(white);
}

TEST(WarningDlg, TitleFollowsTheLanguageOffset) {
  auto titleImage = [](int32_t offset) {
    CWarningDlg::SetLanguageOffsetProvider([offset] { return offset; });
    CWarningDlg dialog(nullptr, 0);
    return dialog.grab().toImage().copy(10, 5, 75, 25);
  };
  const QImage english = titleImage(0);
  const QImage traditional = titleImage(1000);
  CWarningDlg::SetLanguageOffsetProvider(nullptr);
  const QImage byDefault = titleImage(0);
  CWarningDlg::SetLanguageOffsetProvider(nullptr);
  EXPECT_NE(english, traditional);
  EXPECT_EQ(english, byDefault);
}

}  // namespace
