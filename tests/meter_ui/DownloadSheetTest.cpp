// The download sheet against a simulated meter on a pty, over a store in a temporary folder.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>

#include "app/widgets/AccountDlg.h"
#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainWnd.h"
#include "uikit/Sheet.h"
#include "uikit/Warn.h"
#include "meter/sim/MeterSim.h"
#include "meter/widgets/DownloadSheet.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "store/TestDataList.h"
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/ColorListCtrl.h"
#include "uikit/Skin.h"
#include "uikit/WarningDlg.h"

namespace tellumar::test {
namespace {

// Every sheet gets this directory, so the link's device list never yields a Bluetooth meter.
class NoBluetooth : public IBluetoothDirectory {
 public:
  bool ListDevices(std::vector<BluetoothDevice>&) override { return false; }
};

// Four passes also run events that an earlier pass posted, such as updates queued from the worker
// and the repaints they cause; a single pass could leave them waiting.
void Pump() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Returns the first visible warning dialog among the top-level widgets, or null. Tests use it both
// to find a dialog and to wait until none is open.
CWarningDlg* OpenWarning() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dlg = qobject_cast<CWarningDlg*>(widget); dlg && dlg->isVisible()) return dlg;
  return nullptr;
}

// Answers the next warning dialog the sheet opens itself (they run in their own event loop),
// after `look` has seen it.
class WarningWatcher {
 public:
  explicit WarningWatcher(std::function<void(CWarningDlg*)> look = {}) : m_look(std::move(look)) {
    // Polls every 5 ms. The dialog runs its own event loop, and that loop keeps this timer firing.
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      CWarningDlg* dlg = OpenWarning();
      if (!dlg) return;
      // The message is recorded before `look` runs. `look` sees the sheet while the dialog is
      // still open, so it captures the state the user sees during the warning.
      messages << dlg->Message();
      if (m_look) m_look(dlg);
      // Ends the dialog's own loop with kWarnOk, which hands control back to the code that opened
      // it.
      dlg->done(kWarnOk);
    });
    m_timer.start();
  }
  QStringList messages;

 private:
  // The timer is a member and stops when the watcher is destroyed, so a watcher declared inside a
  // loop iteration answers only that iteration's dialogs.
  QTimer m_timer;
  std::function<void(CWarningDlg*)> m_look;
};

const QString kOrlanthName = QStringLiteral("Sorvandix Orlanth Meter");

class DownloadSheetTest : public ::testing::Test {
 protected:
  // Order matters: the store, the account list and Ann as the current account must all exist
  // before the sheet is built over them.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_store = std::make_unique<CStore>(m_dir.path().toStdString());
    m_list = m_store->LoadAccounts(0);
    m_ann = AddUser(u"Ann", 0);
    m_list->m_nCurrentAccountId = m_ann;
    // Warnings raised through the hook are collected and answered OK without any dialog. Dialogs
    // the sheet opens itself do not pass through here, which is why several tests expect
    // m_warnings to stay empty.
    SetWarningHook([this](int, const QString& message) {
      m_warnings << message;
      return kWarnOk;
    });
    m_sheet = std::make_unique<CDownloadSheet>(nullptr, *m_list, *m_store);
    m_sheet->Link().SetBluetoothDirectory(std::make_unique<NoBluetooth>());
    m_sheet->Link().SetSilentReadLimit(1);
    // The same 952x520 size that ExpectedPictureArea falls back to when no skin page exists.
    m_sheet->resize(952, 520);
    m_sheet->show();
    // Builds the texts for Ann now, so that each test starts from a sheet that has already been
    // shown.
    m_sheet->Refresh();
  }
  void TearDown() override {
    // The sheet is destroyed first, so its worker ends before the simulated meter's pty goes away.
    m_sheet.reset();
    m_meter.reset();
    SetWarningHook({});
  }

  int AddUser(const std::u16string& name, int language) {
    AccountInfo info = MakeDefaultAccountInfo(language, false);
    info.m_strName = name;
    m_list->AddAccount(std::make_unique<CAccount>(info), -1);
    // Reads the new account's id as m_nNextAccountId - 1 after AddAccount has run.
    return m_list->m_nNextAccountId - 1;
  }
  // Looks the account up on every call and returns a reference to the stored info, so changes the
  // sheet makes show through.
  AccountInfo& Ann() { return m_list->FindAccount(m_ann)->Info(); }

  // A meter serving `csv` (one result a line: category,record,yyyy-mm-dd hh:mm,value) on a pty
  // that the sheet takes for the cable's port.
  void Connect(sim::SimModel model, const char* csv) {
    sim::SimOptions options;
    options.model = model;
    std::string error;
    // A CSV that fails to parse stops the test with the parser's error text.
    ASSERT_TRUE(sim::ParseResults(csv, options.results, error)) << error;
    Connect(options);
  }
  void Connect(const sim::SimOptions& options) {
    m_meter = std::make_unique<sim::CMeterSim>(options);
    std::string error;
    ASSERT_TRUE(m_meter->Open(error)) << error;
    m_meter->Start();
    // The meter is already open and serving before the sheet is pointed at its slave path, so the
    // next Start can open it as the cable's port.
    m_sheet->Link().SetFixedPort(m_meter->SlavePath());
  }

  void ClickStart() {
    QTest::mouseClick(m_sheet->StartButton(), Qt::LeftButton);
    Pump();
  }
  // Start, then wait until the end of the download has reached the sheet.
  void Download() {
    ClickStart();
    // Waits up to 20 s until the sheet has stopped and no warning dialog is open, so the
    // end-of-download updates have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_sheet->IsRunning() && !OpenWarning(); }, 20000));
    Pump();
  }

  QStringList Row(int row) const {
    QStringList cells;
    for (int col = 0; col < 5; ++col) cells << m_sheet->Table()->GetItemText(row, col);
    return cells;
  }
  // Both sides are converted to RGB32, so the comparison does not depend on the pixel format that
  // grab or the skin produced.
  QImage PictureArea() const {
    return m_sheet->grab(CDownloadSheet::kPictureArea).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The picture area as the sheet must draw it for `model`.
  static QImage ExpectedPictureArea(int model) {
    // Falls back to a plain kLightPage fill when the skin has no "sheet_bg". The glucose-and-Dovr
    // model gets two meter pictures, Orlanth one, and every other model none.
    QPixmap page = SkinImage("sheet_bg");
    if (page.isNull()) {
      page = QPixmap(952, 520);
      page.fill(kLightPage);
    }
    QPainter painter(&page);
    if (model == kModelGlucoseDovr) {
      painter.drawPixmap(CDownloadSheet::kGlucosePos, SkinImage("meter_glucose"));
      painter.drawPixmap(CDownloadSheet::kDovrPos, SkinImage("meter_dovr"));
    } else if (model == kModelOrlanth) {
      painter.drawPixmap(CDownloadSheet::kOrlanthPos, SkinImage("meter_orlanth"));
    }
    painter.end();
    return page.copy(CDownloadSheet::kPictureArea).toImage().convertToFormat(QImage::Format_RGB32);
  }

  void ClickChoice(bool manual) {
    // On the explanation text: the whole box takes the click.
    QTest::mouseClick(m_sheet->Choice(manual), Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    Pump();
  }

  // Declared first and so destroyed last: the temporary folder outlives the store and the sheet
  // that write into it.
  QTemporaryDir m_dir;
  std::unique_ptr<CStore> m_store;
  std::unique_ptr<CAccountList> m_list;
  int m_ann = -1;
  QStringList m_warnings;
  std::unique_ptr<sim::CMeterSim> m_meter;
  std::unique_ptr<CDownloadSheet> m_sheet;
};

TEST_F(DownloadSheetTest, FramedMeterFillsTheTableRowByRowAndKeepsTheResults) {
  Connect(sim::SimModel::Orlanth,
          "0,1,2010-03-04 08:15,99\n"
          "0,2,2010-03-05 12:30,140\n"
          "1,1,2009-12-31 23:59,56\n");
  std::vector<int> inserted;
  bool busyAtFirstRow = false, startLookAtFirstRow = true;
  QObject::connect(m_sheet->Table()->model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) {
                     // Each rowsInserted signal carries exactly one row, so the table grows one
                     // row per result.
                     EXPECT_EQ(first, last);
                     inserted.push_back(first);
                     if (inserted.size() == 1) {
                       // A maximum of 0 puts QProgressBar into its busy indicator.
                       busyAtFirstRow = m_sheet->ProgressBar()->maximum() == 0;
                       startLookAtFirstRow = m_sheet->StartButton()->m_bEnabled;
                     }
                   });
  Download();

  EXPECT_EQ(inserted, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(busyAtFirstRow);
  EXPECT_FALSE(startLookAtFirstRow);
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 3);
  // The record number is padded to seven characters and the value to three.
  EXPECT_EQ(Row(0), QStringList({"      1", "Glucose", "2010/3/4", "08:15", " 99"}));
  EXPECT_EQ(Row(1), QStringList({"      2", "Glucose", "2010/3/5", "12:30", "140"}));
  // The raw uric acid value 56 is shown as 5.6.
  EXPECT_EQ(Row(2), QStringList({"      1", "Uric Acid", "2009/12/31", "23:59", "5.6"}));
  // The expected status gives the last row's record number and category, with a date range that
  // spans all three rows.
  EXPECT_EQ(m_sheet->StatusText(), "Download 1 Uric acid data (2009/12/31 ~ 2010/03/05)");

  EXPECT_EQ(m_sheet->MeterModel(), kModelOrlanth);
  EXPECT_EQ(m_sheet->ModelList()->currentText(), kOrlanthName);
  EXPECT_TRUE(m_sheet->StartButton()->m_bEnabled);
  EXPECT_NE(m_sheet->ProgressBar()->maximum(), 0);
  EXPECT_TRUE(m_sheet->CanLeave());
  EXPECT_TRUE(m_warnings.isEmpty());

  // The account learnt its years and stamp, and they are on disk already.
  EXPECT_EQ(Ann().m_nFirstYear, 2009);
  EXPECT_EQ(Ann().m_nLastYear, 2010);
  EXPECT_TRUE(Ann().m_dtLastUpdate > CDateTime::FromParts(2000, 1, 1));
  // A second CStore over the same folder proves the years were written to disk, not only kept in
  // memory.
  auto reread = CStore(m_dir.path().toStdString()).LoadAccounts(0);
  ASSERT_NE(reread->FindAccount(m_ann), nullptr);
  EXPECT_EQ(reread->FindAccount(m_ann)->Info().m_nFirstYear, 2009);
  EXPECT_EQ(reread->FindAccount(m_ann)->Info().m_nLastYear, 2010);
  std::unique_ptr<CTestDataList> year2010;
  // Only two of the three results are from 2010; the third is filed under 2009.
  ASSERT_TRUE(m_store->LoadYear(m_list->FindAccount(m_ann), 2010, year2010));
  EXPECT_EQ(year2010->GetCount(), 2u);
}

TEST_F(DownloadSheetTest, TextMeterIsTheGlucoseAndDovrModel) {
  sim::SimOptions options;
  options.model = sim::SimModel::Dovr;
  std::string error;
  ASSERT_TRUE(sim::ParseResults("1,1,2011-05-06 07:08,56\n1,2,2011-05-07 19:20,Hi.\n", options.results, error));
  Connect(options);
  Download();

  EXPECT_EQ(m_sheet->MeterModel(), kModelGlucoseDovr);
  EXPECT_EQ(m_sheet->ModelList()->currentText(), "Sorvandix Glucose Meter and Dovr Meter");
  ASSERT_EQ(m_sheet->Table()->GetItemCount(), 2);
  // mid(1) drops the record number column.
  EXPECT_EQ(Row(0).mid(1), QStringList({"Uric Acid", "2011/5/6", "07:08", "5.6"}));
  // The meter's "Hi." result is shown as "High".
  EXPECT_EQ(Row(1).mid(1), QStringList({"Uric Acid", "2011/5/7", "19:20", "High"}));
  EXPECT_EQ(m_sheet->StatusText(), "Download 2 Uric acid data (2011/05/06 ~ 2011/05/07)");
  EXPECT_EQ(PictureArea(), ExpectedPictureArea(kModelGlucoseDovr));
}

TEST_F(DownloadSheetTest, SecondStartWhileRunningIsIgnoredAndLeavingIsRefusedUntilTheEnd) {
  Connect(sim::SimModel::Orlanth, "0,1,2010-03-04 08:15,99\n0,2,2010-03-05 12:30,140\n");
  // Nothing posted by the worker is applied before the event loop runs again.
  m_sheet->Start();
  ASSERT_TRUE(m_sheet->IsRunning());
  m_sheet->Start();
  EXPECT_TRUE(m_sheet->IsRunning());
  EXPECT_FALSE(m_sheet->CanLeave());
  // The second Start warns through the hook and does not start another download.
  EXPECT_EQ(m_warnings, QStringList({"Download procedure is not complete. Please wait."}));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_sheet->IsRunning(); }, 20000));
  Pump();
  EXPECT_TRUE(m_sheet->CanLeave());
  // Finishing the download adds no further warning.
  EXPECT_EQ(m_warnings.size(), 1);
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 2);
}

TEST_F(DownloadSheetTest, FailedConnectionWarnsWithTheStartButtonBack) {
  struct Case {
    const char* name;
    bool cable;  // false: no USB serial device at all
    const char* status;
  } cases[] = {
      {"no cable", false, "USB data transfer line is not found"},
      {"no meter on the port", true, "Connect to meter fail"},
  };
  // An empty sysfs root, so the search for a USB serial device finds nothing.
  QTemporaryDir emptySysfs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cable) {
      // A path inside the temporary folder that no file ever takes.
      m_sheet->Link().SetFixedPort(m_dir.filePath("ttyUSB7").toStdString());  // no such device
    } else {
      // With the fixed port cleared, the link has to search the sysfs root set on the next line.
      m_sheet->Link().SetFixedPort("");
      m_sheet->Link().SetSysfsRoot(emptySysfs.path().toStdString());
    }
    // Each starts at the opposite of its expected value, so passing assertions prove the look
    // callback really ran.
    bool startLook = false, running = true;
    QString status;
    WarningWatcher watcher([&](CWarningDlg*) {
      startLook = m_sheet->StartButton()->m_bEnabled;
      running = m_sheet->IsRunning();
      status = m_sheet->StatusText();
    });
    ClickStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.messages.isEmpty() && !OpenWarning(); }, 20000));
    Pump();

    EXPECT_EQ(watcher.messages, QStringList({"Meter is not correctly connected"}));
    EXPECT_TRUE(startLook);
    EXPECT_FALSE(running);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(m_sheet->StatusText(), c.status);
    EXPECT_NE(m_sheet->ProgressBar()->maximum(), 0);
    EXPECT_EQ(m_sheet->Table()->GetItemCount(), 0);
    EXPECT_TRUE(m_sheet->CanLeave());
    EXPECT_EQ(Ann().m_nFirstYear, -1);
  }
  // Connection failures reach the user through the sheet's own dialogs, never through the hook.
  EXPECT_TRUE(m_warnings.isEmpty());
}

TEST_F(DownloadSheetTest, EmptyMeterHasNoDataToDownload) {
  Connect(sim::SimModel::Orlanth, "");
  // The stamp is kept so the test can show that an empty download leaves it unchanged.
  const CDateTime stamp = Ann().m_dtLastUpdate;
  Download();
  EXPECT_EQ(m_sheet->StatusText(), "No data to download");
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 0);
  EXPECT_EQ(m_sheet->MeterModel(), kModelOrlanth);
  EXPECT_EQ(Ann().m_nFirstYear, -1);
  EXPECT_EQ(Ann().m_dtLastUpdate.m_dt, stamp.m_dt);
}

TEST_F(DownloadSheetTest, MissingAccountOnlySaysSoInTheSystemLanguage) {
  // Nobody is logged in that the list knows, so the system's language speaks.
  m_list->m_nSystemLanguage = kLanguageTraditionalChinese;
  // No account in the list has id 999, so Start gives up before any worker runs.
  m_list->m_nCurrentAccountId = 999;
  m_sheet->Start();
  EXPECT_FALSE(m_sheet->IsRunning());
  Pump();
  EXPECT_EQ(m_sheet->StatusText(), Text(kStrGetAccountInformationFail + kLanguageTraditionalChinese));
  EXPECT_TRUE(m_sheet->StartButton()->m_bEnabled);
}

TEST_F(DownloadSheetTest, ChoicesAndTheDetectedModelDecideThePicture) {
  const QImage none = ExpectedPictureArea(kModelNone);
  EXPECT_EQ(PictureArea(), none);

  // A click on the checked choice keeps it checked: the pair behaves as radio buttons.
  ClickChoice(false);
  EXPECT_TRUE(m_sheet->Choice(false)->m_bChecked);
  EXPECT_FALSE(m_sheet->Choice(true)->m_bChecked);
  // The model list stays disabled unless the manual choice is checked.
  EXPECT_FALSE(m_sheet->ModelList()->isEnabled());

  ClickChoice(true);
  EXPECT_TRUE(m_sheet->IsManual());
  EXPECT_TRUE(m_sheet->Choice(true)->m_bChecked);
  EXPECT_FALSE(m_sheet->Choice(false)->m_bChecked);
  EXPECT_TRUE(m_sheet->ModelList()->isEnabled());
  EXPECT_EQ(m_sheet->MeterModel(), kModelGlucoseDovr);
  EXPECT_EQ(PictureArea(), ExpectedPictureArea(kModelGlucoseDovr));

  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
  // pick would emit it.
  m_sheet->ModelList()->setCurrentIndex(kModelVeskari);
  emit m_sheet->ModelList()->activated(kModelVeskari);
  EXPECT_EQ(m_sheet->MeterModel(), kModelVeskari);
  EXPECT_EQ(PictureArea(), none);

  // The download detects the meter whatever was chosen.
  Connect(sim::SimModel::Orlanth, "0,1,2010-03-04 08:15,99\n");
  Download();
  EXPECT_EQ(m_sheet->ModelList()->currentText(), kOrlanthName);
  EXPECT_EQ(m_sheet->MeterModel(), kModelOrlanth);
  EXPECT_EQ(PictureArea(), ExpectedPictureArea(kModelOrlanth));

  ClickChoice(false);
  EXPECT_FALSE(m_sheet->IsManual());
  // Switching back to automatic detection clears the detected model as well.
  EXPECT_EQ(m_sheet->MeterModel(), kModelNone);
  EXPECT_FALSE(m_sheet->ModelList()->isEnabled());
  EXPECT_EQ(PictureArea(), none);
}

TEST_F(DownloadSheetTest, LanguageChangeRebuildsTheTextsAndOpeningClearsTheResults) {
  // A row and a status are planted so the test can see whether the focus events keep or clear
  // them.
  m_sheet->Table()->InsertItem(0, "      1");
  m_sheet->OnStatus(u"Download 1 Glucose data (2010/03/04 ~ 2010/03/04)");
  Pump();

  // Focus that comes back from a dialog or another window keeps the results.
  QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  // Focus that returns with ActiveWindowFocusReason is treated as coming back; the
  // OtherFocusReason event below is treated as opening the page.
  QApplication::sendEvent(m_sheet.get(), &back);
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 1);
  EXPECT_FALSE(m_sheet->StatusText().isEmpty());

  Ann().m_nLanguage = 1;
  QFocusEvent opened(QEvent::FocusIn, Qt::OtherFocusReason);
  QApplication::sendEvent(m_sheet.get(), &opened);
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), 0);
  EXPECT_TRUE(m_sheet->StatusText().isEmpty());
  // The shown language is reported as an offset of 1000 per language, the same offset that string
  // ids use at 866.
  EXPECT_EQ(m_sheet->ShownLanguage(), 1000);
  EXPECT_EQ(m_sheet->TitleText(), Text(1190));
  EXPECT_EQ(m_sheet->ExplanationText(false), Text(1191));
  EXPECT_EQ(m_sheet->ExplanationText(true), Text(1192));
  EXPECT_EQ(m_sheet->StartButton()->Caption(), Text(1284));
  EXPECT_EQ(m_sheet->StartButton()->toolTip(), Text(1283));
  ASSERT_EQ(m_sheet->Table()->columnCount(), 5);
  const int widths[5] = {60, 120, 100, 80, 90};
  for (int col = 0; col < 5; ++col) {
    // The five header texts are the consecutive ids 1159 to 1163.
    EXPECT_EQ(m_sheet->Table()->horizontalHeaderItem(col)->text(), Text(1159 + col));
    EXPECT_EQ(m_sheet->Table()->columnWidth(col), widths[col]);
  }
  // The model names are the meters' own and stay as they are.
  EXPECT_EQ(m_sheet->ModelList()->itemText(1), kOrlanthName);

  // The same user in the same language again: the texts are left as they are.
  m_sheet->Table()->horizontalHeaderItem(0)->setText("stale");
  m_sheet->Refresh();
  EXPECT_EQ(m_sheet->Table()->horizontalHeaderItem(0)->text(), "stale");

  // Another user with the same language: the account id alone makes the texts rebuilt.
  const int mei = AddUser(u"Mei", 1);
  m_list->m_nCurrentAccountId = mei;
  // Mei has the same language as Ann, so only the changed account id can cause the rebuild checked
  // below.
  m_sheet->Refresh();
  EXPECT_EQ(m_sheet->ShownAccountId(), mei);
  EXPECT_EQ(m_sheet->ShownLanguage(), 1000);
  EXPECT_EQ(m_sheet->Table()->horizontalHeaderItem(0)->text(), Text(1159));
}

TEST_F(DownloadSheetTest, NoTextIsCutOffInAnyLanguage) {
  const QFontMetrics buttonFont(VerdanaFont(12, true));
  const QFontMetrics headerFont(VerdanaFont(13, true));
  for (int language = 0; language <= 2; ++language) {
    SCOPED_TRACE(language);
    Ann().m_nLanguage = language;
    m_sheet->Refresh();
    const int offset = language * 1000;
    // The longest status lines a download writes: a row's, and the last lines of a download
    // that did not read everything.
    const QStringList statuses = {
        Text(kStrDownload + offset) + " 65535 " + Text(kStrMultiFunctionData + offset) + " (2009/01/03 ~ 2012/12/30)",
        Text(kStrDownloadIncomplete + offset).replace("%d", "65535"),
        Text(kStrDownloadIncompleteUncounted + offset), Text(kStrDownloadStopped + offset)};
    for (const QString& status : statuses) {
      m_sheet->OnStatus(status.toStdU16String());
      Pump();
      for (QLabel* label : m_sheet->Labels()) {
        SCOPED_TRACE(label->text().toStdString());
        // The same word-wrap and alignment flags the label draws with, so the measured size
        // matches what is shown.
        const int flags = (label->wordWrap() ? Qt::TextWordWrap : 0) | int(label->alignment());
        const QRect needed = QFontMetrics(label->font()).boundingRect(label->contentsRect(), flags, label->text());
        EXPECT_LE(needed.height(), label->contentsRect().height());
        EXPECT_LE(needed.width(), label->contentsRect().width());
      }
    }
    // Nothing stands on anything else.
    QList<QWidget*> parts = {m_sheet->ModelList(), m_sheet->StartButton(), m_sheet->ProgressBar(), m_sheet->Table()};
    for (QLabel* label : m_sheet->Labels()) parts << label;
    for (QWidget* a : parts) {
      for (QWidget* b : parts) {
        const QRect ra(a->mapTo(m_sheet.get(), QPoint(0, 0)), a->size());
        const QRect rb(b->mapTo(m_sheet.get(), QPoint(0, 0)), b->size());
        // Both rectangles are in sheet coordinates, so widgets with different parents can be
        // compared.
        if (a == b) continue;
        EXPECT_FALSE(ra.intersects(rb)) << a->objectName().toStdString() << " " << b->objectName().toStdString();
      }
    }
    EXPECT_LE(m_sheet->ModelList()->sizeHint().width(), m_sheet->ModelList()->width());
    // Leaves 8 pixels of margin inside the button and 4 inside each column header.
    EXPECT_LE(buttonFont.horizontalAdvance(m_sheet->StartButton()->Caption()), m_sheet->StartButton()->width() - 8);
    for (int col = 0; col < 5; ++col)
      EXPECT_LE(headerFont.horizontalAdvance(m_sheet->Table()->horizontalHeaderItem(col)->text()),
                m_sheet->Table()->columnWidth(col) - 4);
  }
}

TEST_F(DownloadSheetTest, PortWithoutPermissionAlsoShowsTheRemedy) {
  DownloadResult result;
  result.outcome = DownloadOutcome::NotConnected;
  // EACCES on the port is the one open error that comes with a remedy naming the group.
  result.portError = PortOpenError{EACCES, "/dev/ttyUSB0", "dialout"};
  bool fits = false;
  WarningWatcher watcher([&](CWarningDlg* dlg) {
    const QLabel* label = dlg->MessageLabel();
    const QRect needed = QFontMetrics(label->font()).boundingRect(label->contentsRect(),
                                                                  Qt::TextWordWrap | Qt::AlignHCenter, label->text());
    // Measured while the dialog is still open, since the label is only reachable then.
    fits = needed.height() <= label->contentsRect().height();
  });
  m_sheet->OnFinished(result);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.messages.isEmpty() && !OpenWarning(); }, 5000));
  EXPECT_EQ(watcher.messages, QStringList({QString::fromStdString(PortPermissionHint(result.portError))}));
  EXPECT_TRUE(watcher.messages[0].contains("dialout"));
  EXPECT_TRUE(fits);

  // Any other failure to open has nothing to add to "Meter is not correctly connected".
  result.portError = PortOpenError{ENOENT, "/dev/ttyUSB0", ""};
  // Opening with ENOENT has no remedy, so the watcher sees no second dialog.
  m_sheet->OnFinished(result);
  Pump();
  EXPECT_EQ(watcher.messages.size(), 1);
}

TEST_F(DownloadSheetTest, DestroyedWhileTheWorkerWaitsForTheWarning) {
  // However far the worker got (not connected yet, or waiting for the warning to be closed),
  // destroying the sheet lets it end and joins it.
  for (int round = 0; round < 5; ++round) {
    auto sheet = std::make_unique<CDownloadSheet>(nullptr, *m_list, *m_store);
    sheet->Link().SetBluetoothDirectory(std::make_unique<NoBluetooth>());
    // A missing port, so in each round the worker either has not connected yet or is waiting on
    // its warning.
    sheet->Link().SetFixedPort(m_dir.filePath("ttyUSB9").toStdString());
    sheet->Start();
    EXPECT_TRUE(sheet->IsRunning());
    // Destroyed right after Start; the destructor has to let the worker finish and join it.
    sheet.reset();
  }
  Pump();
  // No warning dialog survives its sheet.
  EXPECT_EQ(OpenWarning(), nullptr);
}

TEST_F(DownloadSheetTest, DestroyedWhileReadingStopsAndKeepsWhatItRead) {
  sim::SimOptions options;
  options.model = sim::SimModel::Orlanth;
  options.results = sim::GenerateResults(options.model, 11, 150);
  // Paced results leave the download still reading when the sheet is destroyed a few lines below.
  options.pace = true;  // the line's own speed: the download is still reading when the sheet goes
  Connect(options);
  m_sheet->Start();
  // Also stops waiting if the download ends before any row arrives, so the test cannot hang.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sheet->Table()->GetItemCount() > 0 || !m_sheet->IsRunning(); }, 20000));
  m_sheet.reset();
  // The worker stopped, saved every year it read and the account learnt them, on disk too.
  int stored = 0;
  // Adds up the records stored for each year from 2009 to 2012, whichever of those years the
  // reading reached.
  for (int year = 2009; year <= 2012; ++year) {
    std::unique_ptr<CTestDataList> list;
    ASSERT_TRUE(m_store->LoadYear(m_list->FindAccount(m_ann), year, list));
    stored += static_cast<int>(list->GetCount());
  }
  EXPECT_GT(stored, 0);
  EXPECT_NE(Ann().m_nFirstYear, -1);
  auto reread = CStore(m_dir.path().toStdString()).LoadAccounts(0);
  ASSERT_NE(reread->FindAccount(m_ann), nullptr);
  EXPECT_EQ(reread->FindAccount(m_ann)->Info().m_nFirstYear, Ann().m_nFirstYear);
  EXPECT_EQ(reread->FindAccount(m_ann)->Info().m_nLastYear, Ann().m_nLastYear);
}

// The program as the user runs it: a store with Ann, the demo meter on the port the environment
// names, the main window with Ann logged in and the download page open.
class ProgramRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_store = std::make_unique<CStore>(m_dir.path().toStdString());
    auto list = m_store->LoadAccounts(0);
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_strName = u"Ann";
    list->AddAccount(std::make_unique<CAccount>(info), -1);
    m_ann = list->m_nNextAccountId - 1;
    // The list is moved into the window by Open, so it is used only until then.
    m_list = std::move(list);
  }
  void TearDown() override {
    // The window goes before the meter stops, so a running download never reads from a port that
    // has been closed.
    m_window.reset();
    if (m_meter) m_meter->Stop();
  }

  void Open(const sim::SimOptions& options) {
    m_meter = std::make_unique<sim::CMeterSim>(options);
    std::string error;
    ASSERT_TRUE(m_meter->Open(error)) << error;
    m_meter->Start();
    // Set before the window exists, because the download page reads it when it is first opened.
    qputenv("TELLUMAR_METER_PORT", QByteArray::fromStdString(m_meter->SlavePath()));
    m_window = std::make_unique<CMainWnd>(*m_store, std::move(m_list));
    m_window->show();
    bool loggedIn = false;
    QTimer login;
    login.setInterval(5);
    // Answers the login dialog that the main window opens: it makes Ann current, then closes the
    // dialog as logged in.
    QObject::connect(&login, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CAccountDlg*>(QApplication::activeModalWidget())) {
        login.stop();
        m_window->Accounts().m_nCurrentAccountId = m_ann;
        dlg->done(CAccountDlg::kLoggedIn);
        loggedIn = true;
      }
    });
    login.start();
    // Passes only once the login has happened and no modal dialog is left open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedIn && !QApplication::activeModalWidget(); }, 5000));

    // The download page reads the variable when it is first opened, as in the demo, where it is
    // set for the whole run.
    m_window->ShowPage(kPageDownload, 0);
    qunsetenv("TELLUMAR_METER_PORT");
    m_sheet = static_cast<CDownloadSheet*>(m_window->FunctionPage()->Sheet(kPageDownload));
    ASSERT_TRUE(m_sheet->isVisible());
  }

  // What `tellumar-cli records Ann` lists, one line a record, in a fixed language.
  QStringList CliRecords() {
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANG, LC_ALL and an empty LANGUAGE pin the CLI's output to one language whatever the test
    // machine uses.
    environment.insert("LANG", "C.UTF-8");
    environment.insert("LC_ALL", "C.UTF-8");
    environment.insert("LANGUAGE", "");
    cli.setProcessEnvironment(environment);
    cli.start(TELLUMAR_CLI_PATH, {"--documents", m_dir.path(), "records", "Ann"});
    EXPECT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty());
    if (!lines.isEmpty()) {
      // The first output line is the column header, beginning with "year" and a tab; it is dropped
      // so only records are counted.
      EXPECT_TRUE(lines[0].startsWith("year\t"));
      lines.removeFirst();
    }
    return lines;
  }

  QTemporaryDir m_dir;
  std::unique_ptr<CStore> m_store;
  std::unique_ptr<CAccountList> m_list;
  int m_ann = -1;
  std::unique_ptr<sim::CMeterSim> m_meter;
  std::unique_ptr<CMainWnd> m_window;
  CDownloadSheet* m_sheet = nullptr;
};

// The main road: press Start against the demo meter, close the program and find every result
// with tellumar-cli.
TEST_F(ProgramRoad, ResultsDownloadedInTheProgramAreFoundByTheCommandLine) {
  sim::SimOptions options;
  options.model = sim::SimModel::Orlanth;
  options.results = sim::GenerateResults(options.model, 2014, 60);
  Open(options);
  int rows = 0, records = 0;
  for (const sim::SimResult& r : m_meter->SentResults()) {
    // A category 5 result fills three table rows and is stored as seven records; every other
    // result gives one of each.
    rows += r.category == 5 ? 3 : 1;
    records += r.category == 5 ? 7 : 1;  // a panel's three values and the four derived ones
  }

  QTest::mouseClick(m_sheet->StartButton(), Qt::LeftButton);
  // Waits first for the download to start, so the wait that follows cannot succeed before it has
  // even begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sheet->IsRunning(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_sheet->IsRunning(); }, 20000));
  Pump();
  EXPECT_EQ(m_sheet->Table()->GetItemCount(), rows);
  EXPECT_EQ(m_sheet->MeterModel(), kModelOrlanth);
  // close must return true, meaning the window accepted the close even though it was idle.
  EXPECT_TRUE(m_window->close());
  m_window.reset();
  m_meter->Stop();

  EXPECT_EQ(CliRecords().size(), records);
}

// Closing the window while the meter is still sending stops the download at its next exchange;
// what it read is on disk and the account file knows its years.
TEST_F(ProgramRoad, ClosingTheWindowDuringADownloadKeepsWhatItRead) {
  sim::SimOptions options;
  options.model = sim::SimModel::Glucose;  // the line meter at 9600 baud: seconds for its results
  // Dates stay valid: k=29 gives month 2, day 2, and the last k=149 gives month 6, day 10. The
  // values run from 100 to 249.
  for (int k = 0; k < 150; ++k) options.results.push_back({0, k + 1, 2011, 1 + k / 28, 1 + k % 28, 7, 30, 100 + k});
  options.pace = true;
  Open(options);

  QTest::mouseClick(m_sheet->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sheet->Table()->GetItemCount() >= 3; }, 20000));
  ASSERT_TRUE(m_sheet->IsRunning());
  EXPECT_TRUE(m_window->close());
  // The download has already stopped by the time close returns.
  EXPECT_FALSE(m_sheet->IsRunning());
  const int shown = m_sheet->Table()->GetItemCount();
  m_window.reset();
  m_meter->Stop();

  const QStringList records = CliRecords();
  // Every row shown on the table was saved, and the download stopped before it read all 150
  // results.
  EXPECT_GE(records.size(), shown);
  EXPECT_LT(records.size(), 150);
  CStore reread(m_dir.path().toStdString());
  auto accounts = reread.LoadAccounts(0);
  ASSERT_NE(accounts->FindAccount(m_ann), nullptr);
  // All of the results are dated 2011, so both recorded years must be 2011.
  EXPECT_EQ(accounts->FindAccount(m_ann)->Info().m_nFirstYear, 2011);
  EXPECT_EQ(accounts->FindAccount(m_ann)->Info().m_nLastYear, 2011);
}

}  // namespace
}  // namespace tellumar::test
