/*
 * Maps a measurement's category code to the string id of its display name, and writes or reads one
 * measurement through an archive. The direction is chosen by the archive.
 */
#include "store/TestData.h"

#include "store/Archive.h"

namespace tellumar {

int32_t CategoryNameId(int32_t category) {
  // Panel codes 7, 8 and 9 reuse the name ids of plain cholesterol, TG and HDL.
  static constexpr int32_t kIds[] = {275, 276, 277, 318, 317, 319, 327, 277, 317, 318, 323, 324, 325, 326};
  if (category < 0 || category >= static_cast<int32_t>(std::size(kIds))) return 278;  // "Unknown"
  return kIds[category];
}

void CTestData::Serialize(CArchive& ar) {
  // On disk the date comes before the value.
  if (ar.IsStoring()) {
    // Reading must list the fields in exactly this order, or every later field is read from the
    // wrong bytes.
    ar << m_value.m_nCategory << m_value.m_nRecordNo << m_value.m_dtTest << m_value.m_fValue << m_value.m_strRemark;
  } else {
    ar >> m_value.m_nCategory >> m_value.m_nRecordNo >> m_value.m_dtTest >> m_value.m_fValue >> m_value.m_strRemark;
  }
}

}  // namespace tellumar
