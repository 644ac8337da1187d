#pragma once
// One user: personal data and every setting of the program for that user.

#include <array>
#include <cstdint>
#include <string>

#include "store/DateTime.h"

namespace tellumar {

// The copyable body of an account, in store order. Construction sets only the two date-times and
// the four strings; every creator sets the other fields (see MakeDefaultAccountInfo).
struct AccountInfo {
  int32_t m_nAccountId;
  int32_t m_nFirstYear;
  int32_t m_nLastYear;
  CDateTime m_dtLastUpdate;
  std::u16string m_strName;
  std::u16string m_strPatientNo;
  int32_t m_nReserved;
  CDateTime m_dtBirthdate;
  bool m_bMale;
  int32_t m_nLanguage;
  std::u16string m_strHeight;
  int32_t m_nHeightUnit;
  std::u16string m_strWeight;
  int32_t m_nWeightUnit;
  int32_t m_nTestUnit;
  std::array<int32_t, 14> m_nSlotTime;
  double m_dHyperglycemia;
  double m_dHypoglycemia;
  double m_dPreMealLow;
  double m_dPreMealHigh;
  double m_dPostMealLow;
  double m_dPostMealHigh;
};

// Default slots: seven (start, end) pairs of half-hour indexes.
inline constexpr int32_t kLastSlotIndex = 47;  // 23:30
inline constexpr std::array<int32_t, 14> kDefaultSlotTime = {12, 16, 16, 20, 20, 24, 24, 30, 30, 36, 36, 40, 40, 12};

// The fields every new account starts with: no records (-1 years), stamp 1899-12-30, male, the
// given language, mg/dL (mmol/L for Simplified Chinese when `placeholderUnit`), default slots
// and targets 240, 80, 70, 130, 100, 180. Birth date: today's UTC date.
AccountInfo MakeDefaultAccountInfo(int32_t language, bool placeholderUnit);

// The years the account may have record files for: m_nFirstYear to m_nLastYear, kept within the
// calendar years, since a damaged account file may hold anything there. False when there are
// none (no records yet, or an empty range).
bool RecordYears(const AccountInfo& info, int& firstYear, int& lastYear);

class CArchive;

class CAccount {
 public:
  static constexpr const char* kClassName = "CAccount";
  static constexpr uint16_t kSchema = 1;

  CAccount();
  explicit CAccount(const AccountInfo& info) : m_info(info) {}

  AccountInfo& Info() { return m_info; }
  const AccountInfo& Info() const { return m_info; }

  void Serialize(CArchive& ar);

 private:
  AccountInfo m_info;
};

}  // namespace tellumar
