/*
 * Converts stored results and targets between mg/dL and mmol/L, writes values and targets as
 * locale-independent text, reads typed targets back, and places result times in the account's
 * slots to judge glucose against the slot's targets. ValueText and TargetText go through
 * DisplayValue or RoundTarget and then FormatFixed. HoldsNumber and ParseDecimal share
 * ScanMantissa on the same 32-character prefix, so a text HoldsNumber accepts always gives
 * ParseDecimal a non-empty mantissa. ClassifyGlucose chains DisplayValue, GetSlotTargets and
 * Classify, so the targets must be in the account's test unit. No state is kept between calls.
 */
#include "settings/SettingsRules.h"

#include <cfloat>
#include <charconv>
#include <limits>
#include <string>

#include "store/TestData.h"
#include "text/StringIds.h"

namespace tellumar {
namespace {

// Shared by UnitFactor and ConvertTargetText, since all six targets are glucose targets: 130 mg/dL
// / 18 = 7.22 mmol/L.
constexpr double kGlucoseFactor = 18.0;
// Also used by DisplayValue for the panel's VLDL and LDL, which have no factor of their own.
constexpr double kCholesterolFactor = 38.66;

// Each byte becomes one code unit, which holds only for the ASCII texts built in this file.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// printf's "%W.Pf", but independent of the C locale: the desktop program runs with the user's
// locale set, and a decimal comma must never leak into values and targets.
std::string FormatFixed(double value, int width, int precision) {
  // The largest double in fixed notation has 309 digits before the point, so 400 leaves room for
  // the small precisions used here.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  std::string text(buffer, result.ptr);
  // The text is padded on the left as printf's width does: 7.2222 with width 5 and precision 2
  // becomes " 7.22".
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string FormatHalfHour(int index) {
  // Index 13 gives hours "6", padded to " 6", and the odd index adds ":30".
  std::string hours = std::to_string(index / 2);
  if (hours.size() < 2) hours.insert(0, 1, ' ');
  return hours + (index % 2 == 0 ? ":00" : ":30");
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

// Reads blanks, a sign and the digits with an optional point from the start of a target text
// (at most 32 characters); false when no digit came.
bool ScanMantissa(const std::u16string& text, size_t& i, bool& negative, std::string& number) {
  // `number` is only appended to, so callers pass it empty.
  i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  bool digits = false;
  // A digit on either side of the point sets `digits`, so ".5" holds a number and a lone "." does
  // not.
  while (i < text.size() && IsDigit(text[i])) { number += static_cast<char>(text[i++]); digits = true; }
  if (i < text.size() && text[i] == u'.') {
    number += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) { number += static_cast<char>(text[i++]); digits = true; }
  }
  return digits;
}

}  // namespace

double UnitFactor(int32_t category) {
  switch (category) {
    case kGlucose: return kGlucoseFactor;
    case kUricAcid: return 16.81;
    case kCholesterol:
    case kPanelCholesterol:
    case kHdl:
    case kPanelHdl: return kCholesterolFactor;
    case kTg:
    case kPanelTg: return 88.4;
    case kHemoglobin: return 1.61;
    default: return 0.0;
  }
}

double DisplayValue(int32_t category, float value, int32_t testUnit) {
  // Markers and mg/dL values pass through unchanged.
  if (testUnit != kUnitMmolL || value == kValueLow || value == kValueHigh) return value;
  double factor = UnitFactor(category);
  // VLDL and LDL are stored in mg/dL like the cholesterol they are part of; showing their mg/dL
  // number under a mmol/L heading would be plainly wrong.
  if (category == kPanelVldl || category == kPanelLdl) factor = kCholesterolFactor;
  // Risk factors and unknown codes have factor 0 and stay as stored.
  if (factor == 0.0) return value;
  return value / factor;
}

std::u16string ValueText(int32_t category, float value, int32_t testUnit) {
  if (value == kValueLow) return u"Low";
  if (value == kValueHigh) return u"High";
  double shown = DisplayValue(category, value, testUnit);
  if (testUnit == kUnitMmolL) return Widen(FormatFixed(shown, 5, 2));
  bool oneDecimal = category == kUricAcid || category == kPanelRiskFactor1 || category == kPanelRiskFactor2;
  // For example, glucose 126 becomes "126" and uric acid 6 becomes "6.0".
  return Widen(FormatFixed(shown, 3, oneDecimal ? 1 : 0));
}

std::u16string UnitLabel(int32_t testUnit) { return testUnit == kUnitMmolL ? u"mmol/L" : u"mg/dL"; }

bool HoldsNumber(const std::u16string& typed) {
  size_t end;
  bool negative;
  std::string number;
  return ScanMantissa(typed.substr(0, 32), end, negative, number);
}

double ParseDecimal(const std::u16string& typed) {
  const std::u16string text = typed.substr(0, 32);
  size_t i;
  bool negative;
  std::string number;
  if (!ScanMantissa(text, i, negative, number)) return 0.0;
  bool negativeExponent = false;
  // The exponent is kept only when a digit follows the "e" and its optional sign, so "5e+" reads
  // as 5.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) {
      negativeExponent = text[j] == u'-';
      exponent += static_cast<char>(text[j++]);
    }
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) exponent += static_cast<char>(text[j++]);
      number += exponent;
    }
  }
  // ".5" is read as "0.5"; `number` is not empty because ScanMantissa found a digit.
  if (number.front() == '.') number.insert(0, 1, '0');

  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Overflow gives DBL_MAX and underflow gives 0, so the result is never infinite; the sign was
  // stripped earlier and is applied afterwards.
  if (result.ec == std::errc::result_out_of_range) value = negativeExponent ? 0.0 : DBL_MAX;
  return negative ? -value : value;
}

int32_t RoundTarget(double value) {
  // Positive halves round up (129.5 becomes 130); negative values truncate toward zero (-2.7 + 0.5
  // = -2.2 becomes -2).
  double rounded = value + 0.5;
  // The negated comparison also sends NaN to the maximum.
  if (!(rounded < 2147483648.0)) return std::numeric_limits<int32_t>::max();
  if (!(rounded > -2147483649.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);  // cut off toward zero, as the program always has
}

std::u16string TargetText(double target, int32_t testUnit) {
  if (testUnit == kUnitMmolL) return Widen(FormatFixed(target, 5, 2));
  return Widen(std::to_string(RoundTarget(target)));
}

std::u16string ConvertTargetText(const std::u16string& text, int32_t toUnit) {
  const double number = ParseDecimal(text);
  // "130" to mmol/L gives 7.222, shown as " 7.22"; "7.22" back to mg/dL gives 129.96 + 0.5, which
  // truncates to 130.
  return TargetText(toUnit == kUnitMmolL ? number / kGlucoseFactor : number * kGlucoseFactor, toUnit);
}

std::u16string HalfHourLabel(int index) { return Widen(FormatHalfHour(index)); }

int32_t SlotLabelId(int slot) {
  // The ids follow the Slot enum's order.
  static constexpr int32_t kIds[kSlotCount] = {kStrBeforeBreakfast, kStrAfterBreakfast, kStrBeforeLunch,
                                                kStrAfterLunch,      kStrBeforeDinner,   kStrAfterDinner,
                                                kStrNight};
  return ValidSlot(slot) ? kIds[slot] : 0;
}

bool InSlot(const AccountInfo& account, int slot, const CDateTime& when) {
  int year, month, day, hour, minute, second;
  // GetParts fails for an invalid date-time, and the result then lies in no slot.
  if (!ValidSlot(slot) || !when.GetParts(year, month, day, hour, minute, second)) return false;
  auto onTheDay = [&](int32_t index) {
    // An index outside 0-47 makes no time of day; the invalid date-time then compares false.
    if (index < 0 || index > 47) return CDateTime(0.0, CDateTime::invalid);
    // Index 13 gives 6:30:00 on the result's own date.
    return CDateTime::FromParts(year, month, day, index / 2, (index % 2) * 30, 0);
  };
  // m_nSlotTime holds each slot's start at 2*slot and its end at 2*slot+1.
  const CDateTime start = onTheDay(account.m_nSlotTime[2 * slot]);
  const CDateTime end = onTheDay(account.m_nSlotTime[2 * slot + 1]);
  // Night from 44 (22:00) to 12 (6:00): a result at 23:00 or at 5:00 counts, both bounds taken on
  // the result's own day.
  if (slot == kSlotNight && start > end) return when > start || when < end;
  // When start equals end, the slot holds no result.
  return start < when && when < end;
}

SlotTargets GetSlotTargets(const AccountInfo& account, int slot) {
  switch (slot) {
    case kSlotBeforeBreakfast:
    case kSlotBeforeLunch:
    case kSlotBeforeDinner: return {account.m_dPreMealLow, account.m_dPreMealHigh};
    case kSlotAfterBreakfast:
    case kSlotAfterLunch:
    case kSlotAfterDinner: return {account.m_dPostMealLow, account.m_dPostMealHigh};
    case kSlotNight: return {account.m_dHypoglycemia, account.m_dHyperglycemia};
    default: return {};
  }
}

Classification Classify(double displayValue, const SlotTargets& targets) {
  // The comparisons are strict, so a value equal to either bound is Within.
  if (displayValue < targets.low) return Classification::Below;
  if (displayValue > targets.high) return Classification::Above;
  return Classification::Within;
}

Classification ClassifyGlucose(const AccountInfo& account, int slot, float storedValue) {
  // Markers are rejected before conversion, because DisplayValue would return them unchanged as -1
  // or -2.
  if (!ValidSlot(slot) || storedValue == kValueLow || storedValue == kValueHigh) return Classification::None;
  return Classify(DisplayValue(kGlucose, storedValue, account.m_nTestUnit), GetSlotTargets(account, slot));
}

int32_t ClassificationLabelId(Classification classification) {
  switch (classification) {
    case Classification::Below: return kStrBelow;
    case Classification::Within: return kStrWithin;
    case Classification::Above: return kStrAbove;
    default: return 0;
  }
}

}  // namespace tellumar
