// The shell driven through its real widgets over a store in a temporary documents folder.

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "text/StringIds.h"
#include "text/StringTable.h"
#include "app/widgets/AccountDlg.h"
#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainPage.h"
#include "app/widgets/MainWnd.h"
#include "meter/sim/MeterSim.h"
#include "meter/widgets/DownloadSheet.h"
#include "uikit/ColorListCtrl.h"
#include "settings/widgets/SettingSheet.h"
#include "tests/app/ShellFixture.h"
#include "uikit/BmpButton.h"
#include "uikit/WarningDlg.h"

namespace tellumar::test {
namespace {

// Copies a combo box's entry texts in index order, so a whole list can be compared in one
// expectation.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Each case expects the window centred in the available area, offset by the area's own origin: for
// 1280x994, (1280-1024)/2 = 128 and (994-746)/2 = 124; with the area starting at x 60, 60 +
// (1860-1024)/2 = 478 and (1080-746)/2 = 167; an area smaller than the window gives (0, 0) rather
// than negative coordinates.
TEST(MainWindowGeometry, OpensCentredAboveTheTaskbar) {
  struct Case {
    QRect available;
    QPoint expected;
  } cases[] = {
      {QRect(0, 0, 1280, 994), QPoint(128, 124)},     // taskbar at the bottom, top edge at 994
      {QRect(0, 0, 1920, 1040), QPoint(448, 147)},
      {QRect(60, 0, 1860, 1080), QPoint(478, 167)},   // taskbar on the left
      {QRect(0, 0, 800, 600), QPoint(0, 0)},          // a screen smaller than the window
  };
  // The failure message names the failing case by its available width.
  for (const Case& c : cases)
    EXPECT_EQ(CMainWnd::WindowPosition(c.available, QSize(1024, 746)), c.expected) << c.available.width();
}

// The shape is a 26-point polygon; filled with the winding rule, it must hold the centre and a
// point on the top edge past the bevel, but not the points near the top-left and bottom-right
// corners of the 1024x746 window.
TEST(MainWindowGeometry, ShapeCutsTheCornersOnly) {
  const QRegion shape(CMainWnd::WindowShape(), Qt::WindingFill);
  EXPECT_EQ(CMainWnd::WindowShape().size(), 26);
  EXPECT_TRUE(shape.contains(QPoint(512, 373)));
  EXPECT_TRUE(shape.contains(QPoint(20, 1)));
  EXPECT_FALSE(shape.contains(QPoint(1, 1)));       // bevelled top-left corner
  EXPECT_FALSE(shape.contains(QPoint(1022, 744)));  // and bottom-right
}

using LoginDialog = ShellFixture;

// Users are added as Zoe, Bob, Al, and the name list must keep that order rather than sort it.
TEST_F(LoginDialog, OffersUsersInListOrderAndNumbersOnlyWhenSet) {
  AddUser(u"Zoe");
  const int bob = AddUser(u"Bob", u"B-2");
  AddUser(u"Al", u"");
  CAccountDlg dlg(nullptr, *m_list);
  dlg.show();
  EXPECT_EQ(Items(dlg.NameList()), QStringList({"Zoe", "Bob", "Al"}));
  // Zoe and Al have empty numbers, so the number list holds only Bob's B-2.
  EXPECT_EQ(Items(dlg.NumberList()), QStringList({"B-2"}));
  // Picking by name is the starting choice, with only the name list enabled.
  EXPECT_TRUE(dlg.ByName()->isChecked());
  EXPECT_TRUE(dlg.NameList()->isEnabled());
  EXPECT_FALSE(dlg.NumberList()->isEnabled());

  // The label beside a radio picks it, as does the radio itself.
  Click(dlg.findChild<QLabel*>(QString::number(CAccountDlg::IDC_NUMBER_LABEL)));
  // Clicking the number label switches both radios and swaps which of the two lists is enabled.
  EXPECT_TRUE(dlg.ByNumber()->isChecked());
  EXPECT_FALSE(dlg.ByName()->isChecked());
  EXPECT_TRUE(dlg.NumberList()->isEnabled());
  EXPECT_FALSE(dlg.NameList()->isEnabled());

  // Login by number logs in the owner of the shown number, Bob, and ends the dialog with
  // kLoggedIn.
  Click(dlg.Button(CAccountDlg::IDC_LOGIN));
  EXPECT_EQ(dlg.result(), CAccountDlg::kLoggedIn);
  EXPECT_EQ(m_list->m_nCurrentAccountId, bob);
}

TEST_F(LoginDialog, LogsInByNameWithTheChosenEntry) {
  AddUser(u"Ann");
  const int anna = AddUser(u"Anna");
  CAccountDlg dlg(nullptr, *m_list);
  dlg.show();
  // Index 1 is Anna; the login must take this chosen entry even though the first entry's name,
  // Ann, is a prefix of hers.
  dlg.NameList()->setCurrentIndex(1);
  Click(dlg.Button(CAccountDlg::IDC_LOGIN));
  EXPECT_EQ(dlg.result(), CAccountDlg::kLoggedIn);
  EXPECT_EQ(m_list->m_nCurrentAccountId, anna);
}

// With no accounts, both lists are empty, Login leaves the dialog open, and New user closes it
// with kNewUser and no current account (-1).
TEST_F(LoginDialog, FirstStartHasEmptyListsAndLoginDoesNothing) {
  CAccountDlg dlg(nullptr, *m_list);
  dlg.show();
  EXPECT_EQ(dlg.NameList()->count(), 0);
  EXPECT_EQ(dlg.NumberList()->count(), 0);
  Click(dlg.Button(CAccountDlg::IDC_LOGIN));
  EXPECT_TRUE(dlg.isVisible());
  Click(dlg.Button(CAccountDlg::IDC_NEW_USER));
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), CAccountDlg::kNewUser);
  EXPECT_EQ(m_list->m_nCurrentAccountId, -1);
}

TEST_F(LoginDialog, EnterIsNewUserWithoutTouchingTheAccountAndEscapeIsIgnored) {
  const int ann = AddUser(u"Ann");
  m_list->m_nCurrentAccountId = ann;
  CAccountDlg dlg(nullptr, *m_list);
  dlg.show();
  // Escape is swallowed: the dialog stays visible.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  // Return closes the dialog as New user, and the account made current before the dialog opened
  // stays current.
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), CAccountDlg::kNewUser);
  EXPECT_EQ(m_list->m_nCurrentAccountId, ann);
}

// With the system language set to Traditional Chinese, the Login caption is checked against a
// literal and the name label against string 1129 of the table.
TEST_F(LoginDialog, UsesTheSystemLanguage) {
  m_list->m_nSystemLanguage = kLanguageTraditionalChinese;
  CAccountDlg dlg(nullptr, *m_list);
  EXPECT_EQ(dlg.Button(CAccountDlg::IDC_LOGIN)->Caption(), QString::fromUtf16(u"登入"));
  EXPECT_EQ(dlg.findChild<QLabel*>(QString::number(CAccountDlg::IDC_NAME_LABEL))->text(), Text(1129));
}

// The whole window: login, pages, the settings sheet and the account file at exit.
class MainWindow : public ShellFixture {
 protected:
  // Passes the account list to the window, so later checks read accounts through Accounts(), then
  // answers the login dialog with `answer` once it is the active modal widget.
  void Start(std::function<void(CAccountDlg*)> answer, LoadProblem problem = {}) {
    m_window = std::make_unique<CMainWnd>(*m_store, std::move(m_list), problem);
    m_window->show();
    bool answered = false;
    WhenModal<CAccountDlg>([&](CAccountDlg* dlg) {
      // Warnings recorded by this point came before the login dialog, such as the damaged-file
      // report.
      m_warningsBeforeLogin = m_warnings.size();
      answer(dlg);
      answered = true;
    });
    // Being answered is not enough: the test goes on only once no modal widget remains, and fails
    // after 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, 5000));
    Pump();
  }
  CAccountList& Accounts() { return m_window->Accounts(); }
  CFunctionPage* Page() { return m_window->FunctionPage(); }
  // The settings slot of the function page is cast to CSettingSheet without a check.
  CSettingSheet* Settings() { return static_cast<CSettingSheet*>(Page()->Sheet(kPageSettings)); }

  std::unique_ptr<CMainWnd> m_window;
  size_t m_warningsBeforeLogin = 0;
};

TEST_F(MainWindow, NewUserOpensTheSettingsSheetAndTheNewAccountIsWrittenAtOnce) {
  AddUser(u"Ann");
  // With the next id set to 7, the account made in this run gets id 7, and 8 is the next id later
  // read from the file.
  m_list->m_nNextAccountId = 7;
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_NEW_USER)); });

  // New user lands on the function page with the settings tab selected and the create-new entry,
  // text 312, shown in the user list.
  EXPECT_TRUE(m_window->MainPage()->isHidden());
  EXPECT_FALSE(Page()->isHidden());
  EXPECT_EQ(Page()->CurrentPage(), kPageSettings);
  EXPECT_EQ(Page()->Tab(kPageSettings)->pos(), CFunctionPage::kSelectedTabPos);
  EXPECT_TRUE(Page()->Tab(kPageSettings)->m_bChecked);
  // The home page's report button is enabled after the login dialog even though no account is
  // current yet.
  EXPECT_TRUE(m_window->MainPage()->Button(CMainPage::IDC_REPORT)->m_bEnabled);
  EXPECT_EQ(Page()->UserList()->currentText(), Text(312));

  auto* name = Settings()->findChild<QLineEdit*>(QString::number(CSettingSheet::IDC_NAME));
  QTest::keyClicks(name, "Carl");
  Click(Settings()->findChild<CBmpButton*>(QString::number(CSettingSheet::IDC_SAVE)));
  // Saving the typed name makes the new account current with id 7.
  EXPECT_EQ(Accounts().m_nCurrentAccountId, 7);
  // A user made in this run is appended after the create-new entry.
  EXPECT_EQ(Items(Page()->UserList()), QStringList({"Ann", Text(312), "Carl"}));
  EXPECT_EQ(Page()->UserList()->currentText(), "Carl");

  // Saved means written: a run that never gets to its normal end keeps Carl.
  EXPECT_EQ(Reread()->FindAccountIdByName(u"Carl"), 7);
  // close() returning true means the window accepted closing; once it is destroyed, the file must
  // still hold Carl and the next id 8.
  EXPECT_TRUE(m_window->close());
  m_window.reset();
  auto reread = Reread();
  EXPECT_EQ(reread->FindAccountIdByName(u"Carl"), 7);
  EXPECT_EQ(reread->m_nNextAccountId, 8);
}

TEST_F(MainWindow, ClosingTheLoginDialogEndsTheRunAndWritesTheAccountFile) {
  AddUser(u"Ann");
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_CLOSE)); });
  // Closing the login dialog hides the window, and the account file must exist and hold Ann with
  // id 1.
  EXPECT_FALSE(m_window->isVisible());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_store->AccountFilePath())));
  EXPECT_EQ(Reread()->FindAccountIdByName(u"Ann"), 1);
}

TEST_F(MainWindow, AnAccountFileThatCannotBeWrittenAsksBeforeTheRunEnds) {
  AddUser(u"Ann");
  // A folder where the file should be: no write can succeed, whoever runs the test.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_store->AccountFilePath()) + "/blocked"));
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  // Declining the question keeps the run going: close() returns false and the window stays
  // visible.
  m_nextAnswer = kWarnDecline;
  EXPECT_FALSE(m_window->close());
  ASSERT_EQ(m_warnings.size(), 1u);
  EXPECT_EQ(m_warnings[0], Text(kStrAccountsNotSaved));
  // Mode 4 is kWarnModeConfirm, a confirm/decline question.
  EXPECT_EQ(m_modes[0], 4);
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_EQ(Accounts().GetCount(), 2u);  // nothing was freed: a later try can still save

  // With the folder removed, the next close succeeds without a new warning, and the file holds Ann
  // with id 1.
  ASSERT_TRUE(QDir(QString::fromStdString(m_store->AccountFilePath())).removeRecursively());
  EXPECT_TRUE(m_window->close());
  EXPECT_EQ(m_warnings.size(), 1u);
  EXPECT_EQ(Reread()->FindAccountIdByName(u"Ann"), 1);
}

TEST_F(MainWindow, FunctionButtonsStayGreyUntilTheLoginAndTextsFollowTheUser) {
  const int mei = AddUser(u"Mei", u"", 1);
  // Built but not shown, the window has run no login yet: every function button is grey and the
  // report label reads "Data Management".
  m_window = std::make_unique<CMainWnd>(*m_store, std::move(m_list));
  CMainPage* home = m_window->MainPage();
  // The loop walks every id from IDC_REPORT to IDC_SETTINGS, so those ids must be consecutive.
  for (int id = CMainPage::IDC_REPORT; id <= CMainPage::IDC_SETTINGS; ++id) EXPECT_FALSE(home->Button(id)->m_bEnabled);
  EXPECT_EQ(home->Label(CMainPage::IDC_REPORT_LABEL)->text(), "Data Management");
  EXPECT_EQ(home->VersionLine(), "V1.2.5.0 (Dec 31 2014)");
  m_window->show();
  bool answered = false;
  // The Login button logs in the only user, Mei.
  WhenModal<CAccountDlg>([&](CAccountDlg* dlg) {
    Click(dlg->Button(CAccountDlg::IDC_LOGIN));
    answered = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, 5000));
  EXPECT_EQ(Accounts().m_nCurrentAccountId, mei);
  for (int id = CMainPage::IDC_REPORT; id <= CMainPage::IDC_SETTINGS; ++id) EXPECT_TRUE(home->Button(id)->m_bEnabled);
  // After the login, each label and tool tip must equal the string table's text with the paired
  // id.
  const int labels[4][2] = {{CMainPage::IDC_REPORT_LABEL, 1133}, {CMainPage::IDC_DIAGRAM_LABEL, 1137},
                            {CMainPage::IDC_DOWNLOAD_LABEL, 1135}, {CMainPage::IDC_TOOL_LABEL, 1139}};
  for (auto [id, text] : labels) EXPECT_EQ(home->Label(id)->text(), Text(text));
  EXPECT_EQ(home->Button(CMainPage::IDC_CLOSE)->toolTip(), Text(1142));
  EXPECT_EQ(home->Button(CMainPage::IDC_SETTINGS)->toolTip(), Text(1140));
}

TEST_F(MainWindow, ShowPageMovesBetweenHomeAndSheets) {
  AddUser(u"Ann");
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  // Opening the download sheet from home hides the home page and puts the download tab at the
  // selected position.
  Click(m_window->MainPage()->Button(CMainPage::IDC_DOWNLOAD));
  EXPECT_TRUE(m_window->MainPage()->isHidden());
  EXPECT_EQ(Page()->CurrentPage(), kPageDownload);
  EXPECT_TRUE(Page()->Sheet(kPageDownload)->isVisible());
  EXPECT_EQ(Page()->Tab(kPageDownload)->pos(), CFunctionPage::kSelectedTabPos);
  // The others stand in report, diagram, settings order.
  EXPECT_EQ(Page()->Tab(kPageReport)->pos(), QPoint(233, 70));
  EXPECT_EQ(Page()->Tab(kPageDiagram)->pos(), QPoint(308, 70));
  EXPECT_EQ(Page()->Tab(kPageSettings)->pos(), QPoint(378, 70));

  Click(Page()->Tab(kPageReport));
  EXPECT_EQ(Page()->CurrentPage(), kPageReport);
  EXPECT_TRUE(Page()->Sheet(kPageReport)->isVisible());
  EXPECT_TRUE(Page()->Sheet(kPageDownload)->isHidden());
  EXPECT_TRUE(Page()->Tab(kPageReport)->m_bChecked);
  EXPECT_FALSE(Page()->Tab(kPageDownload)->m_bChecked);
  // With report selected, the download tab takes the second of the three unselected slots, x 308.
  EXPECT_EQ(Page()->Tab(kPageDownload)->pos(), QPoint(308, 70));

  Click(Page()->Button(CFunctionPage::IDC_RETURN));
  EXPECT_FALSE(m_window->MainPage()->isHidden());
  EXPECT_TRUE(Page()->isHidden());
  m_window->ShowPage(4, 1);  // direction 1 goes home whatever the page
  EXPECT_FALSE(m_window->MainPage()->isHidden());
  // None of these moves raised a warning.
  EXPECT_TRUE(m_warnings.empty());
}

TEST_F(MainWindow, SheetsNeedALoggedInUserButSettingsDoNot) {
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_NEW_USER)); });
  Click(Page()->Tab(kPageReport));
  // With no account current, the report tab is refused with one acknowledge-only warning (mode 0).
  ASSERT_EQ(m_warnings.size(), 1u);
  EXPECT_EQ(m_warnings[0], "Please create or select a valid user account");
  EXPECT_EQ(m_modes[0], 0);
  // The refused tab is neither opened nor checked, and the settings sheet stays current.
  EXPECT_EQ(Page()->CurrentPage(), kPageSettings);
  EXPECT_FALSE(Page()->Tab(kPageReport)->m_bChecked);
  // Return is refused the same way, a second warning, and the home page stays hidden.
  Click(Page()->Button(CFunctionPage::IDC_RETURN));
  EXPECT_EQ(m_warnings.size(), 2u);
  EXPECT_TRUE(m_window->MainPage()->isHidden());
}

TEST_F(MainWindow, UnsavedSettingsAskBeforeTheyAreLeft) {
  AddUser(u"Ann");
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  // Direction 0 opens the sheet with the given page id.
  m_window->ShowPage(kPageSettings, 0);
  auto* patient = Settings()->findChild<QLineEdit*>(QString::number(CSettingSheet::IDC_PATIENT_NO));
  QTest::keyClicks(patient, "X-9");

  // Each of the three ways out asks once; declined, each leaves the sheet, the window and the
  // typed text as they were.
  m_nextAnswer = kWarnDecline;
  for (QWidget* target : {static_cast<QWidget*>(Page()->Tab(kPageDiagram)),
                          static_cast<QWidget*>(Page()->Button(CFunctionPage::IDC_RETURN)),
                          static_cast<QWidget*>(Page()->Button(CFunctionPage::IDC_CLOSE))})
    Click(target);
  ASSERT_EQ(m_warnings.size(), 3u);
  for (const QString& w : m_warnings) EXPECT_EQ(w, "Setting is not saved. Exit anyway?");
  EXPECT_EQ(Page()->CurrentPage(), kPageSettings);
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_EQ(patient->text(), "X-9");

  // Another user in the list is refused too, and the list shows the current user again.
  Page()->UserList()->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's pick
  // would emit it.
  emit Page()->UserList()->activated(1);
  EXPECT_EQ(m_warnings.size(), 4u);
  // Refused, the list is set back to the current user, Ann, id 1.
  EXPECT_EQ(Page()->UserList()->currentText(), "Ann");
  EXPECT_EQ(Accounts().m_nCurrentAccountId, 1);

  m_nextAnswer = kWarnConfirm;
  // Confirming lets the same tab click through.
  Click(Page()->Tab(kPageDiagram));
  EXPECT_EQ(Page()->CurrentPage(), kPageDiagram);
}

TEST_F(MainWindow, ChoosingAnotherUserReloadsTheOpenSheet) {
  AddUser(u"Ann");
  const int bob = AddUser(u"Bob", u"B-2");
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  m_window->ShowPage(kPageSettings, 0);
  QComboBox* users = Page()->UserList();
  EXPECT_EQ(users->currentText(), "Ann");
  users->setCurrentIndex(1);
  // Nothing was typed, so the switch to Bob asks nothing and the open settings sheet reloads Bob's
  // account, patient number B-2.
  emit users->activated(1);
  Pump();
  EXPECT_TRUE(m_warnings.empty());
  EXPECT_EQ(Accounts().m_nCurrentAccountId, bob);
  EXPECT_EQ(Settings()->PageAccountId(), bob);
  EXPECT_EQ(Settings()->findChild<QLineEdit*>(QString::number(CSettingSheet::IDC_PATIENT_NO))->text(), "B-2");
  EXPECT_EQ(users->currentText(), "Bob");
}

TEST_F(MainWindow, CreateNewInTheUserListOpensAnEmptyForm) {
  AddUser(u"Ann");
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  m_window->ShowPage(kPageReport, 0);
  QComboBox* users = Page()->UserList();
  users->setCurrentIndex(users->count() - 1);
  // The create-new entry is last: choosing it clears the current account to -1 and opens the
  // settings sheet on an empty form.
  emit users->activated(users->count() - 1);
  Pump();
  EXPECT_EQ(Accounts().m_nCurrentAccountId, -1);
  EXPECT_EQ(Page()->CurrentPage(), kPageSettings);
  EXPECT_EQ(Settings()->PageAccountId(), -1);
  EXPECT_TRUE(Settings()->findChild<QLineEdit*>(QString::number(CSettingSheet::IDC_NAME))->text().isEmpty());
}

TEST_F(MainWindow, DeletingAnnaLeavesExactlyAnn) {
  const int ann = AddUser(u"Ann");
  AddUser(u"Anna");
  Start([](CAccountDlg* dlg) {
    dlg->NameList()->setCurrentIndex(1);
    Click(dlg->Button(CAccountDlg::IDC_LOGIN));
  });
  m_window->ShowPage(kPageSettings, 0);
  // The fixture's default answer confirms the delete question.
  Click(Settings()->findChild<CBmpButton*>(QString::number(CSettingSheet::IDC_DELETE)));
  ASSERT_EQ(m_warnings.size(), 1u);
  EXPECT_EQ(m_warnings[0], "Are you sure to delete this accout?");
  // After the delete, the remaining Ann becomes current, her name a prefix of the deleted one, and
  // the form shows her.
  EXPECT_EQ(Accounts().m_nCurrentAccountId, ann);
  EXPECT_EQ(Items(Page()->UserList()), QStringList({"Ann", Text(312)}));
  EXPECT_EQ(Page()->UserList()->currentText(), "Ann");
  EXPECT_EQ(Settings()->findChild<QLineEdit*>(QString::number(CSettingSheet::IDC_NAME))->text(), "Ann");
}

TEST_F(MainWindow, RefreshUserListRemovesOnlyTheNamedEntryWithoutRegardToCase) {
  AddUser(u"Ann");
  const int anna = AddUser(u"ANNA");
  AddUser(u"Bo");
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  // The list may hold the name in another case than the account now has (after a rename).
  Page()->UserList()->setItemText(1, "anna");
  // With -1 first and anna second, only anna's entry is removed, matched without regard to case
  // against the list's "anna"; Ann is kept.
  Page()->RefreshUserList(-1, anna);
  EXPECT_EQ(Items(Page()->UserList()), QStringList({"Ann", "Bo", Text(312)}));
  // The reverse pair adds ANNA again, at the end after the create-new entry, and leaves the
  // current text on Ann.
  Page()->RefreshUserList(anna, -1);
  EXPECT_EQ(Items(Page()->UserList()), QStringList({"Ann", "Bo", Text(312), "ANNA"}));
  EXPECT_EQ(Page()->UserList()->currentText(), "Ann");

  // The entries after the create-new one are users like the others.
  QComboBox* users = Page()->UserList();
  // Index 3 is ANNA, past the create-new entry: choosing it logs her in and keeps index 3
  // selected.
  users->setCurrentIndex(3);
  emit users->activated(3);
  Pump();
  EXPECT_EQ(Accounts().m_nCurrentAccountId, anna);
  EXPECT_EQ(users->currentIndex(), 3);
  // Index 2 is the create-new entry: no account is current and the settings sheet opens.
  users->setCurrentIndex(2);
  emit users->activated(2);
  Pump();
  EXPECT_EQ(Accounts().m_nCurrentAccountId, -1);
  EXPECT_EQ(Page()->CurrentPage(), kPageSettings);
  EXPECT_EQ(users->currentText(), Text(312));
}

TEST_F(MainWindow, AUserCalledLikeTheCreateNewEntryIsStillThatUser) {
  const int odd = AddUser(Text(312).toStdU16String());
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  m_window->ShowPage(kPageReport, 0);
  QComboBox* users = Page()->UserList();
  // Both entries read text 312; index 0 is the user and index 1 the create-new entry, so the list
  // must tell them apart by position.
  ASSERT_EQ(Items(users), QStringList({Text(312), Text(312)}));
  EXPECT_EQ(users->currentIndex(), 0);
  users->setCurrentIndex(1);
  emit users->activated(1);
  Pump();
  EXPECT_EQ(Accounts().m_nCurrentAccountId, -1);
  EXPECT_EQ(Page()->CurrentPage(), kPageSettings);
  users->setCurrentIndex(0);
  emit users->activated(0);
  Pump();
  EXPECT_EQ(Accounts().m_nCurrentAccountId, odd);
  EXPECT_EQ(users->currentIndex(), 0);
}

TEST_F(MainWindow, ThePageKeepsItsStartLanguageWhileSheetsFollowTheUser) {
  AddUser(u"Wang", u"", 2);
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_LOGIN)); });
  m_window->ShowPage(kPageSettings, 0);
  // The function page's own texts stay as they were at start, while the settings sheet takes the
  // language of Wang, made with language 2, expected to be kLanguageSimplifiedChinese.
  EXPECT_EQ(Page()->ReturnLabel()->text(), "Return");
  EXPECT_EQ(Page()->Button(CFunctionPage::IDC_RETURN)->toolTip(), "Return to maian page");
  EXPECT_EQ(Settings()->PageLanguage(), kLanguageSimplifiedChinese);
}

TEST_F(MainWindow, DraggingTheBackgroundMovesTheWindow) {
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_NEW_USER)); });
  // Direction 1 shows the home page.
  m_window->ShowPage(0, 1);
  CMainPage* home = m_window->MainPage();
  const QPoint start = m_window->pos();
  // Press and release name LeftButton as the event's button and moves name none; `buttons` is the
  // held state.
  auto send = [home](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, home->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(home, &event);
  };
  // A press at (60, 300) and a held move to (90, 320) must move the window by the pointer's
  // travel, (30, 20), with no check on IsDragging.
  send(QEvent::MouseButtonPress, QPoint(60, 300), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(90, 320), Qt::LeftButton);
  EXPECT_EQ(m_window->pos(), start + QPoint(30, 20));
  // After the release, a free move leaves the window where it was.
  send(QEvent::MouseButtonRelease, QPoint(90, 320), Qt::NoButton);
  send(QEvent::MouseMove, QPoint(140, 400), Qt::NoButton);
  EXPECT_EQ(m_window->pos(), start + QPoint(30, 20));
}

TEST_F(MainWindow, ADamagedAccountFileIsReportedBeforeTheLoginWithWhereItsCopyIs) {
  LoadProblem problem;
  problem.damaged = true;
  problem.path = m_store->AccountFilePath();
  problem.keptCopy = problem.path + ".damaged-1";
  problem.reason = "truncated";
  // The problem given to the window is reported before the login dialog opens, so
  // m_warningsBeforeLogin counts it.
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_NEW_USER)); }, problem);
  EXPECT_EQ(m_warningsBeforeLogin, 1u);
  EXPECT_EQ(m_warnings[0], "The account file is damaged. The users read before the damage are kept. "
                           "A copy of the damaged file was saved as:\n" +
                               QString::fromStdString(problem.keptCopy));

  // Without a copy the message does not promise one; nobody is logged in, so it speaks the
  // system's language.
  problem.keptCopy.clear();
  // The message is built directly with an empty keptCopy and a given language, and compared with a
  // literal.
  EXPECT_EQ(CMainWnd::DamagedAccountFileMessage(problem, kLanguageSimplifiedChinese),
            QString::fromUtf16(u"账号文件已损坏。损坏处之前读到的用户都已保留，但无法另存损坏文件的副本。"));
}

// Presses Tab in the window until `target` holds the focus; false when it never comes.
bool TabTo(QWidget* target) {
  // At most 80 presses, each sent to whichever widget holds the focus at that moment.
  for (int i = 0; i < 80 && !target->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  return target->hasFocus();
}

TEST_F(MainWindow, AUserLogsInWithTheKeyboardAlone) {
  AddUser(u"Ann");
  const int bob = AddUser(u"Bob");
  m_window = std::make_unique<CMainWnd>(*m_store, std::move(m_list));
  m_window->show();
  bool done = false;
  WhenModal<CAccountDlg>([&](CAccountDlg* dlg) {
    // The dialog opens in the name list: Down picks the next user, Tab walks on to Login.
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->NameList()->hasFocus(); }, 5000));
    // Down moves the name list from Ann to Bob.
    QTest::keyClick(dlg->NameList(), Qt::Key_Down);
    EXPECT_EQ(dlg->NameList()->currentText(), "Bob");
    ASSERT_TRUE(TabTo(dlg->Button(CAccountDlg::IDC_LOGIN)));
    // Space on the focused Login button presses it.
    QTest::keyClick(dlg->Button(CAccountDlg::IDC_LOGIN), Qt::Key_Space);
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done && !QApplication::activeModalWidget(); }, 5000));
  EXPECT_EQ(Accounts().m_nCurrentAccountId, bob);
  // Logged in, the window shows the home page.
  EXPECT_FALSE(m_window->MainPage()->isHidden());
}

TEST_F(MainWindow, ANewUserCreatesAnAccountAndDownloadsWithTheKeyboardAlone) {
  sim::SimOptions options;
  options.model = sim::SimModel::Orlanth;
  std::string error;
  // Two result lines, both dated 2010, are fed to the simulated meter; the account's first year is
  // later expected to be 2010.
  ASSERT_TRUE(sim::ParseResults("0,1,2010-03-04 08:15,99\n0,2,2010-03-05 12:30,140\n", options.results, error));
  sim::CMeterSim meter(options);
  ASSERT_TRUE(meter.Open(error)) << error;
  meter.Start();
  // The simulated meter's port is handed over in TELLUMAR_METER_PORT, unset again once the
  // download is over.
  qputenv("TELLUMAR_METER_PORT", QByteArray::fromStdString(meter.SlavePath()));

  // Enter in the login dialog is a new user; the settings sheet opens with the cursor in the name.
  Start([](CAccountDlg* dlg) {
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->NameList()->hasFocus(); }, 5000));
    // Return goes to whichever widget holds the focus, the name list, and counts as New user.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  // The offscreen platform does not hand the activation back when a dialog closes; a desktop does.
  m_window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  QLineEdit* name = Settings()->findChild<QLineEdit*>(QString::number(CSettingSheet::IDC_NAME));
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 2000));
  QTest::keyClicks(name, "Carl");
  CBmpButton* save = Settings()->findChild<CBmpButton*>(QString::number(CSettingSheet::IDC_SAVE));
  ASSERT_TRUE(TabTo(save));
  // Return on the focused Save button saves, and Pump lets its posted command arrive before the
  // current account is read.
  QTest::keyClick(save, Qt::Key_Return);
  Pump();
  const int carl = Accounts().m_nCurrentAccountId;
  ASSERT_NE(carl, -1);
  EXPECT_EQ(Accounts().FindAccount(carl)->Info().m_strName, u"Carl");

  // On to the download tab, and Start.
  ASSERT_TRUE(TabTo(Page()->Tab(kPageDownload)));
  QTest::keyClick(Page()->Tab(kPageDownload), Qt::Key_Space);
  Pump();
  ASSERT_EQ(Page()->CurrentPage(), kPageDownload);
  auto* download = static_cast<CDownloadSheet*>(Page()->Sheet(kPageDownload));
  ASSERT_TRUE(TabTo(download->StartButton()));
  QTest::keyClick(download->StartButton(), Qt::Key_Space);
  Pump();
  // Waits up to 20 s for the download to stop with both results in the table.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !download->IsRunning() && download->Table()->GetItemCount() == 2; }, 20000));
  qunsetenv("TELLUMAR_METER_PORT");
  EXPECT_EQ(Accounts().FindAccount(carl)->Info().m_nFirstYear, 2010);
  EXPECT_TRUE(m_warnings.empty());
}

TEST_F(MainWindow, OnlyTheConfirmButtonOfTheRealDialogCountsAsYes) {
  Start([](CAccountDlg* dlg) { Click(dlg->Button(CAccountDlg::IDC_NEW_USER)); });
  // With the hook cleared, AskWarning runs the real CWarningDlg, which WhenModal answers once it
  // is modal.
  SetWarningHook({});
  QString shown;
  WhenModal<CWarningDlg>([&](CWarningDlg* dlg) {
    shown = dlg->Message();
    // Escape gives kWarnEscape, which AskWarning counts as no.
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  EXPECT_FALSE(AskWarning(m_window.get(), Text(220)));
  EXPECT_EQ(shown, Text(220));
  // Only pressing the confirm button, found by its id kWarnConfirm, yields true.
  WhenModal<CWarningDlg>([](CWarningDlg* dlg) { Click(dlg->Button(kWarnConfirm)); });
  EXPECT_TRUE(AskWarning(m_window.get(), Text(220)));
}

}  // namespace
}  // namespace tellumar::test
