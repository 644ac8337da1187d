#include "report/ReportRows.h"

#include <charconv>
#include <filesystem>
#include <cmath>
#include <limits>
#include <map>

#include "settings/SettingsRules.h"
#include "store/TestData.h"
#include "text/StringIds.h"
#include "text/StringTable.h"

namespace tellumar {
namespace {

// The report converts with factors of its own, held in single precision as the report has
// always shown them: 16.8 and 38.6 rather than the 16.81 and 38.66 of the other pages.
constexpr float kReportGlucoseFactor = 18.0f;
constexpr float kReportUricAcidFactor = 16.8f;
constexpr float kReportCholesterolFactor = 38.6f;
constexpr float kReportTgFactor = 88.4f;
constexpr float kReportHemoglobinFactor = 1.61f;

// VLDL is a fifth of TG, both in mg/dL.
constexpr float kVldlTgDivisor = 5.0f;

constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

bool IsMarker(float value) { return value == kValueLow || value == kValueHigh; }

bool IsDerivedPanelValue(int32_t category) { return category >= kPanelVldl && category <= kPanelRiskFactor2; }

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

float ReportFactor(int categorySel) {
  switch (categorySel) {
    case kReportGlucose: return kReportGlucoseFactor;
    case kReportUricAcid: return kReportUricAcidFactor;
    case kReportCholesterol:
    case kReportHdl: return kReportCholesterolFactor;
    case kReportTg: return kReportTgFactor;
    case kReportHemoglobin: return kReportHemoglobinFactor;
    default: return 1.0f;
  }
}

// A stored value divided by a report factor; the markers stay what they are.
float ToMmol(float stored, float factor) {
  if (IsMarker(stored) || std::isnan(stored)) return stored;
  return static_cast<float>(static_cast<double>(stored) / static_cast<double>(factor));
}

// A value computed from panel components: no number when any of them has none (a marker, a
// missing component, a division by an HDL of 0).
float Derived(double value, std::initializer_list<float> components) {
  for (float component : components) {
    if (IsMarker(component) || std::isnan(component)) return kNoNumber;
  }
  return std::isfinite(value) ? static_cast<float>(value) : kNoNumber;
}

// The slot of a panel component within its group of seven rows.
int PanelSlot(int32_t category) { return category - kPanelCholesterol; }

// Group slots in table order: cholesterol, TG, HDL, VLDL, LDL, risk factor 1, risk factor 2.
enum PanelSlotIndex { kSlotTc = 0, kSlotTg = 1, kSlotHdl = 2, kSlotVldl = 3, kSlotLdl = 4, kSlotRf1 = 5, kSlotRf2 = 6 };

// Fills in the values of a complete group. Each derived value is computed from the components
// it depends on, and not at all from a "Low" or "High" one. In mmol/L the lipids are converted and
// VLDL is the mg/dL VLDL (TG / 5) converted like the cholesterol it is part of.
void FinishPanel(std::array<CReportDataMapping, kPanelGroupSize>& group, int32_t unit) {
  const float tcStored = group[kSlotTc].m_fValue;
  const float tgStored = group[kSlotTg].m_fValue;
  const float hdlStored = group[kSlotHdl].m_fValue;
  if (unit != kUnitMmolL) {
    // The stored derived values are shown as the download computed them, unless they came from
    // a component out of the meter's range.
    group[kSlotVldl].m_fValue = Derived(group[kSlotVldl].m_fValue, {tgStored});
    group[kSlotLdl].m_fValue = Derived(group[kSlotLdl].m_fValue, {tcStored, hdlStored, tgStored});
    group[kSlotRf1].m_fValue = Derived(group[kSlotRf1].m_fValue, {tcStored, hdlStored});
    group[kSlotRf2].m_fValue = Derived(group[kSlotRf2].m_fValue, {tcStored, hdlStored, tgStored});
    return;
  }
  const float tc = ToMmol(tcStored, kReportCholesterolFactor);
  const float tg = ToMmol(tgStored, kReportTgFactor);
  const float hdl = ToMmol(hdlStored, kReportCholesterolFactor);
  const float vldl = Derived(static_cast<double>(tgStored / kVldlTgDivisor) / kReportCholesterolFactor, {tgStored});
  const float ldl = Derived(static_cast<double>(tc) - hdl - vldl, {tc, hdl, vldl});
  group[kSlotTc].m_fValue = tc;
  group[kSlotTg].m_fValue = tg;
  group[kSlotHdl].m_fValue = hdl;
  group[kSlotVldl].m_fValue = vldl;
  group[kSlotLdl].m_fValue = ldl;
  group[kSlotRf1].m_fValue = Derived(static_cast<double>(tc) / hdl, {tc, hdl});
  // From LDL's own components: an LDL that comes out as exactly -1 is a number, not a marker.
  group[kSlotRf2].m_fValue = Derived(static_cast<double>(ldl) / hdl, {tc, hdl, tgStored});
}

// A panel slot no record filled: it belongs to no record and shows no number.
CReportDataMapping EmptySlot(int slot) {
  CReportDataMapping row;
  row.m_nCategory = kPanelCholesterol + slot;
  row.m_fValue = kNoNumber;
  return row;
}

bool HasRecord(const CReportDataMapping& row) { return row.m_nYear >= kFirstCalendarYear; }

// Same moment, status included: a record with an invalid time must be found again too.
bool SameTime(const CDateTime& a, const CDateTime& b) { return a.m_status == b.m_status && a.m_dt == b.m_dt; }

bool IsRecordOf(const TestValue& value, const CReportDataMapping& row) {
  return value.m_nCategory == row.m_nCategory && value.m_nRecordNo == row.m_nRecordNo &&
         SameTime(value.m_dtTest, row.m_dtTest);
}

// The row's record: at the position it had when the row was built if it is still there, else
// wherever the year file holds it now. nullptr when it is gone.
CTestData* FindRecord(CTestDataList& list, const CReportDataMapping& row) {
  if (row.m_nIndex >= 0 && static_cast<size_t>(row.m_nIndex) < list.GetCount() &&
      IsRecordOf(list.GetAt(row.m_nIndex).Value(), row))
    return &list.GetAt(row.m_nIndex);
  for (auto& record : list) {
    if (IsRecordOf(record->Value(), row)) return record.get();
  }
  return nullptr;
}

}  // namespace

std::u16string FormatFixed(double value, int width, int precision) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  std::string text(buffer, result.ptr);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return Widen(text);
}

bool AcceptsCategory(int categorySel, int32_t recordCategory) {
  switch (categorySel) {
    case kReportGlucose: return recordCategory == kGlucose;
    case kReportUricAcid: return recordCategory == kUricAcid;
    case kReportCholesterol: return recordCategory == kCholesterol;
    case kReportHdl: return recordCategory == kHdl;
    case kReportTg: return recordCategory == kTg;
    case kReportPanel: return recordCategory >= kPanelCholesterol && recordCategory <= kPanelRiskFactor2;
    case kReportHemoglobin: return recordCategory == kHemoglobin;
    default: return false;
  }
}

int32_t ReportCategoryLabelId(int categorySel) {
  static constexpr int32_t kIds[kReportCategoryCount] = {kStrGlucose, kStrUricAcid, kStrCholesterol, kStrHdl,
                                                         kStrTg,      kStrMultiFunction, kStrHemoglobin};
  if (categorySel < 0 || categorySel >= kReportCategoryCount) return kStrUnknown;
  return kIds[categorySel];
}

bool IsLowMarker(const CReportDataMapping& row) {
  return row.m_fValue == kValueLow && !IsDerivedPanelValue(row.m_nCategory);
}

bool IsHighMarker(const CReportDataMapping& row) {
  return row.m_fValue == kValueHigh && !IsDerivedPanelValue(row.m_nCategory);
}

std::u16string FormatValue(const CReportDataMapping& row, int32_t unit) {
  if (IsLowMarker(row)) return u"Low";
  if (IsHighMarker(row)) return u"High";
  if (std::isnan(row.m_fValue)) return std::u16string();
  if (unit == kUnitMmolL) return FormatFixed(row.m_fValue, 5, 2);
  const bool oneDecimal = row.m_nCategory == kUricAcid || row.m_nCategory == kPanelRiskFactor1 ||
                          row.m_nCategory == kPanelRiskFactor2;
  return oneDecimal ? FormatFixed(row.m_fValue, 3, 1) : FormatFixed(row.m_fValue, 3, 0);
}

std::array<std::u16string, 6> RowCells(const std::vector<CReportDataMapping>& rows, size_t i, int categorySel,
                                       int32_t unit, int32_t languageOffset) {
  const CReportDataMapping& row = rows[i];
  std::array<std::u16string, 6> cells;
  if (categorySel == kReportPanel) {
    cells[0] = i % kPanelGroupSize == 0 ? Widen(std::to_string(i / kPanelGroupSize + 1)) : u" ";
  } else {
    cells[0] = Widen(std::to_string(i + 1));
  }
  cells[1] = GetString(CategoryNameId(row.m_nCategory) + languageOffset);
  int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
  if (!row.m_dtTest.GetParts(y, mo, d, h, mi, s)) y = mo = d = h = mi = -1;
  cells[2] = Widen(std::to_string(y) + "/" + std::to_string(mo) + "/" + std::to_string(d));
  const std::string minute = std::to_string(mi);
  cells[3] = Widen(std::to_string(h) + ":" + (minute.size() < 2 ? "0" + minute : minute));
  cells[4] = FormatValue(row, unit);
  cells[5] = row.m_strRemark;
  return cells;
}

std::vector<CReportDataMapping> SelectRows(const CAccount& account, CStore& store, int categorySel,
                                           const DateRange& range, int32_t unit, std::vector<LoadProblem>* problems) {
  std::vector<CReportDataMapping> rows;
  int firstYear = 0, lastYear = 0;
  if (!RecordYears(account.Info(), firstYear, lastYear)) return rows;

  const bool panel = categorySel == kReportPanel;
  const float factor = ReportFactor(categorySel);
  std::array<CReportDataMapping, kPanelGroupSize> group;
  int taken = 0;  // components taken into the current group
  CDateTime groupTime;  // the date and time every record of the current group carries

  for (int year = lastYear; year >= firstYear; --year) {
    if (!range.m_bAllDates && (year < range.m_dtStart.GetYear() || year > range.m_dtEnd.GetYear())) continue;
    // Reading makes no folders: a year without a file has nothing to show, and a damaged
    // account's years could otherwise leave thousands of empty year folders behind.
    std::error_code ignored;
    if (!std::filesystem::exists(store.YearFilePath(account.Info().m_nAccountId, year), ignored)) continue;
    std::unique_ptr<CTestDataList> list;
    LoadProblem problem;
    if (!store.LoadYear(&account, year, list, &problem) || !list) continue;
    if (problem.damaged && problems) problems->push_back(problem);

    for (size_t k = list->GetCount(); k-- > 0;) {
      const TestValue& value = list->GetAt(k).Value();
      if (!AcceptsCategory(categorySel, value.m_nCategory)) continue;
      if (!range.m_bAllDates && !(range.m_dtStart <= value.m_dtTest && value.m_dtTest <= range.m_dtEnd)) continue;

      CReportDataMapping row;
      row.m_nYear = year;
      row.m_nIndex = static_cast<int32_t>(k);
      row.m_nCategory = value.m_nCategory;
      row.m_nRecordNo = value.m_nRecordNo;
      row.m_fValue = value.m_fValue;
      row.m_dtTest = value.m_dtTest;
      row.m_strRemark = value.m_strRemark;
      if (!panel) {
        if (unit == kUnitMmolL) row.m_fValue = ToMmol(row.m_fValue, factor);
        rows.push_back(std::move(row));
        continue;
      }
      // All seven records of a panel carry its date and time. A record of another time means the
      // open group is a panel a download was cut off in: it is dropped, as an incomplete group at
      // the end of the scan is, instead of being filled up with the next panel's records.
      if (taken > 0 && !SameTime(value.m_dtTest, groupTime)) taken = 0;
      if (taken == 0) {
        for (int slot = 0; slot < kPanelGroupSize; ++slot) group[slot] = EmptySlot(slot);
        groupTime = value.m_dtTest;
      }
      group[PanelSlot(value.m_nCategory)] = std::move(row);
      if (++taken == kPanelGroupSize) {
        FinishPanel(group, unit);
        for (auto& slot : group) rows.push_back(std::move(slot));
        taken = 0;
      }
    }
  }
  return rows;
}

void CReportRows::ComputeDateRange(const RangeControls& controls, const CDateTime& today) {
  DateRange range{m_current.m_dtStart, m_current.m_dtEnd, m_current.m_bAllDates};
  tellumar::ComputeDateRange(controls, today, range);
  m_current.m_dtStart = range.m_dtStart;
  m_current.m_dtEnd = range.m_dtEnd;
  m_current.m_bAllDates = range.m_bAllDates;
}

bool CReportRows::IsSelectionCurrent(const CAccountList& accounts) {
  const CAccount* account = accounts.FindAccount(accounts.m_nCurrentAccountId);
  if (account == nullptr || account->Info().m_nAccountId != m_applied.m_nAccount) return false;
  m_current.m_dtStamp = account->Info().m_dtLastUpdate;
  if (!SameTime(m_current.m_dtStamp, m_applied.m_dtStamp)) return false;
  if (m_current.m_nCategorySel != m_applied.m_nCategorySel || m_current.m_bAllDates != m_applied.m_bAllDates)
    return false;
  if (!m_current.m_bAllDates && (!SameTime(m_current.m_dtStart, m_applied.m_dtStart) ||
                                 !SameTime(m_current.m_dtEnd, m_applied.m_dtEnd)))
    return false;
  return true;
}

void CReportRows::BuildRows(const CAccountList& accounts, CStore& store) {
  const CAccount* account = accounts.FindAccount(accounts.m_nCurrentAccountId);
  if (account == nullptr) return;
  m_problems.clear();
  const DateRange range{m_current.m_dtStart, m_current.m_dtEnd, m_current.m_bAllDates};
  m_rows = SelectRows(*account, store, m_current.m_nCategorySel, range, m_current.m_nUnit, &m_problems);

  const int32_t language = m_applied.m_nLang;
  m_applied = m_current;
  m_applied.m_nLang = language;  // the language is taken over when the texts are set
  m_applied.m_dtStamp = account->Info().m_dtLastUpdate;
  m_applied.m_nAccount = account->Info().m_nAccountId;
}

CReportRows::RefreshPlan CReportRows::PlanRefresh(const CAccountList& accounts) {
  RefreshPlan plan;
  if (accounts.GetCount() == 0) return plan;
  const CAccount* account = accounts.FindAccount(accounts.m_nCurrentAccountId);
  if (account == nullptr) return plan;
  m_current.m_nUnit = account->Info().m_nTestUnit;
  m_current.m_nLang = account->Info().m_nLanguage;

  plan.rebuild = !IsSelectionCurrent(accounts) || m_current.m_nUnit != m_applied.m_nUnit;
  plan.relabel = m_current.m_nLang != m_applied.m_nLang;
  if (!plan.rebuild && !plan.relabel) return plan;
  if (plan.relabel) m_applied.m_nLang = m_current.m_nLang;
  plan.refill = true;
  return plan;
}

RemarkSaveResult CReportRows::CommitRemark(const CAccountList& accounts, CStore& store, size_t i,
                                           const std::u16string& remark) {
  RemarkSaveResult result;
  if (i >= m_rows.size()) return result;
  CReportDataMapping& row = m_rows[i];
  if (!HasRecord(row)) return result;  // an empty panel slot has no record to keep it
  if (row.m_strRemark == remark && !row.m_bRemarkDirty) return result;
  row.m_strRemark = remark;
  row.m_bRemarkDirty = true;
  const CAccount* account = accounts.FindAccount(m_applied.m_nAccount);
  if (account == nullptr) {
    result.missing = 1;
    return result;
  }
  return WriteRemarks(*account, store, {i});
}

RemarkSaveResult CReportRows::SaveRemarks(const CAccountList& accounts, CStore& store) {
  RemarkSaveResult result;
  std::vector<size_t> dirty;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].m_bRemarkDirty && HasRecord(m_rows[i])) dirty.push_back(i);
  }
  const CAccount* account = accounts.FindAccount(m_applied.m_nAccount);
  if (!dirty.empty()) {
    if (account != nullptr) result = WriteRemarks(*account, store, dirty);
    else result.missing = static_cast<int>(dirty.size());
  }
  m_rows.clear();
  return result;
}

RemarkSaveResult CReportRows::WriteRemarks(const CAccount& account, CStore& store, const std::vector<size_t>& rows) {
  RemarkSaveResult result;
  // One load and one save per year file, whatever order the rows come in.
  std::map<int32_t, std::vector<size_t>> byYear;
  for (size_t i : rows) byYear[m_rows[i].m_nYear].push_back(i);

  for (const auto& [year, indexes] : byYear) {
    std::unique_ptr<CTestDataList> list;
    if (!store.LoadYear(&account, year, list) || !list) {
      result.failed += static_cast<int>(indexes.size());
      continue;
    }
    std::vector<size_t> found;
    for (size_t i : indexes) {
      CTestData* record = FindRecord(*list, m_rows[i]);
      if (record == nullptr) {
        // Reported once; the remark cannot go anywhere else.
        ++result.missing;
        m_rows[i].m_bRemarkDirty = false;
        continue;
      }
      record->Value().m_strRemark = m_rows[i].m_strRemark;
      found.push_back(i);
    }
    if (found.empty()) continue;  // nothing changed: the file stays as it is
    if (!store.SaveYear(&account, year, std::move(list))) {
      result.failed += static_cast<int>(found.size());
      continue;
    }
    for (size_t i : found) m_rows[i].m_bRemarkDirty = false;
    result.written += static_cast<int>(found.size());
  }
  return result;
}

}  // namespace tellumar
