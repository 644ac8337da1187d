// The diagram sheet and its canvas on real store files: which controls rebuild the charts and
// which only redraw them, the category rule, the radio pair, paging and the hover read-out, the
// texts in three languages, and charts that have nothing to show.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "../diagram/ChartFixture.h"
#include "diagram/widgets/ChartPages.h"
#include "diagram/widgets/FigureSheet.h"
#include "diagram/widgets/ScrollFigure.h"
#include "settings/SettingsRules.h"
#include "text/StringIds.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

using test::At;
using test::Result;

void Settle() {
  // Three rounds let events posted while earlier ones are handled also run before the checks.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void MoveMouse(QWidget* widget, QPoint at) {
  // The move is sent straight to the widget with no button held, as during hovering.
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
}

class FigureSheetTest : public test::ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // Two Sundays and a Monday of glucose, one hemoglobin result, all in 2011.
    Store({Result(At(2011, 3, 6, 7), 60), Result(At(2011, 3, 6, 9), 100), Result(At(2011, 3, 7, 7), 140),
           Result(At(2011, 3, 8, 7), 13.5f, kHemoglobin), Result(At(2011, 3, 13, 7), 120)});
    m_sheet = std::make_unique<CFigureSheet>(nullptr, *m_accounts, *m_store);
    m_sheet->resize(952, 520);
    m_sheet->show();
    m_sheet->Refresh();
    Settle();
  }
  void TearDown() override {
    m_sheet.reset();
    ChartStoreFixture::TearDown();
  }

  void ClickKind(int kind) {
    QTest::mouseClick(m_sheet->KindButton(kind), Qt::LeftButton);
    Settle();
  }
  void ClickMode(bool dateMode) {
    QTest::mouseClick(m_sheet->ModeBox(dateMode), Qt::LeftButton);
    Settle();
  }
  CScrollFigure* Canvas() { return m_sheet->Canvas(); }

  std::unique_ptr<CFigureSheet> m_sheet;
};

TEST_F(FigureSheetTest, StartsWithAllChartsOfGlucoseOverAllDates) {
  EXPECT_EQ(m_sheet->Applied().m_nChartKind, kChartAll);
  EXPECT_EQ(m_sheet->Applied().m_nChartCategory, kGlucose);
  EXPECT_TRUE(m_sheet->Applied().m_bAllDates);
  // The four glucose results are loaded; the hemoglobin one is another category.
  EXPECT_EQ(m_sheet->Records().size(), 4u);
  EXPECT_TRUE(m_sheet->KindButton(kChartAll)->m_bChecked);
  // All charts make three canvas pages, so the scroll bar is shown.
  EXPECT_EQ(Canvas()->PageCount(), 3);
  EXPECT_TRUE(Canvas()->ScrollBar()->isVisible());
  EXPECT_EQ(m_sheet->RangeList()->currentIndex(), kRangeAllDates);
  EXPECT_TRUE(m_sheet->ModeBox(false)->m_bChecked);
  EXPECT_FALSE(m_sheet->ModeBox(true)->m_bChecked);
}

TEST_F(FigureSheetTest, OtherCategoriesShowThePerDateChartOnly) {
  // Choosing another category hides the slot, weekday and all-charts buttons and switches to the
  // per-date chart.
  m_sheet->CategoryList()->setCurrentIndex(5);  // Hemoglobin
  Settle();
  EXPECT_EQ(m_sheet->Applied().m_nChartCategory, kHemoglobin);
  EXPECT_EQ(m_sheet->Applied().m_nChartKind, kChartPerDate);
  EXPECT_EQ(m_sheet->Records().size(), 1u);
  EXPECT_TRUE(m_sheet->KindButton(kChartPerDate)->m_bChecked);
  for (int kind : {kChartSlotPie, kChartWeekday, kChartAll}) {
    EXPECT_FALSE(m_sheet->KindButton(kind)->isVisible()) << kind;
    EXPECT_FALSE(m_sheet->KindButton(kind)->m_bChecked) << kind;
  }
  EXPECT_EQ(Canvas()->PageCount(), 1);
  EXPECT_FALSE(Canvas()->ScrollBar()->isVisible());

  // Back to glucose: the buttons return, the per-date chart stays chosen.
  m_sheet->CategoryList()->setCurrentIndex(0);
  Settle();
  for (int kind : {kChartSlotPie, kChartWeekday, kChartAll}) EXPECT_TRUE(m_sheet->KindButton(kind)->isVisible());
  EXPECT_TRUE(m_sheet->KindButton(kChartPerDate)->m_bChecked);
  EXPECT_EQ(m_sheet->Applied().m_nChartKind, kChartPerDate);
}

TEST_F(FigureSheetTest, KindButtonsActAsOneChoiceAndTheCheckedOneStaysChecked) {
  ClickKind(kChartSlotPie);
  EXPECT_EQ(m_sheet->Applied().m_nChartKind, kChartSlotPie);
  for (int kind : {kChartPerDate, kChartWeekday, kChartAll}) EXPECT_FALSE(m_sheet->KindButton(kind)->m_bChecked);
  // LoadCount counts store reads, so an unchanged count shows the second click rebuilt nothing.
  const int loads = m_sheet->LoadCount();
  ClickKind(kChartSlotPie);
  EXPECT_TRUE(m_sheet->KindButton(kChartSlotPie)->m_bChecked);
  EXPECT_EQ(m_sheet->LoadCount(), loads) << "a checked button posts nothing";
}

TEST_F(FigureSheetTest, DatePickersCountOnlyInDateMode) {
  const int loads = m_sheet->LoadCount();
  m_sheet->DatePicker(false)->setDate(QDate(2011, 3, 7));
  m_sheet->DatePicker(true)->setDate(QDate(2011, 3, 7));
  Settle();
  // The pickers were moved while the range mode was on, so nothing was read.
  EXPECT_EQ(m_sheet->LoadCount(), loads) << "range mode ignores the pickers";
  EXPECT_TRUE(m_sheet->Applied().m_bAllDates);

  ClickMode(true);
  EXPECT_TRUE(m_sheet->IsDateMode());
  EXPECT_FALSE(m_sheet->ModeBox(false)->m_bChecked);
  // Switching to date mode applies both pickers: from midnight to 23:59:59 of 7 March, which holds
  // only the 140.
  EXPECT_EQ(m_sheet->Applied().m_dtStart, CDateTime::FromParts(2011, 3, 7));
  EXPECT_EQ(m_sheet->Applied().m_dtEnd, CDateTime::FromParts(2011, 3, 7, 23, 59, 59));
  ASSERT_EQ(m_sheet->Records().size(), 1u);
  EXPECT_EQ(m_sheet->Records()[0].m_fValue, 140.0f);

  // Clicking the radio that is on leaves it on.
  ClickMode(true);
  EXPECT_TRUE(m_sheet->ModeBox(true)->m_bChecked);
  EXPECT_TRUE(m_sheet->IsDateMode());

  m_sheet->DatePicker(true)->setDate(QDate(2011, 3, 13));
  Settle();
  // With the end on 13 March, the range holds 7 March's 140 and 13 March's 120.
  EXPECT_EQ(m_sheet->Records().size(), 2u);

  ClickMode(false);
  EXPECT_FALSE(m_sheet->IsDateMode());
  EXPECT_TRUE(m_sheet->Applied().m_bAllDates);
}

TEST_F(FigureSheetTest, UnitLanguageAndTargetsRedrawWithoutReadingAgain) {
  // Unit, language and a target all change, but the applied selection's stamp, account and range
  // stay, so Refresh only redraws.
  const int loads = m_sheet->LoadCount();
  Info().m_nTestUnit = kUnitMmolL;
  Info().m_nLanguage = 2;
  Info().m_dPreMealHigh = 6.0;
  m_sheet->Refresh();
  Settle();
  EXPECT_EQ(m_sheet->LoadCount(), loads);
  EXPECT_EQ(m_sheet->Applied().m_nUnit, kUnitMmolL);
  EXPECT_EQ(m_sheet->Applied().m_nLang, 2);
  // Each language's texts sit 1000 ids apart, so language 2 uses the id plus 2000.
  EXPECT_EQ(m_sheet->RangeList()->itemText(0), Text(kStrLastOneMonth + 2000));
  EXPECT_EQ(m_sheet->CategoryList()->itemText(5), Text(kStrHemoglobin + 2000));
  EXPECT_EQ(m_sheet->RangeList()->currentIndex(), kRangeAllDates) << "refilling keeps the choice";

  // A download moves the stamp on: the records are read again.
  Store({Result(At(2011, 3, 14, 7), 90)});
  m_sheet->Refresh();
  // The stamp moved, so Refresh reads the store once and finds the fifth glucose result.
  EXPECT_EQ(m_sheet->LoadCount(), loads + 1);
  EXPECT_EQ(m_sheet->Records().size(), 5u);
}

TEST_F(FigureSheetTest, TextsFollowTheAccountsLanguage) {
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    Info().m_nLanguage = language;
    m_sheet->Refresh();
    const int offset = language * 1000;
    EXPECT_EQ(m_sheet->ModeBox(false)->Caption(), Text(kStrSelectRange + offset));
    EXPECT_EQ(m_sheet->ModeBox(true)->Caption(), Text(kStrSelectDate + offset));
    EXPECT_EQ(m_sheet->KindButton(kChartAll)->toolTip(), Text(kStrShowAllGraph + offset));
    QStringList labels;
    for (QLabel* label : m_sheet->Labels()) {
      labels << label->text();
      // No caption is cut off in any language.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
    EXPECT_EQ(labels, (QStringList{Text(kStrDataCategory + offset), Text(kStrStartDate + offset),
                                   Text(kStrEndDate + offset), Text(kStrPrint + offset), Text(kStrSave + offset)}));
  }
}

TEST_F(FigureSheetTest, CanvasPagesByScrollBarAndWheelNotchesOnly) {
  auto wheel = [this](int delta) {
    // A delta of 120 is one wheel notch; a negative delta moves to a later page.
    QWheelEvent event(QPointF(300, 200), Canvas()->mapToGlobal(QPointF(300, 200)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Canvas(), &event);
  };
  EXPECT_TRUE(Canvas()->HoverLabel()->isVisible());
  wheel(-240);
  // A single event of two notches leaves the page where it was.
  EXPECT_EQ(Canvas()->Page(), 0) << "two notches at once do nothing";
  wheel(-120);
  EXPECT_EQ(Canvas()->Page(), 1);
  // The hover read-out is visible on the first page and hidden once another page is shown.
  EXPECT_FALSE(Canvas()->HoverLabel()->isVisible());
  for (int i = 0; i < 3; ++i) wheel(-120);
  EXPECT_EQ(Canvas()->Page(), 2) << "stops at the third page";
  // The scroll bar's value follows the page.
  EXPECT_EQ(Canvas()->ScrollBar()->value(), 2);
  Canvas()->ScrollBar()->setValue(0);
  EXPECT_EQ(Canvas()->Page(), 0);
  wheel(120);
  // Scrolling back past the first page stays on page 0.
  EXPECT_EQ(Canvas()->Page(), 0);

  // The page survives a change of selection.
  Canvas()->ScrollBy(1);
  ClickMode(true);
  EXPECT_EQ(Canvas()->Page(), 1);
}

TEST_F(FigureSheetTest, HoverReadsOutThePointUnderTheMouse) {
  ClickKind(kChartPerDate);
  Canvas()->repaint();
  // The points are recorded when the canvas paints, hence the repaint before reading them.
  const std::vector<PlotPoint>& points = Canvas()->PlottedPoints();
  // Sunday 6 March averages 60 and 100; Monday and the next Sunday one result each.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FLOAT_EQ(points[0].value, 80.0f);
  EXPECT_FLOAT_EQ(points[0].x, 50.0f);
  // The first and last points are plotted at x 50 and 670.
  EXPECT_FLOAT_EQ(points[2].x, 670.0f);

  MoveMouse(Canvas(), QPoint(static_cast<int>(points[1].x), 200));
  EXPECT_EQ(Canvas()->HoverIndex(), 1);
  EXPECT_EQ(Canvas()->HoverText(), QStringLiteral("140.00 @ 2011/03/07"));
  // At y 470 the mouse is below the plot, so no point is picked and the text is empty.
  MoveMouse(Canvas(), QPoint(static_cast<int>(points[1].x), 470));  // below the plot
  EXPECT_EQ(Canvas()->HoverIndex(), -1);
  EXPECT_TRUE(Canvas()->HoverText().isEmpty());

  Info().m_nTestUnit = kUnitMmolL;
  m_sheet->Refresh();
  Canvas()->repaint();
  MoveMouse(Canvas(), QPoint(static_cast<int>(points[0].x), 300));
  // In mmol/L the read-out shows three decimals: 80 / 18 = 4.444.
  EXPECT_EQ(Canvas()->HoverText(), QStringLiteral("4.444 @ 2011/03/06"));
}

TEST_F(FigureSheetTest, RangeWithoutResultsSaysSoAndOffersNothingToPage) {
  ClickMode(true);
  // No result lies in January 2001, so the selection is empty.
  m_sheet->DatePicker(false)->setDate(QDate(2001, 1, 1));
  m_sheet->DatePicker(true)->setDate(QDate(2001, 1, 31));
  Settle();
  EXPECT_TRUE(m_sheet->Records().empty());
  EXPECT_FALSE(Canvas()->ScrollBar()->isVisible());
  EXPECT_FALSE(Canvas()->HoverLabel()->isVisible());
  // "No data" stands in the middle of the canvas, in the page's grey.
  const QImage shot = Canvas()->grab().toImage();
  int grey = 0;
  // Pixels darker than grey level 160 are counted in a box at the canvas centre; more than 20 of
  // them show the text is drawn.
  for (int x = 320; x < 420; ++x)
    for (int y = 235; y < 255; ++y) grey += qGray(shot.pixel(x, y)) < 160 ? 1 : 0;
  EXPECT_GT(grey, 20);
}

TEST_F(FigureSheetTest, NoLoggedInAccountShowsNoOnesCharts) {
  // No account is current, so the sheet has no records to chart.
  m_accounts->m_nCurrentAccountId = -1;
  m_sheet->Refresh();
  Canvas()->repaint();
  EXPECT_TRUE(Canvas()->PlottedPoints().empty());
  EXPECT_EQ(Canvas()->PageCount(), 1);
}

// Charts with nothing to scale by draw their empty axes; no value reaches the painter that is not
// a number. The pages are checked by their pixels: the axes are there, the plot area is clean.
TEST(ChartDrawingTest, ChartsWithoutValuesDrawEmptyAxes) {
  AccountInfo account = MakeDefaultAccountInfo(0, false);
  struct Case {
    const char* name;
    int32_t category;
    ChartRecords records;
  };
  const Case cases[] = {
      {"nothing selected", kHdl, {}},
      {"only markers", kGlucose, {Result(At(2011, 3, 6, 7), kValueLow), Result(At(2011, 3, 7, 7), kValueHigh)}},
      {"all negative", kGlucose, {Result(At(2011, 3, 6, 7), -7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartSelection selection;
    selection.m_nChartKind = kChartAll;
    selection.m_nChartCategory = c.category;
    selection.m_bAllDates = true;
    // The pages are rendered directly from a selection, records and account, without any sheet or
    // store.
    const ChartData data{&selection, &c.records, &account};
    const std::vector<QImage> pages = RenderExportPages(data, QDateTime(QDate(2011, 4, 1), QTime(9, 0)));
    // Glucose with all charts gives two export pages, any other category one.
    ASSERT_EQ(pages.size(), c.category == kGlucose ? 2u : 1u);
    const QImage& page = pages[0];
    EXPECT_EQ(page.size(), kExportPageSize);
    // The value axis of the per-date chart runs down x = 70 from y 440 to 825.
    EXPECT_LT(qGray(page.pixel(70, 600)), 64);
    // Nothing is plotted in the middle of the chart.
    int ink = 0;
    // Pixels darker than grey level 64 are counted in the middle of the plot; none may be found.
    for (int x = 300; x < 500; ++x)
      for (int y = 500; y < 700; ++y) ink += qGray(page.pixel(x, y)) < 64 ? 1 : 0;
    EXPECT_EQ(ink, 0);
  }
}

}  // namespace
}  // namespace tellumar
