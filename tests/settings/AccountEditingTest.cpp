/*
 * These tests check the account rules of the settings page: names compared case-insensitively,
 * names trimmed, new names refused when empty or taken, and glucose targets converted between
 * mg/dL and mmol/L. They also cover creating accounts, which allocates ids and makes the new
 * account current, and deleting the current account together with its record files. Account lists
 * are built either in memory by ListOf or, in the StoreFolder fixture, from a store over a fresh
 * temporary folder. The delete tests set m_nCurrentAccountId before each DeleteCurrentAccount
 * call, because that call removes whichever account is current.
 */
#include "settings/AccountEditing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "text/StringTable.h"
#include "settings/SettingsRules.h"
#include "store/Store.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;

TEST(NamesEqualNoCase, SimpleCaseFolding) {
  // Folding is one letter for one letter, so "ß" and "ss" stay different. Full-width and ASCII
  // letters also stay different names.
  const struct { std::u16string a, b; bool equal; } cases[] = {
      {u"Ann", u"ANN", true},
      {u"ann", u"aNn", true},
      {u"Ann", u"Anna", false},
      {u"", u"", true},
      {u"José Müller", u"JOSÉ MÜLLER", true},
      {u"Łukasz Żółć", u"łUKASZ żÓŁĆ", true},
      {u"ÿ", u"Ÿ", true},
      {u"Đặng Thị", u"ĐẶNG THỊ", true},
      {u"ΣΟΦΙΑ", u"σοφια", true},
      {u"Άρης", u"άρης", true},
      {u"Дмитрий Ёлкин", u"ДМИТРИЙ ЁЛКИН", true},
      {u"Ａｎｎ", u"ａｎｎ", true},
      {u"Ａｎｎ", u"Ann", false},  // full-width and ASCII letters stay different names
      {u"王小明", u"王小明", true},
      {u"王小明", u"王小朋", false},
      {u"ß", u"ss", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesEqualNoCase(c.a, c.b), c.equal) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
    // Every pair is checked in both orders, so the comparison must be symmetric.
    EXPECT_EQ(NamesEqualNoCase(c.b, c.a), c.equal);
  }
}

// The placeholder and the given user names, ids 1, 2, ...
std::unique_ptr<CAccountList> ListOf(std::initializer_list<const char16_t*> names) {
  auto list = std::make_unique<CAccountList>();
  // The placeholder gets id 0 explicitly; -1 leaves each user's id to the list.
  list->AddAccount(std::make_unique<CAccount>(MakeDefaultAccountInfo(0, true)), 0);
  for (const char16_t* name : names) {
    AccountInfo info = NewAccountDefaults(0);
    info.m_strName = name;
    list->AddAccount(std::make_unique<CAccount>(info), -1);
  }
  return list;
}

TEST(CheckNewName, RefusalsOfTheSettingsPage) {
  auto list = ListOf({u"Ann", u"Bob"});
  // exceptId names the account being renamed, which never clashes with itself. In this list, Ann
  // has id 1 and Bob id 2. Blanks include the tab, the no-break space and the ideographic space.
  const struct { std::u16string name; int32_t exceptId; int32_t result; } cases[] = {
      {u"", -1, kNameEmptyId},
      {u"", 1, kNameEmptyId},
      {u"", 0, 0},  // only the placeholder may stay nameless
      {u"Carl", -1, 0},
      {u"ann", -1, kNameTakenId},
      {u"ANN", 1, 0},  // renaming an account to itself in other letter case
      {u"bob", 1, kNameTakenId},
      {u"Ann ", -1, kNameTakenId},  // blanks at either end are no part of a name
      {u"\u3000bob\t", 1, kNameTakenId},
      {u"  ", -1, kNameEmptyId},
      {u" \u00A0\u3000", 2, kNameEmptyId},
      {u" Carl ", -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckNewName(*list, c.name, c.exceptId), c.result) << ToUtf8(c.name) << " " << c.exceptId;
}

TEST(TrimName, BlanksAtEitherEndOnly) {
  const struct { std::u16string name, trimmed; } cases[] = {
      {u"Bob ", u"Bob"},       {u"  Bob", u"Bob"},         {u"Ann Lee", u"Ann Lee"},
      {u"\tAnn Lee\r\n", u"Ann Lee"}, {u"\u3000王小明\u3000", u"王小明"}, {u"\u00A0", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimName(c.name), c.trimmed) << ToUtf8(c.name);
}

TEST(ApplyTestUnit, ConvertsTheTargetsAsThePageShowsThem) {
  AccountInfo info = NewAccountDefaults(0);
  ApplyTestUnit(info, kUnitMmolL);
  EXPECT_EQ(info.m_nTestUnit, kUnitMmolL);
  // The mmol/L values are the mg/dL defaults divided by 18 and rounded to two places, for example
  // 240 / 18 = 13.33.
  EXPECT_DOUBLE_EQ(info.m_dHyperglycemia, 13.33);
  EXPECT_DOUBLE_EQ(info.m_dHypoglycemia, 4.44);
  EXPECT_DOUBLE_EQ(info.m_dPreMealLow, 3.89);
  EXPECT_DOUBLE_EQ(info.m_dPreMealHigh, 7.22);
  EXPECT_DOUBLE_EQ(info.m_dPostMealLow, 5.56);
  EXPECT_DOUBLE_EQ(info.m_dPostMealHigh, 10.0);
  ApplyTestUnit(info, kUnitMgDl);
  // Going back rounds to whole mg/dL, so 13.33 × 18 = 239.94 becomes 240 rather than keeping the
  // drift.
  EXPECT_DOUBLE_EQ(info.m_dHyperglycemia, 240.0);  // 239.94
  EXPECT_DOUBLE_EQ(info.m_dPreMealHigh, 130.0);    // 129.96
  EXPECT_DOUBLE_EQ(info.m_dPostMealLow, 100.0);    // 100.08
  // Applying the unit the account already has leaves the targets unchanged.
  ApplyTestUnit(info, kUnitMgDl);
  EXPECT_DOUBLE_EQ(info.m_dHyperglycemia, 240.0);
}

TEST(CreateAccount, AllocatesIdsAndBecomesCurrent) {
  auto list = ListOf({});
  AccountInfo fields = NewAccountDefaults(2);
  fields.m_strName = u" Ann\t";  // stored trimmed, whoever calls
  // Whatever the caller left in the fields the store owns is reset.
  fields.m_nAccountId = 42;
  fields.m_nFirstYear = 2010;
  fields.m_nLastYear = 2012;
  fields.m_dtLastUpdate = CDateTime(41000.5);
  fields.m_nReserved = 7;
  EXPECT_EQ(CreateAccount(*list, fields), 1);
  EXPECT_EQ(list->m_nCurrentAccountId, 1);
  // The next id moves past the id just given out. Language 2 gives the list a language offset of
  // 2000.
  EXPECT_EQ(list->m_nNextAccountId, 2);
  const AccountInfo& ann = list->FindAccount(1)->Info();
  EXPECT_EQ(ann.m_strName, u"Ann");
  EXPECT_EQ(ann.m_nFirstYear, -1);
  EXPECT_EQ(ann.m_nLastYear, -1);
  EXPECT_EQ(ann.m_dtLastUpdate, CDateTime(0.0));
  EXPECT_EQ(ann.m_nReserved, 0);
  EXPECT_EQ(ann.m_nLanguage, 2);
  EXPECT_EQ(ann.m_nTestUnit, kUnitMgDl);  // a new account starts in mg/dL whatever its language
  EXPECT_EQ(list->GetLanguageOffset(), 2000);

  fields.m_strName = u"Bob";
  EXPECT_EQ(CreateAccount(*list, fields), 2);
  EXPECT_EQ(list->m_nCurrentAccountId, 2);
  EXPECT_EQ(list->GetCount(), 3u);
}

TEST(CreateAccount, NamelessAccountNeverMakesThePlaceholderCurrent) {
  auto list = ListOf({});
  // The list holds only the placeholder, and the new nameless account becomes current with id 1.
  EXPECT_EQ(CreateAccount(*list, NewAccountDefaults(0)), 1);
  EXPECT_EQ(list->m_nCurrentAccountId, 1);
}

class StoreFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern buffer ends up holding the unique
    // folder name that TearDown removes.
    std::string pattern = (fs::temp_directory_path() / "tellumar-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_documents = pattern;
    m_store = std::make_unique<CStore>(m_documents);
    m_list = m_store->LoadAccounts(0);
  }
  void TearDown() override { fs::remove_all(m_documents); }

  int32_t Create(const char16_t* name, int32_t firstYear = -1, int32_t lastYear = -1) {
    AccountInfo fields = NewAccountDefaults(0);
    fields.m_strName = name;
    const int32_t id = CreateAccount(*m_list, fields);
    // The year span is set only after creation, because CreateAccount resets these fields to -1.
    m_list->FindAccount(id)->Info().m_nFirstYear = firstYear;
    m_list->FindAccount(id)->Info().m_nLastYear = lastYear;
    return id;
  }

  void WriteYear(int32_t id, int year) {
    auto records = std::make_unique<CTestDataList>();
    TestValue value;
    value.m_nCategory = kGlucose;
    value.m_fValue = 99.0f;
    // Each year file holds one glucose record of 99 on 1 May at 07:00.
    value.m_dtTest = CDateTime::FromParts(year, 5, 1, 7, 0, 0);
    records->AddTail(std::make_unique<CTestData>(value));
    ASSERT_TRUE(m_store->SaveYear(m_list->FindAccount(id), year, std::move(records)));
    ASSERT_TRUE(fs::exists(m_store->YearFilePath(id, year)));
  }

  std::string m_documents;
  std::unique_ptr<CStore> m_store;
  std::unique_ptr<CAccountList> m_list;
};

TEST_F(StoreFolder, DeleteRemovesTheRecordFilesOfEveryYear) {
  const int32_t ann = Create(u"Ann", 2012, 2014);
  const int32_t bob = Create(u"Bob", 2013, 2013);
  WriteYear(ann, 2012);
  // The account spans 2012 to 2014, so deletion must pass over the year 2013, which has no file.
  WriteYear(ann, 2014);  // no file in 2013: no error
  WriteYear(bob, 2013);
  m_list->m_nCurrentAccountId = ann;

  ASSERT_TRUE(DeleteCurrentAccount(*m_list, *m_store));
  EXPECT_EQ(m_list->FindAccount(ann), nullptr);
  EXPECT_EQ(m_list->m_nCurrentAccountId, bob);  // the account after the deleted one
  EXPECT_FALSE(fs::exists(m_store->YearFilePath(ann, 2012)));
  EXPECT_FALSE(fs::exists(m_store->YearFilePath(ann, 2014)));
  EXPECT_TRUE(fs::exists(m_store->YearFilePath(bob, 2013)));
  EXPECT_TRUE(fs::is_directory(m_store->YearFolder(2012)));  // year folders stay
  EXPECT_TRUE(fs::is_directory(m_store->YearFolder(2014)));

  // Ids are never reused after a deletion.
  EXPECT_EQ(Create(u"Carl"), 3);
}

TEST_F(StoreFolder, AnAccountWhoseFilesCannotAllGoStaysCurrentAndSaysWhich) {
  const int32_t ann = Create(u"Ann", 2012, 2014);
  Create(u"Bob");
  WriteYear(ann, 2012);
  // In the 2014 file's place: something unlink cannot remove.
  fs::create_directories(fs::path(m_store->YearFilePath(ann, 2014)) / "inside");
  m_list->m_nCurrentAccountId = ann;
  std::vector<std::string> remaining;
  // When a file stays, the account remains in the list and stays current. The path that stayed is
  // reported in remaining.
  EXPECT_FALSE(DeleteCurrentAccount(*m_list, *m_store, &remaining));
  EXPECT_EQ(remaining, std::vector<std::string>{m_store->YearFilePath(ann, 2014)});
  EXPECT_NE(m_list->FindAccount(ann), nullptr);
  EXPECT_EQ(m_list->m_nCurrentAccountId, ann);

  fs::remove_all(m_store->YearFilePath(ann, 2014));
  remaining.clear();
  // Once the obstacle is gone, the same call succeeds and reports nothing left.
  EXPECT_TRUE(DeleteCurrentAccount(*m_list, *m_store, &remaining));
  EXPECT_TRUE(remaining.empty());
  EXPECT_EQ(m_list->FindAccount(ann), nullptr);
}

TEST_F(StoreFolder, NoAccountIsCreatedOnceEveryIdIsTaken) {
  // Only INT32_MAX remains as a free id; after it is used, the next creation must fail with -1 and
  // no change to the list.
  m_list->m_nNextAccountId = INT32_MAX;
  EXPECT_EQ(Create(u"Ann"), INT32_MAX);
  const size_t count = m_list->GetCount();
  AccountInfo fields = NewAccountDefaults(0);
  fields.m_strName = u"Bob";
  EXPECT_EQ(CreateAccount(*m_list, fields), -1);
  EXPECT_EQ(m_list->GetCount(), count);
  EXPECT_EQ(m_list->m_nCurrentAccountId, INT32_MAX);
}

TEST_F(StoreFolder, DeleteTheLastAccountMakesTheOneBeforeItCurrent) {
  const int32_t ann = Create(u"Ann");
  const int32_t bob = Create(u"Bob");
  m_list->m_nCurrentAccountId = bob;
  ASSERT_TRUE(DeleteCurrentAccount(*m_list, *m_store));
  EXPECT_EQ(m_list->m_nCurrentAccountId, ann);
  ASSERT_TRUE(DeleteCurrentAccount(*m_list, *m_store));
  // The last user account is gone, so no account is current; the placeholder is never made
  // current.
  EXPECT_EQ(m_list->m_nCurrentAccountId, -1);  // only the placeholder is left
  EXPECT_EQ(m_list->GetCount(), 1u);
}

TEST_F(StoreFolder, NothingToDeleteWithoutACurrentUserAccount) {
  Create(u"Ann");
  m_list->m_nCurrentAccountId = -1;
  // A current id of -1, 0 (the placeholder) or one not in the list deletes nothing and changes
  // neither the count nor the current id.
  EXPECT_FALSE(DeleteCurrentAccount(*m_list, *m_store));
  m_list->m_nCurrentAccountId = 0;
  EXPECT_FALSE(DeleteCurrentAccount(*m_list, *m_store));  // the placeholder stays
  m_list->m_nCurrentAccountId = 99;
  EXPECT_FALSE(DeleteCurrentAccount(*m_list, *m_store));
  EXPECT_EQ(m_list->GetCount(), 2u);
  EXPECT_EQ(m_list->m_nCurrentAccountId, 99);
}

TEST_F(StoreFolder, DeleteWithAbsurdYearsFinishesAndLeavesNoFolders) {
  // Years a damaged account file might hold; the deletion neither overflows nor litters.
  const int32_t ann = Create(u"Ann", INT32_MIN + 1, INT32_MAX);
  WriteYear(ann, 2013);
  m_list->m_nCurrentAccountId = ann;
  ASSERT_TRUE(DeleteCurrentAccount(*m_list, *m_store));
  EXPECT_FALSE(fs::exists(m_store->YearFilePath(ann, 2013)));
  size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(m_store->DataFolder())) folders += entry.is_directory();
  // The only folder in the data folder is the one for 2013, which WriteYear made, so the deletion
  // created no folder for any other year.
  EXPECT_EQ(folders, 1u);
}

}  // namespace
}  // namespace tellumar
