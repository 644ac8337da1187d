// tellumar-cli add-account and delete-account: the settings page's Save of a new account and its
// Delete, followed by writing the account file as the program does when it closes.
//
// Everything on the command line is checked before the store is opened, so a wrong argument never
// touches a file. A damaged account file is not written back from here: the accounts after the
// damage would be dropped from it, and that is the desktop program's call to make.

#include <ostream>

#include "CliSupport.h"
#include "Commands.h"
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "settings/AccountEditing.h"
#include "settings/SettingsRules.h"

namespace tellumar::cli {
namespace {

// An English text of the table, as the page shows it to an English user.
std::string EnglishText(int32_t textId) { return ToUtf8(GetString(textId)); }

int SaveAccountFile(Context& context, OpenedStore& opened) {
  if (!opened.store->SaveAccounts(*opened.accounts))
    return Fail(context, "could not write " + opened.store->AccountFilePath());
  return kExitOk;
}

constexpr const char* kDamagedRefusal = "nothing was changed: the account file is damaged";

}  // namespace

int RunAddAccount(Context& context) {
  ParsedArgs parsed;
  std::string error;
  const std::vector<OptionSpec> options = {
      {"--patient", true}, {"--birthdate", true}, {"--female", false}, {"--language", true}, {"--unit", true}};
  if (!ParseArgs(context.args, options, 1, parsed, error)) return Fail(context, "add-account: " + error, kExitUsage);

  std::u16string name;
  if (!CheckFieldText("the name", parsed.positional[0], name, error)) return Fail(context, error, kExitUsage);
  // The settings page's rule: blanks at either end are no part of a name.
  name = TrimName(name);
  if (name.empty()) return Fail(context, EnglishText(kNameEmptyId), kExitUsage);

  std::u16string patient;
  if (const std::string* text = parsed.Value("--patient")) {
    if (!CheckFieldText("the patient number", *text, patient, error)) return Fail(context, error, kExitUsage);
  }
  CDateTime birthdate = CDateTime::Now().DatePart();  // what the date control shows by default
  if (const std::string* text = parsed.Value("--birthdate")) {
    if (!ParseDate(*text, birthdate))
      return Fail(context, "--birthdate needs a calendar date as YYYY-MM-DD, not '" + *text + "'", kExitUsage);
  }
  int64_t language = -1;
  if (const std::string* text = parsed.Value("--language")) {
    if (!ParseInteger(*text, 0, 2, language))
      return Fail(context, "--language must be 0 (English), 1 (Traditional Chinese) or 2 (Simplified Chinese)",
                  kExitUsage);
  }
  int64_t unit = kUnitMgDl;
  if (const std::string* text = parsed.Value("--unit")) {
    if (!ParseInteger(*text, 0, 1, unit)) return Fail(context, "--unit must be 0 (mg/dL) or 1 (mmol/L)", kExitUsage);
  }

  OpenedStore opened;
  if (int status = OpenStoreForWriting(context, opened)) return status;
  if (opened.damaged) return Fail(context, kDamagedRefusal);
  CAccountList& accounts = *opened.accounts;
  if (int32_t refusal = CheckNewName(accounts, name, -1)) return Fail(context, EnglishText(refusal));
  if (!accounts.HasFreeId()) return Fail(context, EnglishText(kStrNoAccountIdLeft));

  // Nobody is logged in, so the page would run in the system's language.
  if (language == -1) language = accounts.GetLanguageOffset() / 1000;
  AccountInfo fields = NewAccountDefaults(static_cast<int32_t>(language));
  fields.m_strName = name;
  fields.m_strPatientNo = patient;
  fields.m_dtBirthdate = birthdate;
  fields.m_bMale = !parsed.Has("--female");
  fields.m_nLanguage = static_cast<int32_t>(language);
  // Picking mmol/L on the page converts the default targets shown with it, and so does this.
  ApplyTestUnit(fields, static_cast<int32_t>(unit));
  const int32_t id = CreateAccount(accounts, fields);

  if (int status = SaveAccountFile(context, opened)) return status;
  context.out << "created account " << id << ": " << OutputText(name) << '\n';
  return kExitOk;
}

int RunDeleteAccount(Context& context) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(context.args, {}, 1, parsed, error)) return Fail(context, "delete-account: " + error, kExitUsage);
  std::u16string name;
  if (int status = AccountNameArgument(context, parsed.positional[0], name)) return status;

  OpenedStore opened;
  if (int status = OpenStoreForWriting(context, opened)) return status;
  if (opened.damaged) return Fail(context, kDamagedRefusal);
  CAccountList& accounts = *opened.accounts;
  const CAccount* account = FindUserAccount(accounts, name);
  if (account == nullptr) return Fail(context, "no account named '" + parsed.positional[0] + "'");
  const int32_t id = account->Info().m_nAccountId;
  const std::u16string storedName = account->Info().m_strName;

  accounts.m_nCurrentAccountId = id;
  std::vector<std::string> remaining;
  if (!DeleteCurrentAccount(accounts, *opened.store, &remaining)) {
    std::string files;
    for (const std::string& file : remaining) files += (files.empty() ? "" : ", ") + file;
    return Fail(context, "the account was not deleted: these record files could not be removed: " + files);
  }
  if (int status = SaveAccountFile(context, opened)) return status;
  context.out << "deleted account " << id << ": " << OutputText(storedName) << '\n';
  return kExitOk;
}

}  // namespace tellumar::cli
