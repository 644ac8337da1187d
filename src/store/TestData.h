#pragma once
// One measurement downloaded from a meter.

#include <cstdint>
#include <string>

#include "store/DateTime.h"

namespace tellumar {

// Category codes of m_nCategory.
enum Category : int32_t {
  kGlucose = 0,
  kUricAcid = 1,
  kCholesterol = 2,
  kHdl = 3,
  kTg = 4,
  kMultiFunction = 5,  // the meter's data set; stored panel records carry 7-13
  kHemoglobin = 6,
  kPanelCholesterol = 7,
  kPanelTg = 8,
  kPanelHdl = 9,
  kPanelVldl = 10,
  kPanelLdl = 11,
  kPanelRiskFactor1 = 12,
  kPanelRiskFactor2 = 13,
};

// Below and above the meter's range ("Lo." and "Hi." on the meter).
inline constexpr float kValueLow = -1.0f;
inline constexpr float kValueHigh = -2.0f;

// String id of the name shown for a category ("Unknown" for codes outside 0-13).
int32_t CategoryNameId(int32_t category);

// The copyable body of a measurement.
struct TestValue {
  int32_t m_nCategory = 0;
  int32_t m_nRecordNo = 0;
  float m_fValue = 0.0f;
  CDateTime m_dtTest;
  std::u16string m_strRemark;
};

class CArchive;

class CTestData {
 public:
  static constexpr const char* kClassName = "CTestData";
  static constexpr uint16_t kSchema = 1;

  CTestData() = default;
  explicit CTestData(const TestValue& value) : m_value(value) {}

  TestValue& Value() { return m_value; }
  const TestValue& Value() const { return m_value; }

  // Writes or reads the fields in store order, as the archive's direction says.
  void Serialize(CArchive& ar);

 private:
  TestValue m_value;
};

}  // namespace tellumar
