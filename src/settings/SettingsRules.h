#pragma once
// The rules every page applies with an account's settings: unit conversion, value and target
// texts, the half-hour lists, time slots and the classification of a glucose result against the
// slot's targets. The download engine, the report, the charts, the settings page and
// tellumar-cli all call these, so each rule exists once.

#include <cstdint>
#include <string>

#include "store/Account.h"
#include "store/DateTime.h"

namespace tellumar {

// m_nTestUnit values.
inline constexpr int32_t kUnitMgDl = 0;   // mg/dL (hemoglobin g/dL)
inline constexpr int32_t kUnitMmolL = 1;

// Divisor from the stored unit (mg/dL, g/dL) to mmol/L: 18 glucose, 16.81 uric acid, 38.66
// cholesterol and HDL (single or panel), 88.4 TG (single or panel), 1.61 hemoglobin. 0 for a
// category that has no factor of its own (the panel's VLDL and LDL, the two risk factors,
// unknown codes).
double UnitFactor(int32_t category);

// The value as shown in the given test unit. Markers (-1, -2) come back unchanged. The panel's
// VLDL and LDL are cholesterol fractions and are shown in mmol/L with the cholesterol factor;
// risk factors are plain ratios and never converted.
double DisplayValue(int32_t category, float value, int32_t testUnit);

// "Low" / "High" for the markers; mmol/L "%5.2f"; mg/dL "%3.1f" for uric acid and the two risk
// factors, "%3.0f" for every other category.
std::u16string ValueText(int32_t category, float value, int32_t testUnit);

// "mg/dL" or "mmol/L", the unit label next to the target edits.
std::u16string UnitLabel(int32_t testUnit);

// Reads a target as typed: at most 32 characters, leading blanks, a sign, digits with an
// optional point and exponent; reading stops at the first character that does not fit, and a
// text without a number reads 0. Never yields infinity or NaN.
double ParseDecimal(const std::u16string& text);

// Whether ParseDecimal finds a number in the text at all (an empty text, blanks or a lone "."
// hold none and would read as 0).
bool HoldsNumber(const std::u16string& text);

// mg/dL targets are shown as whole numbers: value + 0.5 with the fraction cut off (saturated to
// the int32 range so that absurd inputs cannot overflow).
int32_t RoundTarget(double value);

// A stored target as shown on the settings page: mmol/L "%5.2f", mg/dL "%d" of RoundTarget.
std::u16string TargetText(double target, int32_t testUnit);

// Rewrites a target text when the user switches the test unit: to mmol/L number / 18 "%5.2f",
// to mg/dL RoundTarget(number x 18) "%d". All six targets are glucose targets, hence 18.
std::u16string ConvertTargetText(const std::u16string& text, int32_t toUnit);

// Half-hour index 0-47 as shown in the slot lists: "%2d:00" / "%2d:30" (" 6:30" for 13).
std::u16string HalfHourLabel(int index);

// The seven time slots, in m_nSlotTime order.
enum Slot : int {
  kSlotBeforeBreakfast = 0,
  kSlotAfterBreakfast = 1,
  kSlotBeforeLunch = 2,
  kSlotAfterLunch = 3,
  kSlotBeforeDinner = 4,
  kSlotAfterDinner = 5,
  kSlotNight = 6,
};
inline constexpr int kSlotCount = 7;

// String id of the slot's label (177, 180, 178, 181, 179, 182, 183); 0 for no slot.
int32_t SlotLabelId(int slot);

// Whether a result taken at `when` lies in the slot: strictly between the slot's start and end
// on the result's own calendar date, both bounds excluded. Only the Night slot runs over
// midnight, and only when its start is later than its end. False for an invalid time or slot.
bool InSlot(const AccountInfo& account, int slot, const CDateTime& when);

// The targets a slot is judged by, in the account's test unit: pre-meal for the three slots
// before meals, post-meal for the three after meals, hypo- and hyperglycemia for Night.
struct SlotTargets {
  double low = 0.0;
  double high = 0.0;
};
SlotTargets GetSlotTargets(const AccountInfo& account, int slot);

enum class Classification { None, Below, Within, Above };

// `displayValue` is in the same unit as the targets: below low, above high, else within.
Classification Classify(double displayValue, const SlotTargets& targets);

// A stored glucose result of the account judged against the slot's targets. The markers -1 and
// -2 are not classified (None), nor is a slot out of range.
Classification ClassifyGlucose(const AccountInfo& account, int slot, float storedValue);

// String id of "Below" (186), "Within" (185), "Above" (184); 0 for None.
int32_t ClassificationLabelId(Classification classification);

}  // namespace tellumar
