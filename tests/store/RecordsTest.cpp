/*
 * Checks the store's lists and helpers. CTestDataList keeps records sorted by time and refuses
 * duplicates, and CategoryNameId maps categories to name ids. CAccountList hands out ids and
 * finds, removes and gives neighbours of accounts. AccountInfo helpers give defaults and a record
 * year range. Record and Named build owned objects for the lists to take, and ListOf starts every
 * account list with a placeholder of id 0, which the id and neighbour tests rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/AccountList.h"
#include "store/TestData.h"
#include "store/TestDataList.h"

namespace tellumar {
namespace {

// The status defaults to valid, so only the null and invalid cases pass it.
std::unique_ptr<CTestData> Record(double when, int32_t category, float value, int32_t recordNo = 1,
                                  std::u16string remark = u"", int32_t status = CDateTime::valid) {
  TestValue v;
  v.m_nCategory = category;
  v.m_nRecordNo = recordNo;
  v.m_fValue = value;
  v.m_dtTest = CDateTime(when, status);
  v.m_strRemark = std::move(remark);
  return std::make_unique<CTestData>(v);
}

std::vector<int32_t> RecordNumbers(const CTestDataList& list) {
  std::vector<int32_t> out;
  for (const auto& r : list) out.push_back(r->Value().m_nRecordNo);
  return out;
}

// InsertSorted returns the index where the record went, or -1. Trace: 10 goes at 0; 5 goes before
// it at 0; 20 goes at the end, 2. The second 10 goes after the first 10, at 2, and the third 10 at
// 3. Then 15 goes before 20 at 4, giving record numbers 2, 1, 4, 5, 6, 3.
TEST(TestDataList, InsertSortedKeepsTimeOrderAndInsertionOrderForEqualTimes) {
  CTestDataList list;
  EXPECT_EQ(list.InsertSorted(Record(10.0, 0, 100, 1)), 0);
  EXPECT_EQ(list.InsertSorted(Record(5.0, 0, 100, 2)), 0);
  EXPECT_EQ(list.InsertSorted(Record(20.0, 0, 100, 3)), 2);
  EXPECT_EQ(list.InsertSorted(Record(10.0, 0, 120, 4)), 2);  // same time, other value: after the first
  EXPECT_EQ(list.InsertSorted(Record(10.0, 1, 100, 5)), 3);  // same time and value, other category
  EXPECT_EQ(list.InsertSorted(Record(15.0, 0, 100, 6)), 4);
  EXPECT_EQ(RecordNumbers(list), (std::vector<int32_t>{2, 1, 4, 5, 6, 3}));
}

// A duplicate is decided by time, category and value only. The stored record keeps its own number
// and remark.
TEST(TestDataList, DuplicateIgnoresRecordNumberAndRemark) {
  CTestDataList list;
  list.InsertSorted(Record(10.0, 0, 100, 1, u"before breakfast"));
  list.InsertSorted(Record(11.0, 0, 90, 2));
  EXPECT_EQ(list.InsertSorted(Record(10.0, 0, 100, 9, u"other remark")), -1);
  EXPECT_EQ(list.InsertSorted(Record(11.0, 0, 90, 2)), -1);
  EXPECT_EQ(RecordNumbers(list), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(list.GetAt(0).Value().m_strRemark, u"before breakfast");
  // Marker values are compared like any value.
  EXPECT_EQ(list.InsertSorted(Record(12.0, 0, kValueLow, 3)), 2);
  EXPECT_EQ(list.InsertSorted(Record(12.0, 0, kValueLow, 4)), -1);
  EXPECT_EQ(list.InsertSorted(Record(12.0, 0, kValueHigh, 5)), 3);
}

// For the computed risk factors, NaN matches NaN of either sign, and infinity matches itself but
// not its negation.
TEST(TestDataList, ComputedRiskFactorsMatchThemselvesWhateverTheirValue) {
  // A panel with HDL and LDL 0 gives 0 / 0 and TC / 0: a second download of it stores nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CTestDataList list;
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor2, nan, 1)), 0);
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor1, inf, 1)), 1);
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor2, nan, 1)), -1);
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor2, -nan, 1)), -1);
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor1, inf, 1)), -1);
  // NaN is still unlike every number, and infinity is stored as computed.
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor2, 0.0f, 1)), 2);
  EXPECT_EQ(list.InsertSorted(Record(10.0, kPanelRiskFactor1, -inf, 1)), 3);
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_TRUE(std::isnan(list.GetAt(0).Value().m_fValue));
  EXPECT_EQ(list.GetAt(1).Value().m_fValue, inf);
}

TEST(TestDataList, InvalidAndNullTimes) {
  CTestDataList list;
  list.InsertSorted(Record(10.0, 0, 100, 1));
  // An invalid time compares with nothing: it goes to the tail, and is never a duplicate.
  EXPECT_EQ(list.InsertSorted(Record(1.0, 0, 100, 2, u"", CDateTime::invalid)), 1);
  EXPECT_EQ(list.InsertSorted(Record(1.0, 0, 100, 3, u"", CDateTime::invalid)), 2);
  // Two null times are equal, so the second null record with the same value is a duplicate.
  EXPECT_EQ(list.InsertSorted(Record(0.0, 0, 100, 4, u"", CDateTime::null)), 3);
  EXPECT_EQ(list.InsertSorted(Record(99.0, 0, 100, 5, u"", CDateTime::null)), -1);
  // A valid record goes before the first later one, past the invalid ones only when later.
  EXPECT_EQ(list.InsertSorted(Record(5.0, 0, 100, 6)), 0);
}

// Categories 0 to 13 read from the table in order, with 2 and 7, 3 and 9, and 4 and 8 sharing an
// id. Any other value, INT32_MIN included, gives 278.
TEST(Category, NameIds) {
  const int32_t expected[] = {275, 276, 277, 318, 317, 319, 327, 277, 317, 318, 323, 324, 325, 326};
  for (int32_t c = 0; c < 14; ++c) EXPECT_EQ(CategoryNameId(c), expected[c]) << c;
  for (int32_t c : {-1, 14, 100, INT32_MIN}) EXPECT_EQ(CategoryNameId(c), 278) << c;
}

std::unique_ptr<CAccount> Named(const std::u16string& name, int32_t language = 0) {
  AccountInfo info = MakeDefaultAccountInfo(language, false);
  info.m_strName = name;
  return std::make_unique<CAccount>(info);
}

// Placeholder (id 0) then the given user names, ids from the counter.
CAccountList ListOf(std::initializer_list<std::u16string> names) {
  CAccountList list;
  list.AddAccount(Named(u""), 0);
  for (const auto& n : names) list.AddAccount(Named(n), -1);
  return list;
}

// An id of -1 takes m_nNextAccountId and advances it. Any other id is stored as given and leaves
// the counter unchanged, as 42 shows.
TEST(AccountList, AddAccountAllocatesIdsOnlyForMinusOne) {
  CAccountList list = ListOf({u"Ann", u"Bob"});
  EXPECT_EQ(list.m_nNextAccountId, 3);
  EXPECT_EQ(list.GetAt(0).Info().m_nAccountId, 0);
  EXPECT_EQ(list.GetAt(1).Info().m_nAccountId, 1);
  EXPECT_EQ(list.GetAt(2).Info().m_nAccountId, 2);
  list.AddAccount(Named(u"Imported"), 42);
  EXPECT_EQ(list.m_nNextAccountId, 3);
  EXPECT_EQ(list.GetAt(3).Info().m_nAccountId, 42);
}

// The counter stops at INT32_MAX instead of overflowing, so that id is given out once. After that,
// and also when the counter is 0, HasFreeId is false.
TEST(AccountList, TheLastIdIsHandedOutOnceAndThenNoneIsLeft) {
  CAccountList list;
  list.AddAccount(std::make_unique<CAccount>(), 0);
  list.m_nNextAccountId = INT32_MAX - 1;
  for (int32_t expected : {INT32_MAX - 1, INT32_MAX}) {
    ASSERT_TRUE(list.HasFreeId());
    list.AddAccount(std::make_unique<CAccount>(), -1);
    EXPECT_EQ(list.GetAt(list.GetCount() - 1).Info().m_nAccountId, expected);
  }
  EXPECT_EQ(list.m_nNextAccountId, INT32_MAX);  // never wraps
  EXPECT_FALSE(list.HasFreeId());
  list.m_nNextAccountId = 0;
  EXPECT_FALSE(list.HasFreeId());
}

// FindAccount reports the position through pos. FindAccountIdByName matches whole names,
// case-sensitively, and returns the earlier of the two Anns.
TEST(AccountList, FindAccountAndByName) {
  CAccountList list = ListOf({u"Ann", u"Bob", u"Ann"});
  size_t pos = 99;
  EXPECT_TRUE(list.FindAccount(2, pos));
  EXPECT_EQ(pos, 2u);
  EXPECT_FALSE(list.FindAccount(-1, pos));
  EXPECT_FALSE(list.FindAccount(7, pos));
  EXPECT_EQ(list.FindAccount(7), nullptr);
  EXPECT_EQ(list.FindAccountIdByName(u"Ann"), 1);  // the first one wins
  EXPECT_EQ(list.FindAccountIdByName(u"Bob"), 2);
  EXPECT_EQ(list.FindAccountIdByName(u"ann"), -1);
  EXPECT_EQ(list.FindAccountIdByName(u"Bo"), -1);
  EXPECT_EQ(list.FindAccountIdByName(u""), 0);  // the placeholder's empty name
}

// The neighbour is the next account, or the previous one when the current account is last. The
// placeholder at position 0 is not returned, so a single user has no neighbour.
TEST(AccountList, NeighbourOfCurrent) {
  struct Case {
    std::initializer_list<std::u16string> users;
    int32_t current;
    int32_t expected;
  } cases[] = {
      {{u"A"}, 1, -1},              // placeholder and one user
      {{u"A", u"B"}, 2, 1},         // last one: the one before
      {{u"A", u"B"}, 1, 2},         // otherwise: the one after
      {{u"A", u"B", u"C"}, 2, 3},
      {{u"A", u"B"}, 7, -1},        // current not found
      {{u"A", u"B"}, -1, -1},
  };
  for (const auto& c : cases) {
    CAccountList list = ListOf(c.users);
    list.m_nCurrentAccountId = c.current;
    EXPECT_EQ(list.NeighbourOfCurrent(), c.expected) << "current " << c.current;
  }
}

// The offset is the current account's language, with 2 giving 2000. It falls back to
// m_nSystemLanguage before a current id is set and when that id is gone.
TEST(AccountList, LanguageOffsetFollowsTheCurrentAccount) {
  for (int32_t system : {0, 1000, 2000}) {
    CAccountList list = ListOf({});
    list.m_nSystemLanguage = system;
    list.AddAccount(Named(u"Li", 2), -1);
    EXPECT_EQ(list.GetLanguageOffset(), system);
    list.m_nCurrentAccountId = 1;
    EXPECT_EQ(list.GetLanguageOffset(), 2000);
    list.m_nCurrentAccountId = 5;  // gone
    EXPECT_EQ(list.GetLanguageOffset(), system);
  }
}

// RemoveAccount hands the account back to the caller and drops it from the list. Ids are not
// reused, so Carl gets 3.
TEST(AccountList, RemoveAccount) {
  CAccountList list = ListOf({u"Ann", u"Bob"});
  auto ann = list.RemoveAccount(1);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Info().m_strName, u"Ann");
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.RemoveAccount(1), nullptr);
  list.AddAccount(Named(u"Carl"), -1);
  EXPECT_EQ(list.FindAccountIdByName(u"Carl"), 3);
}

// The test unit is 1 only for language 2 with the flag set. Years of -1 mean no records, and the
// birthdate defaults to the UTC date.
TEST(AccountInfo, Defaults) {
  const AccountInfo zh = MakeDefaultAccountInfo(2, true);
  EXPECT_EQ(zh.m_nTestUnit, 1);
  EXPECT_EQ(MakeDefaultAccountInfo(2, false).m_nTestUnit, 0);
  const AccountInfo en = MakeDefaultAccountInfo(0, true);
  EXPECT_EQ(en.m_nTestUnit, 0);
  EXPECT_EQ(en.m_nFirstYear, -1);
  EXPECT_EQ(en.m_nLastYear, -1);
  EXPECT_TRUE(en.m_bMale);
  EXPECT_EQ(en.m_nSlotTime, kDefaultSlotTime);
  EXPECT_EQ(en.m_dtLastUpdate, CDateTime(0.0));
  EXPECT_EQ(en.m_dtBirthdate, CDateTime::TodayUtc());
  EXPECT_EQ(en.m_dPostMealHigh, 180.0);
}

// A first year of -1, or a first year after the last, gives false. Other years are clamped into
// 100 to 9999, and a range the clamp leaves empty, such as 10000 to 20000, also gives false.
TEST(AccountInfo, RecordYearsStayWithinTheCalendar) {
  const struct { int32_t first, last; bool any; int from, to; } cases[] = {
      {-1, -1, false, 0, 0},  // no records yet
      {-1, 2014, false, 0, 0},
      {2012, 2014, true, 2012, 2014},
      {2013, 2013, true, 2013, 2013},
      {2014, 2012, false, 0, 0},
      {INT32_MIN, INT32_MAX, true, 100, 9999},  // what a damaged account file may hold
      {50, 120, true, 100, 120},
      {10000, 20000, false, 0, 0},
  };
  for (const auto& c : cases) {
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_nFirstYear = c.first;
    info.m_nLastYear = c.last;
    int from = 0, to = 0;
    ASSERT_EQ(RecordYears(info, from, to), c.any) << c.first << ".." << c.last;
    if (c.any) {
      EXPECT_EQ(from, c.from) << c.first << ".." << c.last;
      EXPECT_EQ(to, c.to) << c.first << ".." << c.last;
    }
  }
}

}  // namespace
}  // namespace tellumar
