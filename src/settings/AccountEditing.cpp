#include "settings/AccountEditing.h"

#include <algorithm>
#include <memory>

#include "settings/SettingsRules.h"

namespace tellumar {
namespace {

struct FoldRange {
  char16_t first;
  char16_t last;
  int16_t delta;  // added to an upper-case letter
  bool pairs;     // upper and lower case alternate; only code units of first's parity are upper
};

// Upper-case letters and how they fold, for the scripts names are commonly written in.
constexpr FoldRange kFoldRanges[] = {
    {u'A', u'Z', 32, false},
    {0x00C0, 0x00D6, 32, false},
    {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012F, 1, true},
    {0x0132, 0x0137, 1, true},
    {0x0139, 0x0148, 1, true},
    {0x014A, 0x0177, 1, true},
    {0x0179, 0x017E, 1, true},
    {0x0386, 0x0386, 38, false},
    {0x0388, 0x038A, 37, false},
    {0x038C, 0x038C, 64, false},
    {0x038E, 0x038F, 63, false},
    {0x0391, 0x03A1, 32, false},
    {0x03A3, 0x03AB, 32, false},
    {0x03D8, 0x03EF, 1, true},
    {0x0400, 0x040F, 80, false},
    {0x0410, 0x042F, 32, false},
    {0x0460, 0x0481, 1, true},
    {0x048A, 0x04BF, 1, true},
    {0x04C0, 0x04C0, 15, false},
    {0x04C1, 0x04CE, 1, true},
    {0x04D0, 0x052F, 1, true},
    {0x0531, 0x0556, 48, false},
    {0x1E00, 0x1E95, 1, true},
    {0x1EA0, 0x1EFF, 1, true},
    {0xFF21, 0xFF3A, 32, false},
};

}  // namespace

char16_t FoldCase(char16_t c) {
  switch (c) {
    case 0x0130: return u'i';     // capital I with dot
    case 0x0178: return 0x00FF;   // capital Y with diaeresis
    case 0x03C2: return 0x03C3;   // final sigma folds with sigma
    default: break;
  }
  for (const FoldRange& range : kFoldRanges) {
    if (c < range.first || c > range.last) continue;
    if (range.pairs && (c - range.first) % 2 != 0) return c;
    return static_cast<char16_t>(c + range.delta);
  }
  return c;
}

bool NamesEqualNoCase(const std::u16string& a, const std::u16string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

std::u16string TrimName(const std::u16string& name) {
  const auto blank = [](char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x3000;
  };
  size_t first = 0, last = name.size();
  while (first < last && blank(name[first])) ++first;
  while (last > first && blank(name[last - 1])) --last;
  return name.substr(first, last - first);
}

int32_t CheckNewName(const CAccountList& list, const std::u16string& name, int32_t exceptId) {
  const std::u16string trimmed = TrimName(name);
  if (trimmed.empty() && exceptId != 0) return kNameEmptyId;
  for (const auto& account : list) {
    const AccountInfo& info = account->Info();
    // Names stored before they were trimmed still clash with their trimmed selves.
    if (info.m_nAccountId != exceptId && NamesEqualNoCase(TrimName(info.m_strName), trimmed)) return kNameTakenId;
  }
  return 0;
}

AccountInfo NewAccountDefaults(int32_t languageIndex) { return MakeDefaultAccountInfo(languageIndex, false); }

void ApplyTestUnit(AccountInfo& info, int32_t testUnit) {
  if (info.m_nTestUnit == testUnit) return;
  for (double AccountInfo::*target : kTargetMembers)
    info.*target = ParseDecimal(ConvertTargetText(TargetText(info.*target, info.m_nTestUnit), testUnit));
  info.m_nTestUnit = testUnit;
}

int32_t CreateAccount(CAccountList& list, AccountInfo fields) {
  if (!list.HasFreeId()) return -1;
  fields.m_strName = TrimName(fields.m_strName);
  fields.m_nFirstYear = -1;
  fields.m_nLastYear = -1;
  fields.m_dtLastUpdate = CDateTime(0.0, CDateTime::valid);
  fields.m_nReserved = 0;
  auto account = std::make_unique<CAccount>(fields);
  CAccount* added = account.get();
  list.AddAccount(std::move(account), -1);
  // The id the list just gave it. Looking the name up would find the same account as long as
  // the name was checked, but an unchecked empty name would make the placeholder current.
  const int32_t id = added->Info().m_nAccountId;
  list.m_nCurrentAccountId = id;
  return id;
}

bool DeleteCurrentAccount(CAccountList& list, CStore& store, std::vector<std::string>* remaining) {
  const int32_t id = list.m_nCurrentAccountId;
  const CAccount* account = id > 0 ? list.FindAccount(id) : nullptr;
  if (account == nullptr) return false;
  int firstYear = 0, lastYear = 0;
  // The entry goes only after its files: an entry without files is harmless, while files whose
  // entry is gone could never be reached, nor removed, from the program again.
  if (RecordYears(account->Info(), firstYear, lastYear)) {
    std::vector<std::string> left = store.DeleteRecordFiles(id, firstYear, lastYear);
    if (!left.empty()) {
      if (remaining) *remaining = std::move(left);
      return false;
    }
  }
  list.m_nCurrentAccountId = list.NeighbourOfCurrent();
  list.RemoveAccount(id);
  return true;
}

}  // namespace tellumar
