#pragma once
// Creating and deleting accounts, and the name rules that guard them. The settings page and
// tellumar-cli both call these, so an account made or removed from either is made or removed the
// same way. Neither writes the account file: the caller decides when that happens.

#include <cstdint>
#include <string>
#include <vector>

#include "store/Account.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "text/StringIds.h"

namespace tellumar {

// String ids of the refusals of CheckNewName.
inline constexpr int32_t kNameEmptyId = kStrNameEmpty;
inline constexpr int32_t kNameTakenId = kStrNameExists;

// Longest name, patient number, height or weight text the settings page accepts.
inline constexpr size_t kMaxFieldLength = 255;

// Simple case folding of one UTF-16 code unit (ASCII, Latin-1, Latin Extended-A and Additional,
// Greek, Cyrillic, Armenian, full-width Latin); other code units come back unchanged.
char16_t FoldCase(char16_t c);

// Equal without regard to case, code unit by code unit after FoldCase.
bool NamesEqualNoCase(const std::u16string& a, const std::u16string& b);

// The name as it is checked and stored: blanks (spaces, tabs, line breaks, no-break and
// ideographic spaces) at either end removed, so "Bob " and "Bob" are one name and a name of
// blanks only is empty.
std::u16string TrimName(const std::u16string& name);

// Whether `name` may be given to the account `exceptId` (-1 for a new account): 0 when it may,
// kNameEmptyId when it is empty once trimmed (allowed only for the placeholder, id 0),
// kNameTakenId when another account already carries it, both trimmed, without regard to case.
int32_t CheckNewName(const CAccountList& list, const std::u16string& name, int32_t exceptId);

// The settings a new account starts with before the user changes any: the given language index
// (0-2), mg/dL, default slots, targets 240/80/70/130/100/180, male, empty texts, born today.
AccountInfo NewAccountDefaults(int32_t languageIndex);

// The six glucose targets of an account, in the order the settings page lists them: hyper- and
// hypoglycemia, pre-meal low and high, post-meal low and high.
inline constexpr int kTargetCount = 6;
inline constexpr double AccountInfo::*kTargetMembers[kTargetCount] = {
    &AccountInfo::m_dHyperglycemia, &AccountInfo::m_dHypoglycemia, &AccountInfo::m_dPreMealLow,
    &AccountInfo::m_dPreMealHigh,   &AccountInfo::m_dPostMealLow,  &AccountInfo::m_dPostMealHigh};

// Switches the test unit of `info` the way the settings page does when the user picks another
// unit: each target is shown in the old unit, converted as a text, and read back (so 130 mg/dL
// becomes 7.22 mmol/L). Nothing happens when the unit does not change.
void ApplyTestUnit(AccountInfo& info, int32_t testUnit);

// Adds a new account made of `fields` (the name already checked with CheckNewName; it is stored
// trimmed): the id comes from m_nNextAccountId, it has no record years yet (-1), stamp 1899-12-30
// 00:00, reserved 0. The account becomes the current one. Returns its id, or -1 (and nothing
// changed) when every id has been handed out: an id is never given twice, as record files are
// named after it.
int32_t CreateAccount(CAccountList& list, AccountInfo fields);

// Deletes the current account: the record files of every year from its first to its last year
// are deleted, then its neighbour becomes current and the account is removed and destroyed.
// When a record file cannot be removed the account stays, still current, and `remaining` lists
// the files that are left. False when the account stays; false (and nothing changed) when no
// user account is current: the placeholder is never deleted.
bool DeleteCurrentAccount(CAccountList& list, CStore& store, std::vector<std::string>* remaining = nullptr);

}  // namespace tellumar
