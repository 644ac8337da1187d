// The settings sheet driven through its controls over a store in a temporary documents folder.

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <map>

#include "text/StringTable.h"
#include "settings/widgets/SettingSheet.h"
#include "store/TestDataList.h"
#include "tests/app/ShellFixture.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"

namespace tellumar::test {
namespace {

// Builds a fresh settings sheet on each Open, over the fixture's account list and store. The sheet
// is driven only through its child controls, which are found by object names equal to their
// control ids. The refresh notices the sheet sends are collected in m_refreshes, so tests can
// check which accounts left and entered the user list.
class SettingSheet : public ShellFixture {
 protected:
  // currentId picks the page shown: an account id loads that account, and -1 gives the empty
  // new-user form. It is set before the sheet is made. The connection is made before Refresh so
  // that no notice is missed. Each call destroys the previous sheet by replacing it.
  void Open(int currentId) {
    m_list->m_nCurrentAccountId = currentId;
    m_sheet = std::make_unique<CSettingSheet>(nullptr, *m_list, *m_store);
    QObject::connect(m_sheet.get(), &CSheet::refreshUserList,
                     [this](int add, int remove) { m_refreshes.push_back({add, remove}); });
    // A fixed size keeps the layout the same on every run, and with it the field positions that
    // the layout test compares.
    m_sheet->resize(952, 520);
    m_sheet->show();
    m_sheet->Refresh();
  }
  template <typename T>
  T* Control(int id) {
    // Looks a control up by its id written in decimal. A missing control fails the test but still
    // returns null to the caller.
    T* control = m_sheet->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }
  QLineEdit* Edit(int id) { return Control<QLineEdit>(id); }
  QComboBox* List(int id) { return Control<QComboBox>(id); }
  // Selecting first makes the keystrokes replace the whole text. Typing key by key runs the text
  // through the field's filtering and change handling as a user's typing would. An empty text
  // types nothing and leaves the old text selected.
  void Type(int id, const QString& text) {
    Edit(id)->selectAll();
    QTest::keyClicks(Edit(id), text);
  }
  // A choice made by the user, as the list reports it.
  void Choose(int id, int index) {
    List(id)->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the signal is raised here for the sheet to react.
    emit List(id)->activated(index);
    Pump();
  }
  void Save() { Click(Control<CBmpButton>(CSettingSheet::IDC_SAVE)); }
  QStringList Targets() {
    QStringList texts;
    // Relies on the six target fields having consecutive ids from IDC_HYPER to IDC_POST_HIGH.
    for (int id = CSettingSheet::IDC_HYPER; id <= CSettingSheet::IDC_POST_HIGH; ++id) texts << Edit(id)->text();
    return texts;
  }
  // Matches a label's whole text exactly, over every label in the sheet, whether visible or not.
  bool HasLabel(const QString& text) {
    for (QLabel* label : m_sheet->findChildren<QLabel*>())
      if (label->text() == text) return true;
    return false;
  }

  // The account names in the account file as another program would read it now.
  std::vector<std::u16string> StoredNames() {
    // A second store on the same documents folder reads the account file from disk, so the result
    // shows what was written rather than what m_list holds in memory.
    CStore reader(m_store->DocumentsFolder());
    const std::unique_ptr<CAccountList> stored = reader.LoadAccounts(0);
    std::vector<std::u16string> names;
    // The entry with account id 0 is skipped. The list carries it besides the users, which is why
    // two users give the count of 3 in later tests.
    for (const auto& account : *stored)
      if (account->Info().m_nAccountId != 0) names.push_back(account->Info().m_strName);
    return names;
  }

  std::unique_ptr<CSettingSheet> m_sheet;
  // Each pair is (added id, removed id) from one refresh notice, with -1 where no account is
  // named.
  std::vector<std::pair<int, int>> m_refreshes;
};

TEST_F(SettingSheet, NewAccountGetsTheNextIdAndBecomesCurrent) {
  AddUser(u"Ann");
  // The next id is forced to 5 so the test knows the id the new account must get.
  m_list->m_nNextAccountId = 5;
  Open(-1);
  EXPECT_FALSE(Control<CBmpButton>(CSettingSheet::IDC_DELETE)->isVisible());
  EXPECT_EQ(Targets(), QStringList({"240", "80", "70", "130", "100", "180"}));
  Type(CSettingSheet::IDC_NAME, "Bea");
  Type(CSettingSheet::IDC_PATIENT_NO, "P-77");
  Click(Control<CBmpCheckBox>(CSettingSheet::IDC_FEMALE));
  // The list index is the stored half-hour number, so the first slot time becomes 13, that is
  // 6:30.
  Choose(CSettingSheet::IDC_SLOT_FIRST, 13);
  Save();

  EXPECT_TRUE(m_warnings.empty());
  // Saving a new account makes it current and turns the sheet into that account's page, now with
  // Delete shown.
  EXPECT_EQ(m_list->m_nCurrentAccountId, 5);
  EXPECT_EQ(m_sheet->PageAccountId(), 5);
  EXPECT_FALSE(m_sheet->IsModified());
  EXPECT_TRUE(Control<CBmpButton>(CSettingSheet::IDC_DELETE)->isVisible());
  ASSERT_EQ(m_refreshes.size(), 1u);
  // A single notice: account 5 added, none removed.
  EXPECT_EQ(m_refreshes[0], std::make_pair(5, -1));
  const AccountInfo& info = m_list->FindAccount(5)->Info();
  EXPECT_EQ(info.m_strName, u"Bea");
  EXPECT_EQ(info.m_strPatientNo, u"P-77");
  EXPECT_FALSE(info.m_bMale);
  EXPECT_EQ(info.m_nSlotTime[0], 13);
  EXPECT_EQ(info.m_nFirstYear, -1);
  EXPECT_DOUBLE_EQ(info.m_dPreMealHigh, 130.0);
  // Saved means on disk: a crash now loses nothing, and tellumar-cli sees Bea.
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"Ann", u"Bea"}));
}

TEST_F(SettingSheet, NewUserFormStartsClearOfThePreviousUsersData) {
  AccountInfo info = NewAccountDefaults(0);
  info.m_strName = u"Bob";
  info.m_strPatientNo = u"B-1";
  info.m_strHeight = u"180";
  info.m_strWeight = u"80";
  // Bob has the second weight and test units and a target stored in mmol/L, so any of his settings
  // left in the new form would show.
  info.m_nWeightUnit = 1;
  info.m_nTestUnit = 1;
  info.m_dHyperglycemia = 12.0;
  const int bob = CreateAccount(*m_list, info);
  Open(bob);
  EXPECT_EQ(Edit(CSettingSheet::IDC_HEIGHT)->text(), "180");
  // Setting the current account to -1 and refreshing the same sheet gives the new-user form
  // without reopening it.
  m_list->m_nCurrentAccountId = -1;
  m_sheet->Refresh();
  for (int id : {CSettingSheet::IDC_NAME, CSettingSheet::IDC_PATIENT_NO, CSettingSheet::IDC_HEIGHT, CSettingSheet::IDC_WEIGHT})
    EXPECT_TRUE(Edit(id)->text().isEmpty()) << id;
  EXPECT_EQ(List(CSettingSheet::IDC_WEIGHT_UNIT)->currentIndex(), 0);
  EXPECT_EQ(List(CSettingSheet::IDC_TEST_UNIT)->currentIndex(), 0);
  // The defaults come back in mg/dL, although the form last held Bob's mmol/L settings.
  EXPECT_EQ(Targets(), QStringList({"240", "80", "70", "130", "100", "180"}));
  EXPECT_EQ(m_sheet->UnitLabelText(), "mg/dL");
  EXPECT_FALSE(Control<CBmpButton>(CSettingSheet::IDC_DELETE)->isVisible());
  EXPECT_EQ(m_sheet->PageAccountId(), -1);
}

TEST_F(SettingSheet, TargetsTakeOnlyNumbers) {
  Open(AddUser(u"Bob"));
  Edit(CSettingSheet::IDC_HYPO)->clear();
  // The letters are dropped as they are typed, so "7a.5x1" leaves "7.51".
  QTest::keyClicks(Edit(CSettingSheet::IDC_HYPO), "7a.5x1");
  EXPECT_EQ(Edit(CSettingSheet::IDC_HYPO)->text(), "7.51");
}

TEST_F(SettingSheet, NamesMustBeGivenAndUniqueWithoutRegardToCase) {
  AddUser(u"Ann");
  const int bob = AddUser(u"Bob");
  // Names are compared without regard to case and with the blanks around them trimmed, so "aNN"
  // and " ann  " clash with Ann, and blanks alone count as empty.
  struct Case {
    int page;
    QString name;
    QString warning;
  } cases[] = {
      {-1, "", "Name field can't be empty."},
      {-1, "aNN", "The same name is already in database."},
      {bob, "", "Name field can't be empty."},
      {bob, "ann", "The same name is already in database."},
      {-1, "   ", "Name field can't be empty."},  // blanks alone are no name
      {-1, " ann  ", "The same name is already in database."},
  };
  for (const Case& c : cases) {
    m_warnings.clear();
    Open(c.page);
    Type(CSettingSheet::IDC_NAME, c.name);
    // Typing an empty text changes nothing, so the field is cleared outright.
    if (c.name.isEmpty()) Edit(CSettingSheet::IDC_NAME)->clear();
    // Filling the patient number marks the form changed. A save with nothing changed is skipped
    // without any check, as a later test shows, and would raise no warning.
    Type(CSettingSheet::IDC_PATIENT_NO, "1");
    Save();
    ASSERT_EQ(m_warnings.size(), 1u) << c.name.toStdString();
    EXPECT_EQ(m_warnings[0], c.warning);
    EXPECT_TRUE(m_sheet->IsModified());  // the edits stay for another try
    // Still the id-0 entry, Ann and Bob, so no account was made.
    EXPECT_EQ(m_list->GetCount(), 3u);
  }
  // Bob's page refused both "ann" and "" without renaming him.
  EXPECT_EQ(m_list->FindAccount(bob)->Info().m_strName, u"Bob");
}

TEST_F(SettingSheet, NamesAreStoredWithoutTheBlanksAround) {
  Open(-1);
  Type(CSettingSheet::IDC_NAME, "  Bea ");
  Save();
  EXPECT_TRUE(m_warnings.empty());
  EXPECT_EQ(m_list->FindAccount(m_sheet->PageAccountId())->Info().m_strName, u"Bea");
  // The trimmed name is also written back into the field after the save.
  EXPECT_EQ(Edit(CSettingSheet::IDC_NAME)->text(), "Bea");
}

TEST_F(SettingSheet, ATargetWithoutANumberRefusesTheSaveAndNamesTheField) {
  const int bob = AddUser(u"Bob");
  const int mei = AddUser(u"Mei", u"", 1);
  struct Case {
    int account;
    int field;
    QString typed;
    QString warning;
  } cases[] = {
      {bob, CSettingSheet::IDC_HYPER, "", "Please enter a number in the field \"Hyperglycemia\"."},
      {bob, CSettingSheet::IDC_PRE_LOW, ".", "Please enter a number in the field \"Pre-meal low\"."},
      {bob, CSettingSheet::IDC_POST_HIGH, "   ", "Please enter a number in the field \"Post-meal high\"."},
      {-1, CSettingSheet::IDC_HYPO, " .", "Please enter a number in the field \"Hypoglycemia\"."},
      {mei, CSettingSheet::IDC_PRE_HIGH, "", QString::fromUtf16(u"請在「餐前上限」欄位中輸入數字。")},
  };
  // The warning names the field in the language of the account shown, as Mei's case shows.
  for (const Case& c : cases) {
    m_warnings.clear();
    Open(c.account);
    // A name that passes is put in place: Carl on the new form, and the account's own name
    // otherwise. Typing it marks the form changed, so the target is the only thing left to refuse.
    Type(CSettingSheet::IDC_NAME, c.account == -1 ? "Carl" : Edit(CSettingSheet::IDC_NAME)->text());
    Edit(c.field)->clear();
    Type(c.field, c.typed);
    // The field accepts these texts as typed, so the refusal comes from the save's own check for a
    // digit, not from the field's filtering.
    ASSERT_EQ(Edit(c.field)->text(), c.typed);
    Save();
    ASSERT_EQ(m_warnings.size(), 1u) << c.field;
    EXPECT_EQ(m_warnings[0], c.warning);
    EXPECT_TRUE(m_sheet->IsModified());
    EXPECT_EQ(Edit(c.field)->text(), c.typed) << "the edits stay for another try";
  }
  EXPECT_EQ(m_list->GetCount(), 3u) << "no account was made";
  // Bob's stored targets are untouched by the refused saves.
  EXPECT_DOUBLE_EQ(m_list->FindAccount(bob)->Info().m_dHyperglycemia, 240.0);
  EXPECT_DOUBLE_EQ(m_list->FindAccount(bob)->Info().m_dPreMealLow, 70.0);
}

// The widest texts the targets' formats give for what the fields accept, shown whole.
TEST_F(SettingSheet, TargetFieldsShowEveryValueWhole) {
  Open(AddUser(u"Bob"));
  for (int id = CSettingSheet::IDC_HYPER; id <= CSettingSheet::IDC_POST_HIGH; ++id) {
    QLineEdit* edit = Edit(id);
    // The room is the contents width less the text margins and a further 4 pixels.
    const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
    for (const QString text : {"123.45", "999999.99", "18000000", "55555.56"})
      EXPECT_LE(edit->fontMetrics().horizontalAdvance(text), room) << id << " " << text.toStdString();
  }
}

TEST_F(SettingSheet, SaveStaysWhereItIsSoADoubleClickNeverLandsOnDelete) {
  Open(-1);
  CBmpButton* save = Control<CBmpButton>(CSettingSheet::IDC_SAVE);
  const QPoint place = save->mapTo(m_sheet.get(), QPoint());
  Type(CSettingSheet::IDC_NAME, "Bea");
  // The first click saves the new account and shows Delete. The double click that follows lands
  // where Save still is, and a save of the now unchanged form does nothing.
  QTest::mouseClick(save, Qt::LeftButton);
  QTest::mouseDClick(save, Qt::LeftButton);
  QTest::mouseRelease(save, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(Control<CBmpButton>(CSettingSheet::IDC_DELETE)->isVisible());
  EXPECT_EQ(save->mapTo(m_sheet.get(), QPoint()), place);
  EXPECT_TRUE(m_warnings.empty()) << "no question about deleting the account just made";
  // The id-0 entry and Bea, so exactly one account was made.
  EXPECT_EQ(m_list->GetCount(), 2u);
}

TEST_F(SettingSheet, FieldsKeepTheirPlacesAndLabelsShowWholeInEveryLanguage) {
  Open(AddUser(u"Bob"));
  auto places = [this] {
    std::map<std::string, QRect> rects;
    // Object names 4100 to 4139 are the fields whose places are compared.
    for (QWidget* field : m_sheet->findChildren<QWidget*>(QRegularExpression("^41[0-3][0-9]$")))
      rects[field->objectName().toStdString()] = QRect(field->mapTo(m_sheet.get(), QPoint()), field->size());
    return rects;
  };
  const auto english = places();
  // Languages 1 and 2 are tried, then 0 again, so the return to English is checked too.
  for (int language : {1, 2, 0}) {
    Choose(CSettingSheet::IDC_LANGUAGE, language);
    // Only the sex boxes take the width of their captions.
    for (const auto& [name, rect] : places()) {
      if (name != "4100" && name != "4101") {
        EXPECT_EQ(rect, english.at(name)) << "field " << name << " in language " << language;
      }
    }
    for (QLabel* label : m_sheet->findChildren<QLabel*>()) {
      // Wrapping, empty and hidden labels are skipped. Every other label must fit its text on one
      // line.
      if (label->wordWrap() || label->text().isEmpty() || !label->isVisible()) continue;
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
  }
  // Male and Female are captions of the same size as the labels beside them.
  const QLabel* sex = nullptr;
  for (QLabel* label : m_sheet->findChildren<QLabel*>())
    if (label->text() == "Sex") sex = label;
  ASSERT_NE(sex, nullptr);
  EXPECT_EQ(Control<CBmpCheckBox>(CSettingSheet::IDC_MALE)->CaptionFont().pixelSize(), sex->font().pixelSize());
  // The height and weight unit lists share one width.
  EXPECT_EQ(List(CSettingSheet::IDC_HEIGHT_UNIT)->width(), List(CSettingSheet::IDC_WEIGHT_UNIT)->width());
}

TEST_F(SettingSheet, TheBirthDateLetsGoOfItsHighlightWithTheFocus) {
  Open(AddUser(u"Bob"));
  // Focus changes take effect only in the active window, so the test waits for the sheet to become
  // active before moving focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
  auto* date = Control<QDateEdit>(CSettingSheet::IDC_BIRTHDATE);
  date->setFocus();
  date->setSelectedSection(QDateTimeEdit::MonthSection);
  // The date edit shows its text in an inner QLineEdit, where the selected month appears as
  // selected text.
  auto* text = date->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->hasSelectedText());
  Edit(CSettingSheet::IDC_NAME)->setFocus();
  EXPECT_FALSE(text->hasSelectedText());
}

TEST_F(SettingSheet, RenameKeepsIdAndYearsAndSwapsTheListEntry) {
  const int bob = AddUser(u"Bob");
  m_list->FindAccount(bob)->Info().m_nFirstYear = 2012;
  m_list->FindAccount(bob)->Info().m_nLastYear = 2013;
  // A nonzero last-update time is set so the save can be seen to clear it.
  m_list->FindAccount(bob)->Info().m_dtLastUpdate = CDateTime(41000.5);
  Open(bob);
  Type(CSettingSheet::IDC_NAME, "BOB");  // its own name in another case is no clash
  Save();
  EXPECT_TRUE(m_warnings.empty());
  const AccountInfo& info = m_list->FindAccount(bob)->Info();
  EXPECT_EQ(info.m_strName, u"BOB");
  EXPECT_EQ(info.m_nFirstYear, 2012);
  EXPECT_EQ(info.m_nLastYear, 2013);
  EXPECT_EQ(info.m_dtLastUpdate.m_dt, 0.0);  // pages showing records rebuild
  // The rename is reported as Bob leaving the user list and then entering it again.
  ASSERT_EQ(m_refreshes.size(), 2u);
  EXPECT_EQ(m_refreshes[0], std::make_pair(-1, bob));
  EXPECT_EQ(m_refreshes[1], std::make_pair(bob, -1));
}

TEST_F(SettingSheet, SavingWithNothingChangedDoesNothing) {
  const int bob = AddUser(u"Bob");
  Open(bob);
  Save();
  EXPECT_TRUE(m_warnings.empty());
  EXPECT_TRUE(m_refreshes.empty());
  // Nothing changed, so leaving asks no question, and the warnings stay empty.
  EXPECT_TRUE(m_sheet->CanLeave());
  EXPECT_TRUE(m_warnings.empty());
}

TEST_F(SettingSheet, UnitSwitchConvertsTheTargetsBothWays) {
  const int bob = AddUser(u"Bob");
  Open(bob);
  EXPECT_EQ(m_sheet->UnitLabelText(), "mg/dL");
  // Each target is divided by 18 and shown with two decimals: 240 becomes 13.33, 70 becomes 3.89
  // and 180 becomes 10.00.
  Choose(CSettingSheet::IDC_TEST_UNIT, 1);
  EXPECT_EQ(Targets(), QStringList({"13.33", " 4.44", " 3.89", " 7.22", " 5.56", "10.00"}));
  EXPECT_EQ(m_sheet->UnitLabelText(), "mmol/L");
  Choose(CSettingSheet::IDC_TEST_UNIT, 1);  // the unit already shown converts nothing
  EXPECT_EQ(Edit(CSettingSheet::IDC_PRE_HIGH)->text(), " 7.22");
  // Back in mg/dL, each text is multiplied by 18, has a half added and is truncated: 13.33 * 18 =
  // 239.94 gives 240, and 3.89 * 18 = 70.02 gives 70, so the defaults return exactly.
  Choose(CSettingSheet::IDC_TEST_UNIT, 0);
  EXPECT_EQ(Targets(), QStringList({"240", "80", "70", "130", "100", "180"}));
  EXPECT_EQ(m_sheet->UnitLabelText(), "mg/dL");

  Choose(CSettingSheet::IDC_TEST_UNIT, 1);
  Save();
  const AccountInfo& info = m_list->FindAccount(bob)->Info();
  EXPECT_EQ(info.m_nTestUnit, 1);
  // Targets are stored in the unit shown, here mmol/L, and are not converted back to mg/dL.
  EXPECT_DOUBLE_EQ(info.m_dPreMealHigh, 7.22);
  // Loaded again, the stored mmol/L targets read as they were saved.
  m_sheet->Refresh();
  EXPECT_EQ(Edit(CSettingSheet::IDC_PRE_HIGH)->text(), " 7.22");
  EXPECT_EQ(m_sheet->UnitLabelText(), "mmol/L");
}

TEST_F(SettingSheet, LanguageChoiceSwitchesTheTextsAtOnceAndIsSaved) {
  const int bob = AddUser(u"Bob");
  Open(bob);
  EXPECT_TRUE(HasLabel("User's name"));
  // Choosing a language relabels the sheet at once, before any save.
  Choose(CSettingSheet::IDC_LANGUAGE, 1);
  EXPECT_TRUE(HasLabel(Text(1129)));
  EXPECT_FALSE(HasLabel("User's name"));
  EXPECT_EQ(List(CSettingSheet::IDC_HEIGHT_UNIT)->itemText(0), Text(1203));
  EXPECT_EQ(List(CSettingSheet::IDC_LANGUAGE)->currentIndex(), 1);
  EXPECT_EQ(Control<CBmpButton>(CSettingSheet::IDC_SAVE)->Caption(), Text(1157));

  // A refusal is worded in the language just chosen.
  Edit(CSettingSheet::IDC_NAME)->clear();
  // The cleared name leaves the form changed, so the save runs its checks and refuses.
  Save();
  ASSERT_EQ(m_warnings.size(), 1u);
  EXPECT_EQ(m_warnings[0], Text(1285));

  Type(CSettingSheet::IDC_NAME, "Bob");
  Choose(CSettingSheet::IDC_LANGUAGE, 2);
  // The save stores the language index, and the page then reports that language as its own.
  Save();
  EXPECT_EQ(m_list->FindAccount(bob)->Info().m_nLanguage, 2);
  EXPECT_EQ(m_sheet->PageLanguage(), kLanguageSimplifiedChinese);
  EXPECT_TRUE(HasLabel(Text(2129)));
}

TEST_F(SettingSheet, LeavingUnsavedEditsAsksFirst) {
  const int bob = AddUser(u"Bob");
  Open(bob);
  Click(Control<CBmpCheckBox>(CSettingSheet::IDC_MALE));  // already male: no change
  EXPECT_FALSE(m_sheet->IsModified());
  Click(Control<CBmpCheckBox>(CSettingSheet::IDC_FEMALE));
  EXPECT_TRUE(m_sheet->IsModified());
  EXPECT_FALSE(Control<CBmpCheckBox>(CSettingSheet::IDC_MALE)->m_bChecked);
  EXPECT_TRUE(Control<CBmpCheckBox>(CSettingSheet::IDC_FEMALE)->m_bChecked);

  // m_nextAnswer sets the reply to the next question the sheet asks. Declining keeps the user on
  // the sheet.
  m_nextAnswer = kWarnDecline;
  EXPECT_FALSE(m_sheet->CanLeave());
  m_nextAnswer = kWarnConfirm;
  EXPECT_TRUE(m_sheet->CanLeave());
  ASSERT_EQ(m_warnings.size(), 2u);
  EXPECT_EQ(m_warnings[1], "Setting is not saved. Exit anyway?");

  // Every kind of field marks the form changed.
  const std::function<void()> edits[] = {
      [&] { Type(CSettingSheet::IDC_WEIGHT, "70"); },
      [&] { Choose(CSettingSheet::IDC_WEIGHT_UNIT, 1); },
      [&] { Control<QDateEdit>(CSettingSheet::IDC_BIRTHDATE)->setDate(QDate(1970, 1, 2)); },
      [&] { Choose(CSettingSheet::IDC_SLOT_FIRST + 13, 2); },
      [&] { Type(CSettingSheet::IDC_HYPO, "75"); },
  };
  for (const auto& edit : edits) {
    // Refresh reloads the stored account and clears the changed mark before each edit.
    m_sheet->Refresh();
    EXPECT_FALSE(m_sheet->IsModified());
    edit();
    EXPECT_TRUE(m_sheet->IsModified());
  }
}

TEST_F(SettingSheet, DeleteRemovesTheAccountAndItsRecordFilesAfterConfirmation) {
  const int ann = AddUser(u"Ann");
  const int bob = AddUser(u"Bob");
  AccountInfo& info = m_list->FindAccount(bob)->Info();
  info.m_nFirstYear = 2009;
  info.m_nLastYear = 2011;
  // Every year from the first to the last goes, the ones in between included.
  for (int year : {2009, 2010, 2011}) ASSERT_TRUE(m_store->SaveYear(m_list->FindAccount(bob), year, std::make_unique<CTestDataList>()));
  // Ann's file for 2010 shares a year with one of Bob's and must survive.
  ASSERT_TRUE(m_store->SaveYear(m_list->FindAccount(ann), 2010, std::make_unique<CTestDataList>()));
  Open(bob);

  // A declined question leaves the account and its files in place.
  m_nextAnswer = kWarnDecline;
  Click(Control<CBmpButton>(CSettingSheet::IDC_DELETE));
  EXPECT_NE(m_list->FindAccount(bob), nullptr);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_store->YearFilePath(bob, 2009))));

  m_nextAnswer = kWarnConfirm;
  Click(Control<CBmpButton>(CSettingSheet::IDC_DELETE));
  ASSERT_EQ(m_warnings.size(), 2u);
  // The second warning is the question that was answered yes.
  EXPECT_EQ(m_warnings[1], "Are you sure to delete this accout?");
  EXPECT_EQ(m_list->FindAccount(bob), nullptr);
  // With Bob gone, Ann becomes current and the sheet shows her page.
  EXPECT_EQ(m_list->m_nCurrentAccountId, ann);
  for (int year : {2009, 2010, 2011}) EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_store->YearFilePath(bob, year))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_store->YearFilePath(ann, 2010))));
  EXPECT_EQ(Edit(CSettingSheet::IDC_NAME)->text(), "Ann");
  ASSERT_EQ(m_refreshes.size(), 2u);
  EXPECT_EQ(m_refreshes[0], std::make_pair(-1, bob));
  // Bob leaves the user list, then a notice naming no account follows.
  EXPECT_EQ(m_refreshes[1], std::make_pair(-1, -1));
  EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"Ann"});
}

TEST_F(SettingSheet, AnAccountWhoseFilesCannotAllGoStaysAndTheWarningNamesThem) {
  AddUser(u"Ann");
  const int bob = AddUser(u"Bob");
  AccountInfo& info = m_list->FindAccount(bob)->Info();
  info.m_nFirstYear = 2009;
  // Years 2012 and 2013 have no file at all, so they are not named. The warning lists only the
  // years whose files remain, joining 2009 to 2011 into one range.
  info.m_nLastYear = 2014;
  // In the place of four record files: something no unlink removes.
  for (int year : {2009, 2010, 2011, 2014})
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_store->YearFilePath(bob, year)) + "/inside"));
  Open(bob);

  Click(Control<CBmpButton>(CSettingSheet::IDC_DELETE));
  ASSERT_EQ(m_warnings.size(), 2u);
  EXPECT_EQ(m_warnings[1], "Not deleted: TD00000002.pld of 2009-2011, 2014 remains.");
  EXPECT_EQ(m_modes[1], 0);
  // A failed removal keeps the account, still current and with its page shown.
  EXPECT_NE(m_list->FindAccount(bob), nullptr);
  EXPECT_EQ(m_list->m_nCurrentAccountId, bob);
  EXPECT_EQ(Edit(CSettingSheet::IDC_NAME)->text(), "Bob");
  // Bob left the user list with the question and is back in it.
  ASSERT_EQ(m_refreshes.size(), 2u);
  EXPECT_EQ(m_refreshes[1], std::make_pair(bob, -1));
}

TEST_F(SettingSheet, ANewAccountIsRefusedWhenNoIdIsLeft) {
  AddUser(u"Ann");
  // Index 1 is Ann, after the id-0 entry. With her id at INT32_MAX and the next id there too, no
  // higher id is left.
  m_list->GetAt(1).Info().m_nAccountId = INT32_MAX;
  m_list->m_nNextAccountId = INT32_MAX;
  Open(-1);
  Type(CSettingSheet::IDC_NAME, "Bob");
  Save();
  ASSERT_EQ(m_warnings.size(), 1u);
  EXPECT_EQ(m_warnings[0], "No account number is left for a new user.");
  EXPECT_EQ(m_list->GetCount(), 2u);
  // The form stays a new-user form and no notice goes out.
  EXPECT_EQ(m_list->m_nCurrentAccountId, -1);
  EXPECT_TRUE(m_refreshes.empty());
}

TEST_F(SettingSheet, LoadShowsTheStoredSettings) {
  AccountInfo info = NewAccountDefaults(1);
  info.m_strName = u"Mei";
  // The height text is kept as typed, unit marks included.
  info.m_strHeight = u"5'4\"";
  info.m_nHeightUnit = 1;
  // A leap day, to check that the date reaches the date edit unchanged.
  info.m_dtBirthdate = CDateTime::FromParts(1980, 2, 29);
  info.m_bMale = false;
  info.m_nSlotTime[13] = 47;
  // 239.5 mg/dL is shown rounded half up, as 240.
  info.m_dHyperglycemia = 239.5;
  const int mei = CreateAccount(*m_list, info);
  Open(mei);
  EXPECT_EQ(Edit(CSettingSheet::IDC_NAME)->text(), QString::fromUtf16(u"Mei"));
  EXPECT_EQ(Edit(CSettingSheet::IDC_HEIGHT)->text(), "5'4\"");
  EXPECT_EQ(List(CSettingSheet::IDC_HEIGHT_UNIT)->currentIndex(), 1);
  EXPECT_EQ(Control<QDateEdit>(CSettingSheet::IDC_BIRTHDATE)->date(), QDate(1980, 2, 29));
  EXPECT_TRUE(Control<CBmpCheckBox>(CSettingSheet::IDC_FEMALE)->m_bChecked);
  // The slot list shows 47 as its half-hour label, 23:30.
  EXPECT_EQ(List(CSettingSheet::IDC_SLOT_FIRST + 13)->currentText(), "23:30");
  EXPECT_EQ(Edit(CSettingSheet::IDC_HYPER)->text(), "240");
  EXPECT_EQ(List(CSettingSheet::IDC_LANGUAGE)->currentIndex(), 1);
  EXPECT_TRUE(HasLabel(Text(1129)));
  EXPECT_FALSE(m_sheet->IsModified());
}

}  // namespace
}  // namespace tellumar::test
