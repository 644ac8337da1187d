// tellumar-cli records: an account's stored measurements, year by year, with the value shown in
// the account's own unit. Reads only; the record files are never written here.

#include <ostream>

#include "CliSupport.h"
#include "Commands.h"
#include "text/StringTable.h"
#include "settings/SettingsRules.h"

namespace tellumar::cli {

int RunRecords(Context& context) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(context.args, {{"--year", true}}, 1, parsed, error))
    return Fail(context, "records: " + error, kExitUsage);
  std::u16string name;
  if (int status = AccountNameArgument(context, parsed.positional[0], name)) return status;
  int64_t onlyYear = -1;
  if (const std::string* text = parsed.Value("--year")) {
    if (!ParseInteger(*text, kFirstCalendarYear, kLastCalendarYear, onlyYear))
      return Fail(context, "--year must be a year from 100 to 9999, not '" + *text + "'", kExitUsage);
  }

  OpenedStore opened = OpenStore(context);
  const CAccount* account = FindUserAccount(*opened.accounts, name);
  if (account == nullptr) return Fail(context, "no account named '" + parsed.positional[0] + "'");
  const AccountInfo& info = account->Info();

  int from = 0, to = -1;
  if (!RecordYears(info, from, to)) to = from - 1;  // no records yet
  if (onlyYear != -1) {
    // A year outside the account's years has no file; there is nothing to open.
    if (onlyYear < from || onlyYear > to) to = from - 1;
    else from = to = static_cast<int>(onlyYear);
  }

  bool damaged = opened.damaged;
  context.out << "year\tpos\tcategory\trecord\ttime\tvalue\tremark\n";
  for (int year = from; year <= to; ++year) {
    std::unique_ptr<CTestDataList> list;
    LoadProblem problem;
    if (!opened.store->LoadYear(account, year, list, &problem) || !list) continue;
    if (problem.damaged) {
      damaged = true;
      ReportProblem(context, problem);
    }
    size_t position = 0;
    for (const auto& record : *list) {
      const TestValue& value = record->Value();
      context.out << year << '\t' << position++ << '\t' << ToUtf8(GetString(CategoryNameId(value.m_nCategory)))
                  << '\t' << value.m_nRecordNo << '\t' << FormatDateTime(value.m_dtTest) << '\t'
                  << ToUtf8(ValueText(value.m_nCategory, value.m_fValue, info.m_nTestUnit)) << '\t'
                  << OutputText(value.m_strRemark) << '\n';
    }
  }
  context.out.flush();
  return damaged ? kExitFailure : kExitOk;
}

}  // namespace tellumar::cli
