#pragma once
// A temporary documents folder with a store, one user account and helpers to put results into
// its year files, for the chart tests and the diagram sheet tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/AccountList.h"
#include "store/Store.h"

namespace tellumar::test {

inline CDateTime At(int y, int m, int d, int h = 12, int mi = 0, int s = 0) {
  return CDateTime::FromParts(y, m, d, h, mi, s);
}

inline TestValue Result(const CDateTime& when, float value, int32_t category = kGlucose) {
  TestValue v;
  v.m_nCategory = category;
  v.m_fValue = value;
  v.m_dtTest = when;
  return v;
}

class ChartStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellumar-chart-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_store = std::make_unique<CStore>((m_root / "Documents").string());
    m_accounts = m_store->LoadAccounts(0);
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_strName = u"Ann";
    info.m_dtLastUpdate = CDateTime::FromParts(2012, 1, 1);
    auto account = std::make_unique<CAccount>(info);
    m_accounts->AddAccount(std::move(account), -1);
    m_id = m_accounts->GetAt(m_accounts->GetCount() - 1).Info().m_nAccountId;
    m_accounts->m_nCurrentAccountId = m_id;
  }
  void TearDown() override {
    m_store.reset();
    std::filesystem::remove_all(m_root);
  }

  CAccount& Account() { return *m_accounts->FindAccount(m_id); }
  AccountInfo& Info() { return Account().Info(); }

  // Stores the results in their years' files (a result without a valid date goes to `year`),
  // sets the account's years and moves its change stamp on, as a download does.
  void Store(const std::vector<TestValue>& results, int undatedYear = 2010) {
    std::map<int, std::unique_ptr<CTestDataList>> lists;
    for (const TestValue& value : results) {
      const int year = value.m_dtTest.IsValid() ? value.m_dtTest.GetYear() : undatedYear;
      auto& list = lists[year];
      if (!list) {
        ASSERT_TRUE(m_store->LoadYear(&Account(), year, list));
      }
      list->AddTail(std::make_unique<CTestData>(value));
    }
    AccountInfo& info = Info();
    for (auto& [year, list] : lists) {
      info.m_nFirstYear = info.m_nFirstYear == -1 ? year : std::min(info.m_nFirstYear, year);
      info.m_nLastYear = std::max(info.m_nLastYear, year);
      ASSERT_TRUE(m_store->SaveYear(&Account(), year, std::move(list)));
    }
    info.m_dtLastUpdate = CDateTime(info.m_dtLastUpdate.m_dt + 1.0);
  }

  std::filesystem::path m_root;
  std::unique_ptr<CStore> m_store;
  std::unique_ptr<CAccountList> m_accounts;
  int32_t m_id = -1;
};

}  // namespace tellumar::test
