// The message box: its answers, its title language and how it fits a long message.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QApplication>
#include <QRegularExpression>

#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/BmpButton.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"
#include "uikit/WarningDlg.h"

using namespace tellumar;

namespace {

// Runs the dialog modally and lets `act` answer it once the dialog is up.
int RunAndAnswer(CWarningDlg& dialog, std::function<void()> act) {
  // A zero-delay timer fires only once exec's event loop runs, so act finds the dialog shown. With
  // the dialog as context, the call is dropped if the dialog is destroyed first.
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
  // Mode 0 offers the single button 4097, mode 4 offers 4098 and 4099. In both modes Enter and
  // keypad Enter give 1, while Escape and reject give 2.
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
    // In the two-button mode only a click on the confirm button may produce kWarnConfirm, so an
    // Enter is never read as a confirmation.
    if (c.mode == 4 && c.expected != 4098) {
      EXPECT_NE(result, kWarnConfirm) << c.what;
    }
  }
}

TEST(WarningDlg, ModeDecidesTheButtons) {
  CWarningDlg one(nullptr, 0);
  ASSERT_NE(one.Button(4097), nullptr);
  // The single button sits between the positions of the two-button layout. The 360x140 size
  // matches warning_bg.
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

// Every line of the message is shown whole: the label holds all of its lines, no line is wider
// than the label, nothing of the text was dropped, and the buttons sit below the label.
void ExpectFitsInFull(const CWarningDlg& dialog, const QString& message, const std::string& what) {
  const QLabel* label = dialog.MessageLabel();
  const QFontMetrics metrics(label->font());
  // Without a word-wrap flag the metrics break only at '\n', so this measures the lines the dialog
  // itself put into the label. The 1 << 20 height keeps the rectangle from clipping them.
  const QRect needed =
      metrics.boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::AlignHCenter, label->text());
  EXPECT_LE(needed.height(), label->height()) << what;
  for (const QString& line : label->text().split('\n'))
    EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << what << ": " << line.toStdString();
  // Whitespace is stripped from both texts, so inserted line breaks do not count, but a dropped or
  // altered character does.
  auto squeezed = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
  EXPECT_EQ(squeezed(label->text()), squeezed(message)) << what;
  EXPECT_TRUE(dialog.rect().contains(label->geometry())) << what;
  for (int id : {kWarnOk, kWarnConfirm, kWarnDecline}) {
    if (const CBmpButton* button = dialog.Button(id)) {
      // bottom() is the label's last pixel row, so each button's top must lie strictly below it.
      EXPECT_LT(label->geometry().bottom(), button->y()) << what << " over button " << id;
      EXPECT_TRUE(dialog.rect().contains(button->geometry())) << what;
    }
  }
  // Shrinking to fit may not go below 13 pixels.
  EXPECT_GE(label->font().pixelSize(), 13) << what;

  // And painted: every line of text leaves white pixels in its own band of the label.
  const QImage image = const_cast<CWarningDlg&>(dialog).grab().toImage();
  const QStringList lines = label->text().split('\n');
  // Each line gets an equal band: a needed height of 60 over 3 lines gives 20 pixels per line.
  const double band = double(needed.height()) / lines.size();
  // The bands start where vertically centred text begins. Label y 40, height 80 and needed 60 give
  // a top of 50.
  const double top = label->y() + (label->height() - needed.height()) / 2.0;
  for (int i = 0; i < lines.size(); ++i) {
    // Blank lines paint nothing and so are not checked.
    if (lines[i].trimmed().isEmpty()) continue;
    bool white = false;
    for (int y = int(top + i * band); y < int(top + (i + 1) * band) && !white; ++y)
      for (int x = label->x(); x <= label->geometry().right() && !white; ++x)
        white = image.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white) << what << ": line " << i << " is not shown";
  }
}

TEST(WarningDlg, EveryMessageOfTheProgramFitsInFullInEveryLanguage) {
  // A long path-like argument with few places to break tests lines that cannot simply be wrapped
  // at spaces.
  const QString copy = QStringLiteral(
      "/home/someone/Documents/QVR/Sorvandix R-Ezazev Udazov/Account.pld.damaged-20261212-201500");
  struct Message {
    int id;
    QStringList args;
  } messages[] = {
      {kStrMeterNotConnected, {}},   {kStrSettingNotSaved, {}}, {kStrSelectValidAccount, {}},
      {kStrDownloadNotComplete, {}}, {kStrNameEmpty, {}},       {kStrNameExists, {}},
      {kStrSingleUserMeter, {}},  {kStrConfirmDeleteAccount, {}}, {kStrAccountsNotSaved, {}},
      {kStrAccountFileDamagedCopy, {copy}}, {kStrAccountFileDamagedNoCopy, {}},
      {kStrTargetNotANumber, {Text(kStrPostMealHigh)}}, {kStrGetAccountInformationFail, {}},
      {kStrCanNotOverwrite, {}}, {kStrStoreInUse, {}}, {kStrNoAccountIdLeft, {}},
      {kStrRecordFilesRemain, {"TD00000004.pld", "2009-2012, 2014, 2016-2019, 2021"}},
  };
  // The language offset is added to a message id to reach its translation, as Text(m.id + offset)
  // shows.
  for (int offset : {kLanguageEnglish, kLanguageTraditionalChinese, kLanguageSimplifiedChinese}) {
    for (const Message& m : messages) {
      QString text = Text(m.id + offset);
      // ASSERT ends the test at the first missing translation, since an empty text would make the
      // fit checks meaningless.
      ASSERT_FALSE(text.isEmpty()) << m.id + offset;
      // QString::arg fills the lowest-numbered remaining marker each time, so the arguments go in
      // order.
      for (const QString& arg : m.args) text = text.arg(arg);
      for (int mode : {kWarnModeOk, kWarnModeConfirm}) {
        CWarningDlg dialog(nullptr, mode);
        dialog.SetMessage(text);
        ExpectFitsInFull(dialog, text, std::to_string(m.id + offset));
      }
    }
  }
}

// Short text keeps the 360x140 box at 16 pixels. Two sentences shrink the font in the same box.
// Ten sentences make the box taller at a fixed width and move the buttons down by the growth.
TEST(WarningDlg, ALongMessageIsSetSmallerThenTheBoxGrows) {
  CWarningDlg shortOne(nullptr, kWarnModeConfirm);
  shortOne.SetMessage(Text(kStrSettingNotSaved));
  EXPECT_EQ(shortOne.size(), QSize(360, 140));
  EXPECT_EQ(shortOne.MessageLabel()->font().pixelSize(), 16);
  EXPECT_EQ(shortOne.Button(kWarnConfirm)->pos(), QPoint(190, 105));

  CWarningDlg longer(nullptr, kWarnModeConfirm);
  const QString text = QString("This message is far too long for one line of the box. ").repeated(2);
  longer.SetMessage(text);
  EXPECT_EQ(longer.size(), QSize(360, 140));
  EXPECT_LT(longer.MessageLabel()->font().pixelSize(), 16);
  ExpectFitsInFull(longer, text, "two sentences");

  CWarningDlg longest(nullptr, kWarnModeConfirm);
  const QString essay = text.repeated(5);
  longest.SetMessage(essay);
  EXPECT_EQ(longest.width(), 360);
  EXPECT_GT(longest.height(), 140);
  // If the box grows to 200 high, the confirm button moves from y 105 to 165.
  EXPECT_EQ(longest.Button(kWarnConfirm)->pos(), QPoint(190, 105 + longest.height() - 140));
  ExpectFitsInFull(longest, essay, "ten sentences");

  // The last line is really painted: white text in the bottom band of the label.
  const QImage image = longest.grab().toImage();
  // The rectangle is the label's bottom 16 pixel rows.
  const QRect last = longest.MessageLabel()->geometry().adjusted(0, longest.MessageLabel()->height() - 16, 0, 0);
  bool white = false;
  for (int y = last.top(); y <= last.bottom() && !white; ++y)
    for (int x = last.left(); x <= last.right() && !white; ++x) white = image.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_TRUE(white);
}

TEST(WarningDlg, AFontSetByTheOwnerStillShowsEveryLine) {
  CWarningDlg dialog(nullptr, kWarnModeOk);
  const QString text = QString("A long hint about the port and the group to join. ").repeated(4);
  dialog.SetMessage(text);
  // The owner's 20-pixel bold font is set after SetMessage, and the fit checks must still hold.
  dialog.MessageLabel()->setFont(VerdanaFont(20, true));
  ExpectFitsInFull(dialog, text, "owner's font");
}

TEST(WarningDlg, EnterOnAFocusedButtonPressesItAndOtherwiseKeepsItsMeaning) {
  CWarningDlg opened(nullptr, kWarnModeConfirm);
  opened.SetMessage(Text(kStrConfirmDeleteAccount));
  // Nothing is pressed by an Enter that was meant for the question itself.
  EXPECT_EQ(RunAndAnswer(opened, [&] {
              // Waiting for activation makes focusWidget name the widget inside the dialog that
              // holds focus, so the keys reach the dialog.
              ASSERT_TRUE(QTest::qWaitForWindowActive(&opened));
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }),
            kWarnEnter);

  CWarningDlg tabbed(nullptr, kWarnModeConfirm);
  tabbed.SetMessage(Text(kStrConfirmDeleteAccount));
  const int result = RunAndAnswer(tabbed, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabbed));
    // The tab order runs from confirm to decline, and Enter then presses the focused button,
    // giving its id.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tabbed.Button(kWarnConfirm));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tabbed.Button(kWarnDecline));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(result, kWarnDecline);
}

TEST(WarningDlg, TitleFollowsTheLanguageOffset) {
  auto titleImage = [](int32_t offset) {
    CWarningDlg::SetLanguageOffsetProvider([offset] { return offset; });
    CWarningDlg dialog(nullptr, 0);
    // copy(10, 5, 75, 25) takes a 75x25 region at (10, 5), where the title is drawn.
    return dialog.grab().toImage().copy(10, 5, 75, 25);
  };
  const QImage english = titleImage(0);
  const QImage traditional = titleImage(1000);
  // With no provider the title must render as it does for offset 0.
  CWarningDlg::SetLanguageOffsetProvider(nullptr);
  const QImage byDefault = titleImage(0);
  // titleImage installed a provider, so it is cleared again before later tests.
  CWarningDlg::SetLanguageOffsetProvider(nullptr);
  EXPECT_NE(english, traditional);
  EXPECT_EQ(english, byDefault);
}

}  // namespace
