/*
 * Checks the rules behind the settings and result displays. It covers conversion factors per
 * category, text formatting of values and targets, reading typed target text, half-hour slot
 * labels and slot membership, and grading a glucose value against a slot's targets. Each test
 * feeds fixed inputs to one free function and compares the result, mostly through tables of cases
 * so that a failing row prints its own inputs. Text results are compared as UTF-8 through U8. The
 * slot tests build accounts from MakeDefaultAccountInfo and edit their slot times directly.
 */
#include "settings/SettingsRules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/StringTable.h"
#include "store/TestData.h"

namespace tellumar {
namespace {

// Turns the UTF-16 results into UTF-8 so EXPECT_EQ can compare them with narrow literals and print
// them readably on failure.
std::string U8(const std::u16string& text) { return ToUtf8(text); }

TEST(UnitFactor, PerCategory) {
  // The category -1 lies outside the table and gets 0, the same as the listed categories that have
  // no factor.
  const struct { int32_t category; double factor; } cases[] = {
      {0, 18}, {1, 16.81}, {2, 38.66}, {3, 38.66}, {4, 88.4}, {5, 0}, {6, 1.61}, {7, 38.66},
      {8, 88.4}, {9, 38.66}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {-1, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(UnitFactor(c.category), c.factor) << c.category;
}

TEST(ValueText, FormatsByUnitAndCategory) {
  // mmol/L values are the stored value divided by the category's factor, printed with two decimals
  // in five characters: 99 / 18 = 5.5 gives " 5.50" and 100 / 18 = 5.5556 gives " 5.56". mg/dL
  // glucose is rounded to a whole number at least three characters wide, so 1234 runs past the
  // padding. The markers -1 and -2 become Low and High whatever the unit.
  const struct { int32_t category; float value; int32_t unit; const char* text; } cases[] = {
      {kGlucose, 99.0f, kUnitMmolL, " 5.50"},
      {kGlucose, 100.0f, kUnitMmolL, " 5.56"},
      {kGlucose, 99.0f, kUnitMgDl, " 99"},
      {kGlucose, 1234.0f, kUnitMgDl, "1234"},
      {kUricAcid, 5.6f, kUnitMgDl, "5.6"},
      {kUricAcid, 5.6f, kUnitMmolL, " 0.33"},
      {kPanelRiskFactor1, 4.25f, kUnitMgDl, "4.2"},   // an exact tie rounds to even, as printf does
      {kPanelRiskFactor2, 2.5f, kUnitMgDl, "2.5"},
      {kPanelRiskFactor1, 4.2f, kUnitMmolL, " 4.20"},  // ratios are never converted
      {kHemoglobin, 13.5f, kUnitMgDl, " 14"},
      {kHemoglobin, 13.5f, kUnitMmolL, " 8.39"},
      {kPanelTg, 150.0f, kUnitMmolL, " 1.70"},
      {kCholesterol, 200.0f, kUnitMmolL, " 5.17"},
      {kPanelLdl, 120.0f, kUnitMmolL, " 3.10"},        // a cholesterol fraction, shown as one
      {kGlucose, -1.0f, kUnitMmolL, "Low"},
      {kGlucose, -2.0f, kUnitMgDl, "High"},
      {kUricAcid, -1.0f, kUnitMgDl, "Low"},
      {kPanelRiskFactor2, -2.0f, kUnitMmolL, "High"},
  };
  // Uric acid keeps one decimal in mg/dL, and 5.6 / 16.81 = 0.333 becomes " 0.33". Hemoglobin 13.5
  // rounds to " 14", and 13.5 / 1.61 = 8.385 becomes " 8.39".
  for (const auto& c : cases)
    EXPECT_EQ(U8(ValueText(c.category, c.value, c.unit)), c.text) << c.category << " " << c.value << " " << c.unit;
}

// Only real readings are converted: 90 / 18 = 5.0 in mmol/L, while the markers -1 and -2 come back
// unchanged in either unit.
TEST(DisplayValue, MarkersAreNeverConverted) {
  EXPECT_EQ(DisplayValue(kGlucose, -1.0f, kUnitMmolL), -1.0);
  EXPECT_EQ(DisplayValue(kGlucose, -2.0f, kUnitMmolL), -2.0);
  EXPECT_DOUBLE_EQ(DisplayValue(kGlucose, 90.0f, kUnitMmolL), 5.0);
  EXPECT_EQ(DisplayValue(kGlucose, 90.0f, kUnitMgDl), 90.0);
}

// mg/dL targets round half up to a whole number, so 129.5 gives 130 and 129.49 gives 129. mmol/L
// targets print with two decimals in five characters, and 130 / 18 = 7.222 gives " 7.22".
TEST(TargetText, RoundsMgDlAndFormatsMmolL) {
  EXPECT_EQ(U8(TargetText(130.0, kUnitMgDl)), "130");
  EXPECT_EQ(U8(TargetText(129.5, kUnitMgDl)), "130");
  EXPECT_EQ(U8(TargetText(129.49, kUnitMgDl)), "129");
  EXPECT_EQ(U8(TargetText(130.0 / 18.0, kUnitMmolL)), " 7.22");
  EXPECT_EQ(U8(TargetText(13.333, kUnitMmolL)), "13.33");
  // Beyond int32 the text saturates instead of overflowing.
  EXPECT_EQ(U8(TargetText(1e30, kUnitMgDl)), std::to_string(INT_MAX));
  EXPECT_EQ(U8(TargetText(-1e30, kUnitMgDl)), std::to_string(INT_MIN));
}

// Converting to mmol/L divides by 18 and formats the result. Converting back multiplies by 18,
// adds 0.5 and truncates, so 4.44 * 18 = 79.92 becomes 80 and the default targets survive a round
// trip.
TEST(ConvertTargetText, RoundTripOfATarget) {
  const std::u16string mmol = ConvertTargetText(u"130", kUnitMmolL);
  EXPECT_EQ(U8(mmol), " 7.22");
  EXPECT_EQ(U8(ConvertTargetText(mmol, kUnitMgDl)), "130");  // 129.96 + 0.5, cut off
  EXPECT_EQ(U8(ConvertTargetText(u"80", kUnitMmolL)), " 4.44");
  EXPECT_EQ(U8(ConvertTargetText(u" 4.44", kUnitMgDl)), "80");
}

TEST(ConvertTargetText, ReadsTheTextAsTyped) {
  // Only the leading number of the text is read, and blanks and a sign may come before it. "12abc"
  // reads 12 (216 mg/dL) and ".5" reads 0.5 (9 mg/dL). An exponent counts only when digits follow
  // it, so "1e1" is 10 but "1e" is 1. Text without a number reads as 0, as do the words nan and
  // inf. An overflowing exponent saturates at INT_MAX, and an underflowing one reads 0.
  const struct { std::u16string text; int32_t unit; std::string converted; } cases[] = {
      {u"", kUnitMmolL, " 0.00"},
      {u"abc", kUnitMgDl, "0"},
      {u"12abc", kUnitMgDl, "216"},
      {u"  +5.5", kUnitMgDl, "99"},
      {u"-18", kUnitMmolL, "-1.00"},
      {u".5", kUnitMgDl, "9"},
      {u"7,22", kUnitMgDl, "126"},  // a comma ends the number
      {u"1e1", kUnitMgDl, "180"},
      {u"1e", kUnitMgDl, "18"},
      {u"1e999", kUnitMgDl, std::to_string(INT_MAX)},
      {u"1e-999", kUnitMgDl, "0"},
      {u"nan", kUnitMmolL, " 0.00"},
      {u"inf", kUnitMgDl, "0"},
      // Only the first 32 characters count: the 2 after 31 zeros and a 1 is never read.
      {std::u16string(31, u'0') + u"12", kUnitMgDl, "18"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ConvertTargetText(c.text, c.unit)), c.converted) << U8(c.text);
}

// True only when at least one digit is read before the number ends. A lone sign, point or exponent
// is no number, and neither is a digit that comes after letters. A trailing point, as in "12.",
// still leaves a number.
TEST(HoldsNumber, OnlyTextsWithADigitBeforeReadingStops) {
  const struct { std::u16string text; bool number; } cases[] = {
      {u"", false},    {u" ", false},    {u".", false},     {u"  .", false}, {u"-", false},
      {u"abc1", false}, {u"e5", false},  {u"0", true},      {u" 7.22", true}, {u".5", true},
      {u"12.", true},   {u"-18", true},  {u"12abc", true},
      {std::u16string(32, u' ') + u"5", false},  // past the 32 characters read
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsNumber(c.text), c.number) << U8(c.text);
}

// The index counts half hours from midnight, so 13 * 30 minutes is 6:30. Hours below 10 get a
// leading blank to keep five characters.
TEST(HalfHourLabel, PaddedToFiveCharacters) {
  EXPECT_EQ(U8(HalfHourLabel(0)), " 0:00");
  EXPECT_EQ(U8(HalfHourLabel(13)), " 6:30");
  EXPECT_EQ(U8(HalfHourLabel(20)), "10:00");
  EXPECT_EQ(U8(HalfHourLabel(47)), "23:30");
}

// The default targets alternate between 70-130 on even slots and 100-180 on odd ones, and the last
// slot has 80-240. A slot number past the end has label id 0.
TEST(Slots, LabelsAndTargets) {
  AccountInfo account = MakeDefaultAccountInfo(0, false);
  const int32_t labels[kSlotCount] = {177, 180, 178, 181, 179, 182, 183};
  const double lows[kSlotCount] = {70, 100, 70, 100, 70, 100, 80};
  const double highs[kSlotCount] = {130, 180, 130, 180, 130, 180, 240};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EXPECT_EQ(SlotLabelId(slot), labels[slot]);
    EXPECT_EQ(GetSlotTargets(account, slot).low, lows[slot]) << slot;
    EXPECT_EQ(GetSlotTargets(account, slot).high, highs[slot]) << slot;
  }
  EXPECT_EQ(SlotLabelId(7), 0);
  EXPECT_EQ(GetString(SlotLabelId(kSlotNight)), u"Night");
}

// The slots holding a result at hh:mm on 2014-06-15, as a string of slot numbers.
std::string SlotsAt(const AccountInfo& account, int hour, int minute) {
  const CDateTime when = CDateTime::FromParts(2014, 6, 15, hour, minute, 0);
  std::string slots;
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (InSlot(account, slot, when)) slots += std::to_string(slot);
  return slots;
}

// Default bounds are exclusive at both ends. 7:00 lies in slot 0, but 8:00, which ends slot 0 and
// starts slot 1, lies in neither, while 8:01 lies in slot 1. The night slot wraps past midnight:
// it holds 23:15, 0:00 and 5:45, but not its own end at 6:00.
TEST(InSlot, DefaultSlotsWithStrictBounds) {
  const AccountInfo account = MakeDefaultAccountInfo(0, false);
  EXPECT_EQ(SlotsAt(account, 7, 0), "0");
  EXPECT_EQ(SlotsAt(account, 8, 0), "");   // the end of one slot and the start of the next
  EXPECT_EQ(SlotsAt(account, 8, 1), "1");
  EXPECT_EQ(SlotsAt(account, 13, 0), "3");
  EXPECT_EQ(SlotsAt(account, 20, 0), "");
  EXPECT_EQ(SlotsAt(account, 23, 15), "6");
  EXPECT_EQ(SlotsAt(account, 5, 45), "6");
  EXPECT_EQ(SlotsAt(account, 0, 0), "6");
  EXPECT_EQ(SlotsAt(account, 6, 0), "");
}

// Each slot's start and end are stored at m_nSlotTime[2 * slot] and [2 * slot + 1], counted in
// half hours, so 40 and 46 are 20:00 and 23:00.
TEST(InSlot, EditedSlots) {
  AccountInfo account = MakeDefaultAccountInfo(0, false);
  account.m_nSlotTime[12] = 40;  // Night 20:00-23:00, not over midnight
  account.m_nSlotTime[13] = 46;
  EXPECT_EQ(SlotsAt(account, 21, 0), "6");
  EXPECT_EQ(SlotsAt(account, 23, 15), "");
  EXPECT_EQ(SlotsAt(account, 5, 45), "");

  account.m_nSlotTime[0] = 47;  // start after end on a day slot: empty
  account.m_nSlotTime[1] = 0;
  EXPECT_EQ(SlotsAt(account, 23, 45), "");
  EXPECT_EQ(SlotsAt(account, 7, 0), "");

  account.m_nSlotTime[2] = 10;  // After breakfast 5:00-15:00 overlaps Before lunch: both hold it
  account.m_nSlotTime[3] = 30;
  EXPECT_EQ(SlotsAt(account, 11, 0), "12");

  account.m_nSlotTime[4] = 99;  // Before lunch starting out of range: no time of day, no slot
  EXPECT_EQ(SlotsAt(account, 10, 45), "1");
}

TEST(InSlot, InvalidTimesAndSlots) {
  const AccountInfo account = MakeDefaultAccountInfo(0, false);
  EXPECT_FALSE(InSlot(account, kSlotNight, CDateTime(41000.95, CDateTime::invalid)));
  EXPECT_FALSE(InSlot(account, kSlotNight, CDateTime(0.0, CDateTime::null)));
  EXPECT_FALSE(InSlot(account, -1, CDateTime::FromParts(2014, 6, 15, 7, 0, 0)));
  EXPECT_FALSE(InSlot(account, 7, CDateTime::FromParts(2014, 6, 15, 7, 0, 0)));
  // Before 1899-12-30 the time of day is still counted forward from midnight.
  EXPECT_TRUE(InSlot(account, kSlotBeforeBreakfast, CDateTime::FromParts(1850, 3, 1, 7, 0, 0)));
}

// Target bounds are inclusive: 70 and 130 are within the 70-130 slot, while 69 is below and 131 is
// above. The markers -1 and -2, and a slot past the end, get None instead of a verdict.
TEST(ClassifyGlucose, AgainstTheSlotTargets) {
  AccountInfo mgdl = MakeDefaultAccountInfo(0, false);
  const struct { int slot; float value; Classification expected; } cases[] = {
      {kSlotBeforeLunch, 69.0f, Classification::Below},  {kSlotBeforeLunch, 70.0f, Classification::Within},
      {kSlotBeforeLunch, 130.0f, Classification::Within}, {kSlotBeforeLunch, 131.0f, Classification::Above},
      {kSlotAfterLunch, 99.0f, Classification::Below},   {kSlotAfterLunch, 181.0f, Classification::Above},
      {kSlotNight, 79.0f, Classification::Below},        {kSlotNight, 240.0f, Classification::Within},
      {kSlotNight, -1.0f, Classification::None},         {kSlotNight, -2.0f, Classification::None},
      {kSlotCount, 100.0f, Classification::None},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyGlucose(mgdl, c.slot, c.value), c.expected) << c.slot << " " << c.value;

  // In mmol/L the stored value is converted and the targets are taken as stored.
  AccountInfo mmol = mgdl;
  mmol.m_nTestUnit = kUnitMmolL;
  mmol.m_dPreMealLow = 3.89;
  mmol.m_dPreMealHigh = 7.22;
  // 99 / 18 = 5.5 lies between 3.89 and 7.22.
  EXPECT_EQ(ClassifyGlucose(mmol, kSlotBeforeBreakfast, 99.0f), Classification::Within);
  EXPECT_EQ(ClassifyGlucose(mmol, kSlotBeforeBreakfast, 130.0f), Classification::Above);  // 7.22222
  EXPECT_EQ(ClassifyGlucose(mmol, kSlotBeforeBreakfast, 70.0f), Classification::Below);  // 3.8889 < 3.89
  // 71 / 18 = 3.944 clears the 3.89 low.
  EXPECT_EQ(ClassifyGlucose(mmol, kSlotBeforeBreakfast, 71.0f), Classification::Within);

  // Each verdict has its own string id, and None maps to 0, the same id SlotLabelId gives a slot
  // past the end.
  EXPECT_EQ(ClassificationLabelId(Classification::Below), 186);
  EXPECT_EQ(ClassificationLabelId(Classification::Within), 185);
  EXPECT_EQ(ClassificationLabelId(Classification::Above), 184);
  EXPECT_EQ(ClassificationLabelId(Classification::None), 0);
}

}  // namespace
}  // namespace tellumar
