// Every picture the pages ask for exists at the size their layouts were made for.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <algorithm>
#include <cmath>

#include "uikit/Draw.h"
#include "uikit/Palette.h"
#include "text/StringTable.h"
#include "uikit/Skin.h"

using namespace tellumar;

namespace {

// Each row pairs a picture name with the pixel size the layouts expect. The name streamed after
// the expectation shows which picture is wrong, and EXPECT lets the loop check every row even
// after one fails.
TEST(Skin, EveryPictureLoadsAtItsSize) {
  const struct {
    const char* name;
    QSize size;
  } pictures[] = {
      {"main_bg", {1024, 746}},  {"function_bg", {1024, 746}}, {"login_bg", {433, 191}},
      {"warning_bg", {360, 140}}, {"sheet_bg", {952, 520}},     {"check_off", {27, 27}},
      {"check_on", {27, 27}},     {"meter_glucose", {200, 250}}, {"meter_dovr", {200, 250}},
      {"meter_orlanth", {200, 250}},
  };
  for (const auto& p : pictures) EXPECT_EQ(SkinImage(p.name).size(), p.size) << p.name;

  // Push buttons: four states of one size; the close button fits the login dialog's corner.
  for (const char* base : {"close", "minimize", "func_report", "func_diagram", "func_download",
                           "func_settings", "return", "caption", "warn_ok", "warn_yes", "warn_no",
                           "start", "save", "delete", "print", "export"}) {
    // The "_0" picture sets the reference size, and states 1 to 3 must match it: "close_3" must be
    // exactly as large as "close_0".
    const QSize size = SkinImage(QString(base) + "_0").size();
    // Without this check a button whose four pictures are all missing would pass, because four
    // null sizes compare equal.
    EXPECT_FALSE(size.isEmpty()) << base;
    for (int state = 1; state <= 3; ++state)
      EXPECT_EQ(SkinImage(QStringLiteral("%1_%2").arg(base).arg(state)).size(), size) << base << state;
  }
  // Taking 397 as the close button's left edge in the 433-wide login picture, the button may be at
  // most 36 pixels wide.
  EXPECT_LE(397 + SkinImage("close_0").width(), 433);
  // 435 - 175 = 260, so each function button must be exactly 260 pixels wide, the span from x 175
  // to x 435.
  EXPECT_EQ(SkinImage("func_report_0").width(), 435 - 175) << "the buttons span their label bars";

  // Tabs: small unselected and hover pictures, a larger selected one.
  for (const char* tab : {"tab_report", "tab_diagram", "tab_download", "tab_settings"}) {
    // Unselected (_0) and hover (_2) share 65x40, while the selected picture (_1) is 170x80.
    const QSize small = SkinImage(QString(tab) + "_0").size();
    EXPECT_EQ(small, QSize(65, 40)) << tab;
    EXPECT_EQ(SkinImage(QString(tab) + "_2").size(), small) << tab;
    EXPECT_EQ(SkinImage(QString(tab) + "_1").size(), QSize(170, 80)) << tab;
  }
}

TEST(Skin, StatePicturesDifferFromTheNormalOne) {
  // The comparison is by image content, not by pixmap identity. Only these three pairs are
  // checked: states 1 and 2 against the normal picture, and 3 against 1.
  const QImage normal = SkinImage("close_0").toImage();
  EXPECT_NE(SkinImage("close_1").toImage(), normal);
  EXPECT_NE(SkinImage("close_2").toImage(), normal);
  EXPECT_NE(SkinImage("close_3").toImage(), SkinImage("close_1").toImage());
}

// Under the pointer a caption turns grey. On the hover picture that grey must read as dark text on
// a lit button, far from the greyed look (grey on the darkened pressed picture) of a button that
// is not available.
TEST(Skin, HoveredCaptionButtonsLookLitNotGreyed) {
  // Relative luminance of the linearised channels gives a ratio from 1 for equal colours to 21 for
  // black against white: (1 + 0.05) / (0 + 0.05) = 21.
  auto contrast = [](const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
      // Channel values at or below 0.03928 scale linearly; above that they follow the 2.4 power
      // curve, so dark values count far less than their raw size.
      auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  for (const char* base : {"caption", "save", "delete", "start"}) {
    const QImage hover = SkinImage(QString(base) + "_2").toImage();
    const QImage greyed = SkinImage(QString(base) + "_1").toImage();
    // One pixel is taken as the button face: centred across, two thirds down. On an 80x30 picture
    // that is (40, 20).
    const QPoint face(hover.width() / 2, hover.height() * 2 / 3);
    const QColor hoverFace = hover.pixelColor(face);
    EXPECT_GE(contrast(hoverFace, kCaptionGrey), 3.0) << base;
    // Hover (_2) and greyed (_1) are sampled at the same point, so the two states must differ by
    // at least the same 3:1 ratio.
    EXPECT_GE(contrast(hoverFace, greyed.pixelColor(face)), 3.0) << base << ": hover and greyed look alike";
    // The contrast alone does not say which colour is lighter; this makes the face lighter, so the
    // grey caption reads as dark text on it.
    EXPECT_GT(hoverFace.lightness(), kCaptionGrey.lightness()) << base;
  }
}

// The names cover an empty name, a state suffix on an unknown base, a bare suffix and a known name
// with extra characters, so only whole, known names may resolve.
TEST(Skin, UnknownNamesGiveNullPictures) {
  for (const char* name : {"", "nothing", "nothing_1", "_2", "main_bg_1x"})
    EXPECT_TRUE(SkinImage(name).isNull()) << name;
}

TEST(Skin, BackgroundsKeepTheColoursThePagesPaintOver) {
  const QImage home = SkinImage("main_bg").toImage();
  // The label bars match the labels drawn over them.
  EXPECT_EQ(QColor(home.pixel(168, 360)), QColor(14, 79, 151));
  // The same blue at x 168 and x 436 on row 360 marks both ends of the upper label bar.
  EXPECT_EQ(QColor(home.pixel(436, 360)), QColor(14, 79, 151));
  EXPECT_EQ(QColor(home.pixel(175, 616)), QColor(50, 108, 173));
  EXPECT_EQ(QColor(home.pixel(820, 616)), QColor(50, 108, 173));
  // The version line's corner stays dark enough for white text.
  for (QPoint p : {QPoint(805, 712), QPoint(900, 720), QPoint(990, 726)})
    EXPECT_LT(QColor(home.pixel(p)).lightness(), 90) << p.x() << "," << p.y();
  // Outside the bevelled outline the picture is transparent.
  EXPECT_EQ(qAlpha(home.pixel(0, 0)), 0);
  // Both opposite corners are checked, so transparency must reach the full 1024x746 extent.
  EXPECT_EQ(qAlpha(home.pixel(1023, 745)), 0);

  const QImage page = SkinImage("function_bg").toImage();
  EXPECT_EQ(QColor(page.pixel(870, 710)), QColor(68, 120, 182)) << "the return label bar";
  // This colour is also the one sheet_bg must have, so a sheet drawn over the page does not show a
  // seam.
  EXPECT_EQ(QColor(page.pixel(500, 400)), QColor(240, 249, 253)) << "the sheet area";
  EXPECT_EQ(QColor(SkinImage("sheet_bg").toImage().pixel(400, 300)), QColor(240, 249, 253));
  // The login and warning backgrounds must share the same dark colour at these points.
  EXPECT_EQ(QColor(SkinImage("login_bg").toImage().pixel(100, 140)), QColor(0, 45, 102));
  EXPECT_EQ(QColor(SkinImage("warning_bg").toImage().pixel(30, 90)), QColor(0, 45, 102));
}

// A start of 0 and a span of 90 cover the lower right, so positive spans run clockwise on screen,
// the opposite of QPainter::drawPie.
TEST(Draw, PiesRunClockwiseFromThreeOclock) {
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  SetHighQuality(painter);
  // A quarter from three o'clock clockwise covers the lower right.
  FillPie(painter, QBrush(Qt::black), QRectF(10, 10, 80, 80), 0, 90);
  painter.end();
  // With centre (50, 50) and radius 40, (70, 70) lies inside the lower right quarter. (70, 30) in
  // the upper right and (30, 70) in the lower left must stay white.
  EXPECT_EQ(image.pixel(70, 70), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(70, 30), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(30, 70), qRgb(255, 255, 255));
}

TEST(Draw, VerticalTextRunsTopToBottomInsideItsRectangle) {
  QImage image(60, 200, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  StringFormat format;
  format.verticalText = true;
  format.horizontal = TextAlign::Center;
  format.vertical = TextAlign::Center;
  DrawString(painter, "Glucose mg/dL", VerdanaFont(14, false), QRectF(20, 10, 20, 180), format,
             QBrush(Qt::black));
  painter.end();
  QRect ink;
  // The ink rectangle grows to the union of every non-white pixel, anti-aliased ones included.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 60; ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  // A 14-pixel label drawn vertically should be many times taller than it is wide; a horizontal
  // run would fail this ratio.
  EXPECT_GT(ink.height(), ink.width() * 3) << "a column of text, not a row";
  EXPECT_TRUE(QRect(20, 10, 20, 180).contains(ink));
}

TEST(Draw, TextIsFilledWithTheBrush) {
  QImage image(120, 30, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  StringFormat format;
  format.noWrap = true;
  DrawString(painter, "MMMMMMMMMMMM", VerdanaFont(20, true), QRectF(0, 0, 120, 30), format,
             QBrush(Argb(0xFF00FF00)));
  painter.end();
  int green = 0;
  // Only pixels of exactly pure green count, so blended edges against white are left out and the
  // brush must fill the glyph interiors.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) green += image.pixel(x, y) == qRgb(0, 255, 0);
  EXPECT_GT(green, 50);
}

// Han characters take the shapes their readers learned: the first CJK face decides.
TEST(Skin, ChineseFaceFollowsTheSystemLanguage) {
  const QString dejavu = "DejaVu Sans", traditional = "Noto Sans CJK TC", simplified = "Noto Sans CJK SC";
  const struct {
    int32_t language;
    QStringList substitutes;
  } cases[] = {
      {kLanguageEnglish, {dejavu, traditional, simplified}},
      {kLanguageTraditionalChinese, {dejavu, traditional, simplified}},
      {kLanguageSimplifiedChinese, {dejavu, simplified, traditional}},
  };
  for (const auto& c : cases) {
    InstallFonts(c.language);
    QStringList expected;
    // Each expected family is lowered before comparison.
    for (const QString& family : c.substitutes) expected << family.toLower();  // Qt keeps them in lower case
    EXPECT_EQ(QFont::substitutes("Verdana"), expected) << c.language;
  }
  // The loop ends with the Simplified Chinese order installed, so the fonts are installed again
  // with the default argument before other tests run.
  InstallFonts();
}

TEST(Skin, VerdanaResolvesToAnInstalledFace) {
  // QFontInfo reports the face that was actually matched, so a request for Verdana must come back
  // as DejaVu Sans at 16 pixels, bold.
  const QFontInfo info(VerdanaFont(16, true));
  EXPECT_EQ(info.family(), "DejaVu Sans");
  EXPECT_EQ(info.pixelSize(), 16);
  EXPECT_TRUE(info.bold());
}

}  // namespace
