#pragma once
// The records of one account for one calendar year, in ascending m_dtTest order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "store/TestData.h"

namespace tellumar {

class CArchive;

class CTestDataList {
 public:
  // Inserts after every record with an equal or earlier (or invalid) time and before the first
  // later one. A record equal to a stored one in time, category and value is a duplicate: it is
  // destroyed and -1 is returned. Otherwise the position of the new record.
  int32_t InsertSorted(std::unique_ptr<CTestData> record);
  void AddTail(std::unique_ptr<CTestData> record);
  void RemoveAll() { m_records.clear(); }

  // The count, then every record as an object (reading appends in file order).
  void Serialize(CArchive& ar);

  size_t GetCount() const { return m_records.size(); }
  bool IsEmpty() const { return m_records.empty(); }
  CTestData& GetAt(size_t index) { return *m_records[index]; }
  const CTestData& GetAt(size_t index) const { return *m_records[index]; }

  auto begin() { return m_records.begin(); }
  auto end() { return m_records.end(); }
  auto begin() const { return m_records.begin(); }
  auto end() const { return m_records.end(); }

 private:
  std::vector<std::unique_ptr<CTestData>> m_records;
};

}  // namespace tellumar
