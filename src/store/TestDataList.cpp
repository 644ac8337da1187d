#include "store/TestDataList.h"

#include <cmath>

#include "store/Archive.h"

namespace tellumar {
namespace {

// A panel whose HDL is 0 stores 0 / 0 as its second risk factor: a NaN that must match itself,
// or every download of the same meter would store the panel's record again.
bool SameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

int32_t CTestDataList::InsertSorted(std::unique_ptr<CTestData> record) {
  const TestValue& v = record->Value();
  size_t i = 0;
  for (; i < m_records.size(); ++i) {
    const TestValue& e = m_records[i]->Value();
    if (v.m_dtTest == e.m_dtTest && v.m_nCategory == e.m_nCategory && SameValue(v.m_fValue, e.m_fValue)) return -1;
    if (v.m_dtTest < e.m_dtTest) break;
  }
  m_records.insert(m_records.begin() + static_cast<ptrdiff_t>(i), std::move(record));
  return static_cast<int32_t>(i);
}

void CTestDataList::AddTail(std::unique_ptr<CTestData> record) { m_records.push_back(std::move(record)); }

void CTestDataList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteObjectList(ar, CArchive::kTestDataClass, m_records);
  } else {
    ReadObjectList<CTestData>(ar, CArchive::kTestDataClass,
                              [this](std::unique_ptr<CTestData> r) { m_records.push_back(std::move(r)); });
  }
}

}  // namespace tellumar
