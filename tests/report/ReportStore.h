#pragma once
// A store in a fresh folder under the system's temporary folder, with users and year files
// written through the real store code, for the report's tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/AccountList.h"
#include "store/Store.h"
#include "store/TestDataList.h"

namespace tellumar::test {

inline CDateTime At(int y, int mo, int d, int h = 8, int mi = 0) { return CDateTime::FromParts(y, mo, d, h, mi); }

inline TestValue Result(int32_t category, int32_t recordNo, CDateTime when, float value, std::u16string remark = u"") {
  TestValue v;
  v.m_nCategory = category;
  v.m_nRecordNo = recordNo;
  v.m_fValue = value;
  v.m_dtTest = when;
  v.m_strRemark = std::move(remark);
  return v;
}

class ReportStore {
 public:
  ReportStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellumar-report-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    m_folder = pattern;
    store = std::make_unique<CStore>(m_folder);
    accounts = store->LoadAccounts(0);
  }
  ~ReportStore() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  const std::string& Folder() const { return m_folder; }

  // A user (made current) in `language` 0-2 and test unit 0/1.
  int32_t AddUser(const std::u16string& name, int32_t language = 0, int32_t unit = 0) {
    AccountInfo info = MakeDefaultAccountInfo(language, false);
    info.m_strName = name;
    info.m_nTestUnit = unit;
    accounts->AddAccount(std::make_unique<CAccount>(info), -1);
    const int32_t id = accounts->m_nNextAccountId - 1;
    accounts->m_nCurrentAccountId = id;
    return id;
  }
  AccountInfo& Info(int32_t id) { return accounts->FindAccount(id)->Info(); }

  // Inserts the results into their years' files as a download does (date order, duplicates
  // dropped), widens the account's years and moves its change stamp on.
  void Download(int32_t id, const std::vector<TestValue>& results) {
    CAccount* account = accounts->FindAccount(id);
    for (const TestValue& value : results) {
      const int year = value.m_dtTest.GetYear();
      std::unique_ptr<CTestDataList> list;
      ASSERT_TRUE(store->LoadYear(account, year, list));
      list->InsertSorted(std::make_unique<CTestData>(value));
      ASSERT_TRUE(store->SaveYear(account, year, std::move(list)));
      AccountInfo& info = account->Info();
      if (info.m_nFirstYear == -1 || year < info.m_nFirstYear) info.m_nFirstYear = year;
      if (year > info.m_nLastYear) info.m_nLastYear = year;
    }
    account->Info().m_dtLastUpdate.m_dt += 1.0;
  }

  // The records of a year file as the store holds them now.
  std::vector<TestValue> Stored(int32_t id, int year) {
    std::unique_ptr<CTestDataList> list;
    std::vector<TestValue> values;
    if (!store->LoadYear(accounts->FindAccount(id), year, list)) return values;
    for (const auto& record : *list) values.push_back(record->Value());
    return values;
  }

  std::unique_ptr<CStore> store;
  std::unique_ptr<CAccountList> accounts;

 private:
  std::string m_folder;
};

}  // namespace tellumar::test
