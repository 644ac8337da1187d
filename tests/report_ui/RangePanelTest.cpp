// The range controls on a bare page: when they ask for a refresh, what they report for
// ComputeDateRange, and their texts in the three languages.

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTest>

#include "report/widgets/RangePanel.h"
#include "text/StringIds.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Palette.h"
#include "uikit/Warn.h"

namespace tellumar::test {
namespace {

CDateTime Day(const QDate& date) { return CDateTime::FromParts(date.year(), date.month(), date.day()); }

// A layout of its own, unlike either sheet's, so nothing here holds by a sheet's numbers.
RangePanelLayout TestLayout() {
  return RangePanelLayout{
      701, 702, 703, 704, 705,
      QRect{10, 10, 190, 26}, QRect{10, 40, 170, 24}, QRect{10, 70, 190, 26}, QRect{10, 100, 150, 20},
      QRect{10, 120, 150, 24}, QRect{10, 150, 150, 20}, QRect{10, 170, 150, 24},
      14, kTextGrey, Qt::AlignLeft | Qt::AlignVCenter,
  };
}

class RangePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_page.resize(220, 220);
    m_panel = new CRangePanel(&m_page, TestLayout());
    m_panel->SetTexts(0);
    QObject::connect(m_panel, &CRangePanel::changed, [this] { ++m_changes; });
    m_page.show();
    Pump();
  }

  static void Pump() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // The boxes post their command: it arrives once the events have run.
  void Click(bool dateMode) {
    QTest::mouseClick(m_panel->ModeBox(dateMode), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    Pump();
  }

  QWidget m_page;
  CRangePanel* m_panel = nullptr;
  int m_changes = 0;
};

TEST_F(RangePanelTest, StartsInRangeModeOverAllDatesWithTheDefaultPickers) {
  EXPECT_FALSE(m_panel->IsDateMode());
  EXPECT_TRUE(m_panel->ModeBox(false)->m_bChecked);
  EXPECT_FALSE(m_panel->ModeBox(true)->m_bChecked);
  const RangeControls controls = m_panel->Controls();
  EXPECT_FALSE(controls.m_bSelectDate);
  EXPECT_EQ(controls.m_nRangeSel, kRangeAllDates);
  const CDateTime today = LocalToday();
  EXPECT_EQ(controls.m_dtStartPicker, DefaultStartDate(today));
  EXPECT_EQ(controls.m_dtEndPicker, today);

  // Where the sheet put them, named by the sheet's ids.
  const RangePanelLayout layout = TestLayout();
  EXPECT_EQ(m_page.findChild<QWidget*>("701"), m_panel->ModeBox(false));
  EXPECT_EQ(m_page.findChild<QWidget*>("703"), m_panel->ModeBox(true));
  EXPECT_EQ(m_page.findChild<QWidget*>("702"), m_panel->RangeList());
  EXPECT_EQ(m_page.findChild<QWidget*>("704"), m_panel->Picker(false));
  EXPECT_EQ(m_page.findChild<QWidget*>("705"), m_panel->Picker(true));
  EXPECT_EQ(m_panel->RangeList()->geometry(), layout.rangeList);
  EXPECT_EQ(m_panel->Picker(true)->geometry(), layout.endPicker);
  EXPECT_EQ(m_panel->Labels().at(0)->geometry(), layout.startCaption);
  EXPECT_EQ(m_panel->Picker(false)->font().pixelSize(), layout.fieldPixels);
}

// One walk through the controls: each step says whether the range may have changed, and what
// the controls then report.
TEST_F(RangePanelTest, AsksForARefreshOnlyWhereTheRangeCanChange) {
  const QDate today = QDate::currentDate();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool changes;
    bool dateMode;
    int rangeSel;
  } steps[] = {
      {"a day picked in range mode", [&] { m_panel->Picker(false)->setDate(today.addDays(-3)); }, false, false,
       kRangeAllDates},
      {"the checked range box clicked", [&] { Click(false); }, false, false, kRangeAllDates},
      {"another list item", [&] { m_panel->RangeList()->setCurrentIndex(kRangeOneMonth); }, true, false,
       kRangeOneMonth},
      {"the date box clicked", [&] { Click(true); }, true, true, kRangeOneMonth},
      {"a day picked in date mode", [&] { m_panel->Picker(true)->setDate(today.addDays(-1)); }, true, true,
       kRangeOneMonth},
      {"the checked date box clicked", [&] { Click(true); }, false, true, kRangeOneMonth},
      // The sheets hear of it and find their range unchanged.
      {"a list item in date mode", [&] { m_panel->RangeList()->setCurrentIndex(kRangeOneYear); }, true, true,
       kRangeOneYear},
      {"the range box clicked", [&] { Click(false); }, true, false, kRangeOneYear},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = m_changes;
    step.act();
    EXPECT_EQ(m_changes - before, step.changes ? 1 : 0);
    EXPECT_EQ(m_panel->IsDateMode(), step.dateMode);
    EXPECT_NE(m_panel->ModeBox(true)->m_bChecked, m_panel->ModeBox(false)->m_bChecked) << "exactly one box is on";
    EXPECT_EQ(m_panel->ModeBox(step.dateMode)->m_bChecked, true);
    const RangeControls controls = m_panel->Controls();
    EXPECT_EQ(controls.m_bSelectDate, step.dateMode);
    EXPECT_EQ(controls.m_nRangeSel, step.rangeSel);
  }
  const RangeControls controls = m_panel->Controls();
  EXPECT_EQ(controls.m_dtStartPicker, Day(today.addDays(-3)));
  EXPECT_EQ(controls.m_dtEndPicker, Day(today.addDays(-1)));
}

TEST_F(RangePanelTest, TextsFollowTheLanguageAndKeepTheChoiceQuietly) {
  m_panel->RangeList()->setCurrentIndex(kRangeHalfYear);
  const int changes = m_changes;
  for (int offset : {1000, 2000, 0}) {
    SCOPED_TRACE(offset);
    m_panel->SetTexts(offset);
    EXPECT_EQ(m_panel->ModeBox(false)->Caption(), Text(kStrSelectRange + offset));
    EXPECT_EQ(m_panel->ModeBox(true)->Caption(), Text(kStrSelectDate + offset));
    EXPECT_EQ(m_panel->Labels().at(0)->text(), Text(kStrStartDate + offset));
    EXPECT_EQ(m_panel->Labels().at(1)->text(), Text(kStrEndDate + offset));
    ASSERT_EQ(m_panel->RangeList()->count(), 6);
    EXPECT_EQ(m_panel->RangeList()->itemText(kRangeOneMonth), Text(kStrLastOneMonth + offset));
    EXPECT_EQ(m_panel->RangeList()->itemText(kRangeAllDates), Text(kStrAllDate + offset));
    EXPECT_EQ(m_panel->RangeList()->currentIndex(), kRangeHalfYear);
  }
  EXPECT_EQ(m_changes, changes) << "a new language is no new range";
}

// A day typed into a picker, or stepped with the arrow keys, is the day the range takes.
TEST_F(RangePanelTest, TheKeyboardPicksADayToo) {
  Click(true);
  const int before = m_changes;
  QDateEdit* start = m_panel->Picker(false);
  start->setDate(QDate(2026, 11, 12));
  start->setFocus();
  start->setSelectedSection(QDateTimeEdit::DaySection);  // as a double click on the day leaves it
  QTest::keyClicks(start, "06");
  QTest::keyClick(start, Qt::Key_Tab);
  Pump();
  EXPECT_EQ(start->date(), QDate(2026, 11, 6));
  EXPECT_EQ(m_panel->Controls().m_dtStartPicker, Day(QDate(2026, 11, 6)));

  QDateEdit* end = m_panel->Picker(true);
  end->setDate(QDate(2026, 12, 12));
  end->setFocus();
  end->setCurrentSection(QDateTimeEdit::DaySection);
  QTest::keyClick(end, Qt::Key_Up);
  Pump();
  EXPECT_EQ(end->date(), QDate(2026, 12, 13));
  EXPECT_EQ(m_panel->Controls().m_dtEndPicker, Day(QDate(2026, 12, 13)));
  EXPECT_GT(m_changes, before);
}

}  // namespace
}  // namespace tellumar::test
