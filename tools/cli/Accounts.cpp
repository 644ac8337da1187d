// tellumar-cli accounts: the user accounts, one line each. Reads only; the account file is never
// written here.

#include <ostream>

#include "CliSupport.h"
#include "text/StringTable.h"
#include "Commands.h"
#include "settings/SettingsRules.h"

namespace tellumar::cli {
namespace {

std::string YearText(int32_t year) { return year == -1 ? "-" : std::to_string(year); }

}  // namespace

int RunAccounts(Context& context) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(context.args, {}, 0, parsed, error)) return Fail(context, "accounts: " + error, kExitUsage);

  OpenedStore opened = OpenStore(context);
  context.out << "id\tname\tpatient\tlanguage\tunit\tfirst\tlast\tupdated\n";
  for (const auto& account : *opened.accounts) {
    const AccountInfo& info = account->Info();
    if (info.m_nAccountId == 0) continue;  // the placeholder is nobody's account
    context.out << info.m_nAccountId << '\t' << OutputText(info.m_strName) << '\t' << OutputText(info.m_strPatientNo)
                << '\t' << info.m_nLanguage << '\t' << ToUtf8(UnitLabel(info.m_nTestUnit)) << '\t'
                << YearText(info.m_nFirstYear) << '\t' << YearText(info.m_nLastYear) << '\t'
                << FormatDateTime(info.m_dtLastUpdate) << '\n';
  }
  context.out.flush();
  return opened.damaged ? kExitFailure : kExitOk;
}

}  // namespace tellumar::cli
