// The report sheet over a store in a temporary folder: its controls and texts, when it rebuilds,
// remarks that survive a category switch, a download from a simulated meter and a restart, and
// the printed pages read back with pdftotext.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ReadBack.h"
#include "ReportStore.h"
#include "meter/sim/MeterSim.h"
#include "meter/widgets/DownloadSheet.h"
#include "report/widgets/ReportPrint.h"
#include "report/widgets/ReportSheet.h"
#include "text/StringIds.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/ColorListCtrl.h"
#include "uikit/Warn.h"

namespace tellumar::test {
namespace {

void Pump() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Runs a program of the system with a fixed language; its standard output, or empty on failure.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  // RunTool forces the C.UTF-8 locale and empties LANGUAGE, so the tool's output does not follow
  // the tester's own language settings and the expected English texts match on any machine.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LANG", "C.UTF-8");
  env.insert("LC_ALL", "C.UTF-8");
  env.insert("LANGUAGE", "");
  process.setProcessEnvironment(env);
  process.start(program, args);
  // A tool that runs longer than 60000 ms, or ends with a nonzero code, counts as a failure.
  // ADD_FAILURE records it without stopping the test, and the empty result makes the caller's own
  // checks fail as well.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page of a PDF, as pdftotext lays it out.
QStringList PdfPages(const QString& path) {
  // With "-" as the output, pdftotext writes to standard output. "-layout" keeps the columns
  // apart, so the tests can match a row as cells separated by whitespace. A form feed ends every
  // page, so splitting on it gives one string per page plus an empty piece after the last page.
  QStringList pages = RunTool("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"}).split(QChar('\f'));
  // This drops that empty last piece. When RunTool failed, the split yields a single empty string,
  // which is dropped too, so the list is empty and the page-count assertions fail.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Every test builds its records through the ReportStore member and then opens a sheet over the
// same accounts and store. Because of that, whatever the sheet writes can be read back through
// StoredRemark.
class ReportSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every warning is collected and answered with kWarnOk, so no dialog ever waits for a user.
    // Tests compare m_warnings with the messages they expect, usually none.
    SetWarningHook([this](int, const QString& message) {
      m_warnings << message;
      return kWarnOk;
    });
  }
  void TearDown() override {
    // The sheet is destroyed while the hook is still installed, so anything it reports as it
    // closes is still collected rather than shown.
    m_sheet.reset();
    SetWarningHook({});
  }

  void Open() {
    m_sheet = std::make_unique<CReportSheet>(nullptr, *s.accounts, *s.store);
    // The sheet is given a fixed size and shown so that its cells have real geometry. StartRemark
    // needs that for its visualRect and its mouse clicks.
    m_sheet->resize(952, 520);
    m_sheet->show();
    m_sheet->Refresh();
    Pump();
  }

  // The six columns are index, category, date, time, value and remark. The tests read the value as
  // [4] and the remark as [5].
  QStringList Row(int row) const {
    QStringList cells;
    for (int col = 0; col < 6; ++col) cells << m_sheet->Table()->GetItemText(row, col);
    return cells;
  }
  QStringList Column(int col) const {
    QStringList cells;
    for (int row = 0; row < m_sheet->Table()->GetItemCount(); ++row) cells << m_sheet->Table()->GetItemText(row, col);
    return cells;
  }

  // Clicks a remark cell and types `text` over it, leaving the editor open.
  void StartRemark(int row, const QString& text) {
    CColorListCtrl* table = m_sheet->Table();
    // The cell is scrolled into view first; a click on a cell outside the viewport would miss it.
    table->scrollToItem(table->item(row, CReportSheet::kRemarkColumn));
    const QRect cell = table->visualRect(table->model()->index(row, CReportSheet::kRemarkColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(table->IsEditing());
    // Selecting all makes the typed text replace any remark already in the cell instead of adding
    // to it.
    table->Editor()->selectAll();
    QTest::keyClicks(table->Editor(), text);
  }
  // ... and presses Enter, as a user does.
  void TypeRemark(int row, const QString& text) {
    StartRemark(row, text);
    // Return commits the edit; Pump then lets the store write happen before the caller reads it
    // back.
    QTest::keyClick(m_sheet->Table()->Editor(), Qt::Key_Return);
    Pump();
  }

  std::u16string StoredRemark(int year, int32_t recordNo) {
    for (const auto& value : s.Stored(ann, year))
      if (value.m_nRecordNo == recordNo) return value.m_strRemark;
    // This marker keeps a missing record apart from one whose remark is empty.
    return u"<gone>";
  }

  void ClickRadio(CBmpCheckBox* radio) {
    // The box posts its command, so Pump is needed before the new mode can be seen.
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    Pump();
  }

  ReportStore s;
  // Members are initialised in declaration order, so s is fully built before AddUser runs here.
  int32_t ann = s.AddUser(u"Ann");
  QStringList m_warnings;
  std::unique_ptr<CReportSheet> m_sheet;
};

TEST_F(ReportSheetTest, OpensOnEveryGlucoseResultNewestFirst) {
  s.Download(ann, {Result(kGlucose, 1, At(2009, 5, 1, 7, 5), 99), Result(kGlucose, 2, At(2010, 3, 15, 18, 30), 140),
                   Result(kUricAcid, 3, At(2010, 3, 16), 5.6f)});
  Open();
  EXPECT_TRUE(m_sheet->RangeRadio()->m_bChecked);
  EXPECT_FALSE(m_sheet->DateRadio()->m_bChecked);
  EXPECT_EQ(m_sheet->RangeList()->currentText(), "All date");
  EXPECT_EQ(m_sheet->CategoryList()->currentIndex(), kReportGlucose);
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 2);
  // Rows come newest first, and the index numbers the rows as shown, not by record number. The
  // uric-acid result is left out in the glucose category. The hour is unpadded ("7:05"), and
  // values are right-aligned with a leading blank (" 99" beside "140").
  EXPECT_EQ(Row(0), (QStringList{"1", "Glucose", "2010/3/15", "18:30", "140", ""}));
  EXPECT_EQ(Row(1), (QStringList{"2", "Glucose", "2009/5/1", "7:05", " 99", ""}));
  // The default start is one month back, measured by the length of the previous month. For
  // example, on 15 March of a non-leap year, addMonths(-1) gives 15 February, whose month has 28
  // days, so the start is 15 March minus 28 days, which is 15 February.
  EXPECT_EQ(m_sheet->StartPicker()->date(), QDate::currentDate().addDays(-QDate::currentDate().addMonths(-1).daysInMonth()));
  EXPECT_EQ(m_sheet->EndPicker()->date(), QDate::currentDate());
  EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(ReportSheetTest, TextsFollowTheAccountsLanguage) {
  Open();
  struct Case {
    int language;
    int32_t offset;
  } cases[] = {{0, 0}, {1, 1000}, {2, 2000}};
  for (const Case& c : cases) {
    s.Info(ann).m_nLanguage = c.language;
    const int builds = m_sheet->BuildCount();
    m_sheet->Refresh();
    EXPECT_EQ(m_sheet->BuildCount(), builds) << "a new language alone keeps the rows";
    auto* header = m_sheet->Table()->horizontalHeader();
    for (int col = 0; col < 6; ++col)
      EXPECT_EQ(header->model()->headerData(col, Qt::Horizontal).toString(), Text(kStrColIndex + col + c.offset));
    EXPECT_EQ(m_sheet->CategoryList()->itemText(kReportPanel), Text(kStrMultiFunction + c.offset));
    EXPECT_EQ(m_sheet->RangeList()->itemText(kRangeAllDates), Text(kStrAllDate + c.offset));
    EXPECT_EQ(m_sheet->RangeRadio()->Caption(), Text(kStrSelectRange + c.offset));
    for (QLabel* label : m_sheet->Labels()) {
      EXPECT_FALSE(label->text().isEmpty());
      // Each label must fit its fixed width in every language, not merely hold a non-empty text.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
  }
}

TEST_F(ReportSheetTest, TheRadioPairDecidesWhichControlsCount) {
  const CDateTime today = LocalToday();
  // m_dt counts days, so the first result lies 100 days back and the second at today plus half a
  // day.
  s.Download(ann, {Result(kGlucose, 1, CDateTime(today.m_dt - 100), 99), Result(kGlucose, 2, CDateTime(today.m_dt + 0.5), 140)});
  Open();
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 2);
  const int builds = m_sheet->BuildCount();

  m_sheet->StartPicker()->setDate(QDate::currentDate().addDays(-1));
  Pump();
  EXPECT_EQ(m_sheet->BuildCount(), builds) << "a date picker counts only in date mode";

  ClickRadio(m_sheet->RangeRadio());  // already checked: stays so, no rebuild
  EXPECT_TRUE(m_sheet->RangeRadio()->m_bChecked);
  EXPECT_EQ(m_sheet->BuildCount(), builds);

  ClickRadio(m_sheet->DateRadio());
  EXPECT_TRUE(m_sheet->DateRadio()->m_bChecked);
  EXPECT_FALSE(m_sheet->RangeRadio()->m_bChecked);
  // In date mode the start is yesterday and the end is today, which keeps only the result within
  // today.
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 1);

  m_sheet->RangeList()->setCurrentIndex(kRangeOneMonth);  // not in force in date mode
  Pump();
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 1);
  m_sheet->EndPicker()->setDate(QDate::currentDate().addDays(-2));  // start after end: empty, no message
  Pump();
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 0);

  ClickRadio(m_sheet->RangeRadio());
  // Back in range mode, the one-month choice made while in date mode now applies, so the result
  // from 100 days back stays out.
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 1);
  EXPECT_EQ(Row(0)[4], "140");

  const int before = m_sheet->BuildCount();
  // Picking the index already current does not trigger a rebuild, as the BuildCount check shows.
  m_sheet->CategoryList()->setCurrentIndex(kReportGlucose);  // the same category again
  Pump();
  EXPECT_EQ(m_sheet->BuildCount(), before);
  EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(ReportSheetTest, ARemarkIsStoredAtEnterAndComesBackAfterACategorySwitch) {
  s.Download(ann, {Result(kGlucose, 1, At(2010, 3, 1), 99), Result(kGlucose, 2, At(2010, 3, 2), 140),
                   Result(kUricAcid, 3, At(2010, 3, 3), 5.6f)});
  Open();
  // With newest first, row 1 holds record 1 (1 March), which is why the store is checked for
  // record 1.
  TypeRemark(1, "after \"breakfast\", 2 slices");
  // In the store at once: a crash or a kill from here on loses nothing.
  EXPECT_EQ(StoredRemark(2010, 1), u"after \"breakfast\", 2 slices");
  EXPECT_EQ(StoredRemark(2010, 2), u"");

  m_sheet->CategoryList()->setCurrentIndex(kReportUricAcid);
  Pump();
  // The uric-acid value appears as "5.6", without the blank padding that glucose values get.
  EXPECT_EQ(Column(4), QStringList{"5.6"});
  m_sheet->CategoryList()->setCurrentIndex(kReportGlucose);
  Pump();
  EXPECT_EQ(Row(1)[5], "after \"breakfast\", 2 slices");

  // Typed, then the page is closed without Enter: the editor's text still reaches the store.
  CColorListCtrl* table = m_sheet->Table();
  // Row 0 is record 2, the newest; its editor is opened and typed into, but Return is never
  // pressed.
  const QRect cell = table->visualRect(table->model()->index(0, CReportSheet::kRemarkColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::keyClicks(table->Editor(), "typed last");
  // Destroying the sheet while the editor is still open must still write the editor's text to the
  // store.
  m_sheet.reset();
  EXPECT_EQ(StoredRemark(2010, 2), u"typed last");
  EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(ReportSheetTest, RemarksStayOnTheirResultsThroughADownloadAndARestart) {
  s.Download(ann, {Result(kGlucose, 5, At(2010, 6, 1, 8, 0), 101), Result(kGlucose, 6, At(2010, 6, 2, 8, 0), 102),
                   Result(kGlucose, 7, At(2010, 6, 3, 8, 0), 103)});
  Open();
  // With rows newest first, row 0 is record 7 and row 2 is record 5.
  TypeRemark(0, "third");   // 3 June
  TypeRemark(2, "first");   // 1 June

  // Older results of the same year arrive from the meter: every position in the 2010 file moves.
  sim::SimOptions options;
  options.model = sim::SimModel::Orlanth;
  std::string error;
  ASSERT_TRUE(sim::ParseResults("0,1,2010-01-10 07:00,88\n0,2,2010-02-10 07:00,92\n0,3,2010-05-31 07:00,95\n",
                                options.results, error))
      << error;
  sim::CMeterSim meter(options);
  ASSERT_TRUE(meter.Open(error)) << error;
  meter.Start();
  {
    CDownloadSheet download(nullptr, *s.accounts, *s.store);
    // Bluetooth is off and the port is fixed to the simulator's slave end, so the download can
    // only reach the simulated meter.
    download.SetBluetoothEnabled(false);
    download.Link().SetSilentReadLimit(1);
    download.Link().SetFixedPort(meter.SlavePath());
    download.Refresh();
    download.Start();
    // The download runs asynchronously. The test waits up to 30 s for it to finish, and the scope
    // then destroys the download sheet before the report sheet is refreshed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !download.IsRunning(); }, 30000));
    Pump();
  }
  m_sheet->Refresh();
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 6);
  // Row 1 is now record 6 (2 June). Its remark is typed only after the positions in the 2010 file
  // have moved.
  TypeRemark(1, "second");  // 2 June, typed after the download

  // A restart: the account file is written and read back, the sheet built anew.
  m_sheet.reset();
  ASSERT_TRUE(s.store->WriteAccounts(*s.accounts));
  // The accounts are loaded afresh from the written file. The current account is set again by
  // hand, so the rebuilt sheet shows the same user.
  s.accounts = s.store->LoadAccounts(0);
  s.accounts->m_nCurrentAccountId = ann;
  Open();
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 6);
  EXPECT_EQ(Column(5), (QStringList{"third", "second", "first", "", "", ""}));
  EXPECT_EQ(Column(4), (QStringList{"103", "102", "101", " 95", " 92", " 88"}));
  EXPECT_EQ(StoredRemark(2010, 5), u"first");
  EXPECT_EQ(StoredRemark(2010, 7), u"third");
  EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(ReportSheetTest, ADamagedYearFileIsReportedAndWhatWasReadIsShown) {
  s.Download(ann, {Result(kGlucose, 1, At(2010, 3, 1), 99), Result(kGlucose, 2, At(2010, 3, 2), 140),
                   Result(kGlucose, 3, At(2011, 1, 5), 120)});
  // The 2010 file loses its last bytes, as after a full disk in an older program.
  const QString file = QString::fromStdString(s.store->YearFilePath(ann, 2010));
  QFile damaged(file);
  ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
  // Cutting 6 bytes off the end damages only the last record written to that file. Here that is
  // record 2 (140), so 99 from 2010 and 120 from 2011 are still shown.
  ASSERT_TRUE(damaged.resize(damaged.size() - 6));
  damaged.close();
  Open();
  EXPECT_EQ(m_warnings, QStringList{Text(kStrRecordFilesDamaged)});
  EXPECT_EQ(Column(4), (QStringList{"120", " 99"}));
  m_sheet->CategoryList()->setCurrentIndex(kReportUricAcid);
  // Two category switches force two rebuilds over the same damaged file. Only the first report of
  // the damage may reach the user.
  m_sheet->CategoryList()->setCurrentIndex(kReportGlucose);
  Pump();
  EXPECT_EQ(m_warnings.size(), 1) << "said once, not at every rebuild";
}

TEST_F(ReportSheetTest, TablePagination) {
  struct Case {
    size_t rows;
    int pages;
  } cases[] = {{0, 1}, {1, 1}, {25, 1}, {26, 2}, {59, 2}, {60, 3}, {93, 3}, {94, 4}};
  for (const Case& c : cases) EXPECT_EQ(TablePageCount(c.rows), c.pages) << c.rows;
}

class ReportPrintTest : public ReportSheetTest {
 protected:
  // Prints through the sheet's print command into a PDF file, as "Print to file" does.
  QStringList PrintPages() {
    const QString pdf = m_dir.filePath("report.pdf");
    ReportDialogs dialogs;
    // In place of the printer dialog, this keeps the page count the sheet offered and sends the
    // output to a PDF in the temporary folder. The A4 size makes the page breaks independent of
    // the machine's default paper. Returning true stands for OK.
    dialogs.choosePrinter = [&](QWidget*, QPrinter& printer, int pages) {
      m_nDialogPages = pages;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      printer.setPageSize(QPageSize(QPageSize::A4));
      return true;
    };
    m_sheet->SetDialogs(dialogs);
    QTest::mouseClick(m_sheet->PrintButton(), Qt::LeftButton);
    Pump();
    return PdfPages(pdf);
  }
  void Results(int count) {
    std::vector<TestValue> results;
    for (int i = 0; i < count; ++i)
      results.push_back(Result(kGlucose, i + 1, CDateTime(At(2010, 1, 1, 0, 0).m_dt + i / 24.0), 60.0f + i));
    s.Download(ann, results);
  }
  QTemporaryDir m_dir;
  int m_nDialogPages = 0;
};

TEST_F(ReportPrintTest, PrintedPagesCarryTheTableRowsAndTheSummary) {
  s.Info(ann).m_strPatientNo = u"P-77";
  s.Info(ann).m_strHeight = u"";
  s.Download(ann, {Result(kGlucose, 1, At(2010, 7, 5, 7, 5), 126, u"before \"lunch\""),
                   Result(kGlucose, 2, At(2010, 7, 6, 19, 40), kValueLow), Result(kGlucose, 3, At(2010, 7, 7, 8, 0), 180)});
  Open();
  const QStringList pages = PrintPages();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(m_nDialogPages, 1);
  const QString page = pages[0];
  EXPECT_TRUE(page.contains("Sorvandix R-Ezazev Udazov Report"));
  EXPECT_TRUE(page.contains("User's name : Ann"));
  EXPECT_TRUE(page.contains("Patient's number : P-77"));
  EXPECT_TRUE(page.contains("Data number : 3"));
  EXPECT_TRUE(page.contains("(mg/dL)"));
  // On paper, dates and times are zero-padded ("2010/07/07 08:00"), unlike in the sheet's table.
  EXPECT_TRUE(page.contains(QRegularExpression(R"(1\s+Glucose\s+2010/07/07\s+08:00\s+180)")));
  EXPECT_TRUE(page.contains(QRegularExpression(R"(2\s+Glucose\s+2010/07/06\s+19:40\s+Low)")));
  EXPECT_TRUE(page.contains(QRegularExpression(R"(3\s+Glucose\s+2010/07/05\s+07:05\s+126\s+before "lunch")")));
  // Mean of 126 and 180 is 153.0; SD 38.2; the "Low" counts in the lowest band.
  EXPECT_TRUE(page.contains(QRegularExpression(R"(Mean\s+153\.0 mg/dL)")));
  // The deviation uses n − 1: the deviations are ±27, (27² + 27²) / 1 = 1458, and its square root
  // is about 38.18.
  EXPECT_TRUE(page.contains(QRegularExpression(R"(Standard deviation\s+38\.2 mg/dL)")));
  // One of three results is 33.3 %, so the "Low" counts toward the percentage even though it is
  // left out of the mean.
  EXPECT_TRUE(page.contains(QRegularExpression(R"(Very low \(below 54 mg/dL\)\s+33\.3 % \(1\))")));
  // The page number is printed between dashes at the foot of each page.
  EXPECT_TRUE(page.contains(QRegularExpression(R"(-\s+1\s+-)")));
  EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(ReportPrintTest, ARemarkStillBeingTypedIsPrintedAndStored) {
  s.Download(ann, {Result(kGlucose, 1, At(2010, 7, 5, 7, 5), 126)});
  Open();
  StartRemark(0, "typed, no Enter");  // a click on the print button ends the edit
  const QStringList pages = PrintPages();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(pages[0].contains(QRegularExpression(R"(1\s+Glucose\s+2010/07/05\s+07:05\s+126\s+typed, no Enter)")));
  // Printing also writes the unfinished remark to the store, not only to the page.
  EXPECT_EQ(StoredRemark(2010, 1), u"typed, no Enter");
}

TEST_F(ReportPrintTest, TwentySixRowsPutTheLastOnAPageOfItsOwn) {
  Results(26);
  Open();
  const QStringList pages = PrintPages();
  ASSERT_GE(pages.size(), 2);
  EXPECT_TRUE(pages[0].contains(QRegularExpression(R"(25\s+Glucose)")));
  EXPECT_FALSE(pages[0].contains(QRegularExpression(R"(26\s+Glucose)")));
  // A continued table page repeats the column header.
  EXPECT_TRUE(pages[1].contains("Index"));
  EXPECT_TRUE(pages[1].contains(QRegularExpression(R"(26\s+Glucose\s+2010/01/01\s+00:00\s+ 60)")));
  EXPECT_TRUE(pages[1].contains(QRegularExpression(R"(-\s+2\s+-)")));
  // The page count offered to the printer dialog must match the pages actually printed.
  EXPECT_EQ(pages.size(), m_nDialogPages);
}

TEST_F(ReportPrintTest, AnEmptyTablePrintsTheHeaderBlockAndThePageNumberOnly) {
  s.Info(ann).m_nLanguage = 1;
  Open();
  const QStringList pages = PrintPages();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(pages[0].contains(Text(kStrReportTitle + 1000)));
  EXPECT_TRUE(pages[0].contains(Text(kStrDataNumber + 1000) + " : 0"));
  // An empty table prints no column header at all.
  EXPECT_FALSE(pages[0].contains(Text(kStrColIndex + 1000)));
  EXPECT_TRUE(pages[0].contains(QRegularExpression(R"(-\s+1\s+-)")));
}

TEST_F(ReportPrintTest, APanelSummaryFlowsOverPagesOfItsOwn) {
  for (int panel = 0; panel < 2; ++panel) {
    std::vector<TestValue> records;
    for (int32_t category = kPanelCholesterol; category <= kPanelRiskFactor2; ++category)
      records.push_back(Result(category, panel, At(2010, 5, 1 + panel), 40.0f + category));
    s.Download(ann, records);
  }
  Open();
  m_sheet->CategoryList()->setCurrentIndex(kReportPanel);
  Pump();
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 14);
  // Seven blocks of nine lines need two pages after the table's.
  const QStringList pages = PrintPages();
  ASSERT_EQ(pages.size(), 3);
  EXPECT_EQ(m_nDialogPages, 3);
  EXPECT_TRUE(pages[0].contains(QRegularExpression(R"(14\s+Risk Factor 2)")));
  EXPECT_FALSE(pages[0].contains("Summary"));
  EXPECT_TRUE(pages[1].contains(QRegularExpression(R"(Summary\s+Cholesterol)")));
  EXPECT_TRUE(pages[2].contains("Summary"));
  EXPECT_TRUE(pages[2].contains(QRegularExpression(R"(Risk Factor 2\s+Number of results\s+2)")));
  for (int page = 0; page < 3; ++page)
    EXPECT_TRUE(pages[page].contains(QRegularExpression(QString(R"(-\s+%1\s+-)").arg(page + 1)))) << page;
}

QJsonDocument ReadWith(const char* script, const QString& path) {
  // The script gets the file path as its argument and must print JSON. If the run fails, the
  // document is empty and the callers' size checks fail.
  return QJsonDocument::fromJson(RunTool(kSystemPython, {"-c", script, path}).toUtf8());
}

class ReportExportTest : public ReportSheetTest {
 protected:
  void SetUp() override {
    ReportSheetTest::SetUp();
    // Language 1 makes the titles, headers and category names come from the ids shifted by 1000.
    s.Info(ann).m_nLanguage = 1;
    // The remark mixes CJK text, double quotes, a comma and an apostrophe, so both formats have to
    // quote and encode it correctly.
    s.Download(ann, {Result(kGlucose, 1, At(2010, 7, 5, 7, 5), 126, u"早餐後 \"two\" slices, it's fine"),
                     Result(kGlucose, 2, At(2010, 12, 31, 23, 59), kValueLow)});
    Open();
  }
  // Saves through the sheet's Save button, answering its dialog with `path` and `filter`.
  void Save(const QString& path, const QString& filter) {
    ReportDialogs dialogs;
    dialogs.chooseSaveFile = [&](QWidget*, const QString& title, const QStringList& filters, QString& chosen,
                                 QString& chosenFilter) {
      // The title and filters are kept for the checks. An empty path makes the dialog report a
      // cancel by returning false.
      m_title = title;
      m_filters = filters;
      if (path.isEmpty()) return false;
      chosen = path;
      chosenFilter = filter;
      return true;
    };
    m_sheet->SetDialogs(dialogs);
    QTest::mouseClick(m_sheet->ExportButton(), Qt::LeftButton);
    Pump();
  }
  QTemporaryDir m_dir;
  QString m_title;
  QStringList m_filters;
};

TEST_F(ReportExportTest, TheWorkbookHoldsTheTableRowsInTheAccountsLanguage) {
  const QString path = m_dir.filePath("report.xls");
  Save(path, CReportSheet::kXlsFilter);
  EXPECT_EQ(m_title, Text(kStrExportToExcelFile + 1000));
  EXPECT_EQ(m_filters, (QStringList{"Microsoft Excel files (*.xls)", "CSV (*.csv)"}));
  ASSERT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();

  const QJsonObject book = ReadWith(kReadWorkbook, path).object();
  EXPECT_EQ(book["sheets"].toArray().at(0).toString(), Text(kStrSheetTestResultTable + 1000));
  const QJsonArray rows = book["rows"].toArray();
  ASSERT_EQ(rows.size(), 3);
  QStringList header;
  for (const auto& cell : rows[0].toArray()) header << cell.toArray()[1].toString();
  // Each workbook cell reads back as a type, a value and, for dates, a format; the header keeps
  // only the value. The value column's header carries the unit, for example "(mg/dL)".
  EXPECT_EQ(header, (QStringList{Text(1304), Text(1305), Text(1306), Text(1307), Text(1308) + "(mg/dL)", Text(1309)}));

  const QJsonArray newest = rows[1].toArray();
  EXPECT_EQ(newest[0].toArray()[0].toString(), "number");
  EXPECT_EQ(newest[0].toArray()[1].toDouble(), 1.0);
  EXPECT_EQ(newest[1].toArray()[0].toString(), "date");
  // The date is stored as a real date cell with a display format, not as text.
  EXPECT_EQ(newest[1].toArray()[1].toString(), "2010-12-31");
  EXPECT_EQ(newest[1].toArray()[2].toString().toLower(), "yyyy/mm/dd");
  EXPECT_EQ(newest[2].toArray()[1].toString(), "23:59");
  EXPECT_EQ(newest[3].toArray()[1].toString(), Text(kStrGlucose + 1000));
  // A below-range result is exported as the word "Low" rather than a number.
  EXPECT_EQ(newest[4].toArray()[1].toString(), "Low");
  const QJsonArray older = rows[2].toArray();
  EXPECT_EQ(older[0].toArray()[1].toDouble(), 2.0);
  EXPECT_EQ(older[4].toArray()[1].toString(), "126");
  EXPECT_EQ(older[5].toArray()[1].toString(), QString::fromUtf16(u"早餐後 \"two\" slices, it's fine"));
}

TEST_F(ReportExportTest, TheCsvHoldsTheSameCells) {
  const QString path = m_dir.filePath("report.csv");
  Save(path, CReportSheet::kCsvFilter);
  ASSERT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();
  const QJsonArray rows = ReadWith(kReadCsv, path).array();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toArray()[4].toString(), Text(1308) + "(mg/dL)");
  QStringList older;
  for (const auto& cell : rows[2].toArray()) older << cell.toString();
  // In CSV, the date is written as zero-padded text, and the remark comes back whole despite its
  // quotes and comma.
  EXPECT_EQ(older, (QStringList{"2", "2010/07/05", "07:05", Text(kStrGlucose + 1000), "126",
                                QString::fromUtf16(u"早餐後 \"two\" slices, it's fine")}));
}

TEST_F(ReportExportTest, ARemarkStillBeingTypedIsSavedInTheFile) {
  StartRemark(0, "typed, no Enter");
  const QString path = m_dir.filePath("report.csv");
  Save(path, CReportSheet::kCsvFilter);
  const QJsonArray rows = ReadWith(kReadCsv, path).array();
  ASSERT_EQ(rows.size(), 3);
  // Row 0 is the newest result, record 2, so record 2 is the one whose remark must be stored.
  EXPECT_EQ(rows[1].toArray()[5].toString(), "typed, no Enter");
  EXPECT_EQ(StoredRemark(2010, 2), u"typed, no Enter");
}

TEST_F(ReportExportTest, ATypedExtensionDecidesTheFormatOverTheShownFilter) {
  // The workbook's filter is the one shown first: "report.csv" typed there must still be CSV.
  const QString csv = m_dir.filePath("typed.csv");
  Save(csv, CReportSheet::kXlsFilter);
  const QJsonArray rows = ReadWith(kReadCsv, csv).array();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[2].toArray()[4].toString(), "126");

  const QString xls = m_dir.filePath("typed.xls");
  Save(xls, CReportSheet::kCsvFilter);
  EXPECT_EQ(ReadWith(kReadWorkbook, xls).object()["rows"].toArray().size(), 3);

  // Any other name follows the filter, and is used as typed.
  const QString bare = m_dir.filePath("bare");
  Save(bare, CReportSheet::kCsvFilter);
  EXPECT_EQ(ReadWith(kReadCsv, bare).array().size(), 3);
  EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();
}

TEST_F(ReportExportTest, WhatCannotBeWrittenIsSaidAndNothingIsLeftHalfDone) {
  Save(QString(), CReportSheet::kXlsFilter);  // cancelled
  EXPECT_TRUE(m_warnings.isEmpty());
  // A cancelled save leaves no file and no warning behind.
  EXPECT_TRUE(QDir(m_dir.path()).isEmpty());

  // A folder where the file would go is not replaced.
  const QString taken = m_dir.filePath("taken.xls");
  ASSERT_TRUE(QDir().mkdir(taken));
  Save(taken, CReportSheet::kXlsFilter);
  // The existing folder is kept and the only message is kStrCanNotOverwrite in the account's
  // language.
  EXPECT_EQ(m_warnings, QStringList{Text(kStrCanNotOverwrite + 1000)});
  EXPECT_TRUE(QFileInfo(taken).isDir());

  // A folder that does not exist: the cause is shown, no file appears.
  m_warnings.clear();
  Save(m_dir.filePath("missing/report.xls"), CReportSheet::kXlsFilter);
  ASSERT_EQ(m_warnings.size(), 1);
  EXPECT_TRUE(m_warnings[0].startsWith(Text(kStrFileNotWritten + 1000) + "\n"));
  // The message is the fixed text, a line break, and a non-empty cause after it.
  EXPECT_GT(m_warnings[0].size(), Text(kStrFileNotWritten + 1000).size() + 1);
  // QDir::Files lists files only, so the "taken.xls" folder made earlier does not count here.
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
}

}  // namespace
}  // namespace tellumar::test
