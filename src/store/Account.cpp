/*
 * Builds the fields every new account starts with, clamps an account's recorded year span, and
 * reads or writes an account through an archive. Serialize is the only bridge between AccountInfo
 * and the store, so its storing and loading branches must list the same fields in the same order.
 */
#include "store/Account.h"

#include <algorithm>

#include "store/Archive.h"

namespace tellumar {

// Zeroed rather than left undefined; readers and creators set every field.
CAccount::CAccount() : m_info() {}

AccountInfo MakeDefaultAccountInfo(int32_t language, bool placeholderUnit) {
  AccountInfo info{};
  info.m_nAccountId = 0;
  info.m_nFirstYear = -1;
  info.m_nLastYear = -1;
  info.m_dtLastUpdate = CDateTime(0.0, CDateTime::valid);
  info.m_nReserved = 0;
  info.m_dtBirthdate = CDateTime::TodayUtc();
  info.m_bMale = true;
  info.m_nLanguage = language;
  info.m_nHeightUnit = 0;
  info.m_nWeightUnit = 0;
  // Example: language 2 with placeholderUnit set gives unit 1; any other language, or
  // placeholderUnit false, gives 0.
  info.m_nTestUnit = placeholderUnit && language == 2 ? 1 : 0;
  info.m_nSlotTime = kDefaultSlotTime;
  info.m_dHyperglycemia = 240.0;
  info.m_dHypoglycemia = 80.0;
  info.m_dPreMealLow = 70.0;
  info.m_dPreMealHigh = 130.0;
  info.m_dPostMealLow = 100.0;
  info.m_dPostMealHigh = 180.0;
  return info;
}

bool RecordYears(const AccountInfo& info, int& firstYear, int& lastYear) {
  // The outputs are left untouched when there are no records, so callers must check the result
  // before using them.
  if (info.m_nFirstYear == -1) return false;
  firstYear = std::max(info.m_nFirstYear, kFirstCalendarYear);
  lastYear = std::min(info.m_nLastYear, kLastCalendarYear);
  return firstYear <= lastYear;
}

void CAccount::Serialize(CArchive& ar) {
  AccountInfo& a = m_info;
  if (ar.IsStoring()) {
    ar << a.m_nAccountId << a.m_nFirstYear << a.m_nLastYear << a.m_dtLastUpdate << a.m_strName << a.m_strPatientNo
       << a.m_nReserved << a.m_dtBirthdate << a.m_bMale << a.m_nLanguage << a.m_strHeight << a.m_nHeightUnit
       << a.m_strWeight << a.m_nWeightUnit << a.m_nTestUnit;
    // All fourteen slot values go out one by one in array order, so the read loop below must visit
    // them identically.
    for (int32_t slot : a.m_nSlotTime) ar << slot;
    ar << a.m_dHyperglycemia << a.m_dHypoglycemia << a.m_dPreMealLow << a.m_dPreMealHigh << a.m_dPostMealLow
       << a.m_dPostMealHigh;
  } else {
    ar >> a.m_nAccountId >> a.m_nFirstYear >> a.m_nLastYear >> a.m_dtLastUpdate >> a.m_strName >> a.m_strPatientNo >>
        a.m_nReserved >> a.m_dtBirthdate >> a.m_bMale >> a.m_nLanguage >> a.m_strHeight >> a.m_nHeightUnit >>
        a.m_strWeight >> a.m_nWeightUnit >> a.m_nTestUnit;
    for (int32_t& slot : a.m_nSlotTime) ar >> slot;
    ar >> a.m_dHyperglycemia >> a.m_dHypoglycemia >> a.m_dPreMealLow >> a.m_dPreMealHigh >> a.m_dPostMealLow >>
        a.m_dPostMealHigh;
  }
}

}  // namespace tellumar
