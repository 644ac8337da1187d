#pragma once
// What the subcommands share: argument parsing, opening the store, finding an account by name,
// and printing store data as UTF-8 lines.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "store/AccountList.h"
#include "store/DateTime.h"
#include "store/Store.h"

namespace tellumar::cli {

// Prints "tellumar-cli: MESSAGE" on stderr and returns `status`.
int Fail(Context& context, const std::string& message, int status = kExitFailure);

struct OptionSpec {
  const char* name;  // "--patient"
  bool takesValue;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--female" -> "" for a flag

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  const std::string* Value(const std::string& name) const;
};

// Splits the arguments into positional ones and the allowed options ("--opt VALUE" or
// "--opt=VALUE"; "--" ends the options). Unknown, repeated or value-less options fail with a
// message in `error`, as does a positional count other than `positionalCount`.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& allowed, size_t positionalCount,
               ParsedArgs& parsed, std::string& error);

// A command-line text as UTF-16: false when it is not valid UTF-8.
bool ArgumentText(const std::string& utf8, std::u16string& text);

// The NAME argument of a command that looks an account up: valid UTF-8 and not empty. Returns 0,
// or the usage status after saying on stderr what is wrong.
int AccountNameArgument(Context& context, const std::string& utf8, std::u16string& name);

// A name as the settings page would take it: valid UTF-8, one line, at most 255 characters.
// Emptiness is left to the name rules. On failure `error` says why.
bool CheckFieldText(const std::string& what, const std::string& utf8, std::u16string& text, std::string& error);

// A whole decimal number in [low, high], nothing else around it.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value);

// "YYYY-MM-DD" as a calendar date at 00:00; false for anything else.
bool ParseDate(const std::string& text, CDateTime& date);

// "YYYY-MM-DD HH:MM:SS"; "invalid" or "null" for those statuses.
std::string FormatDateTime(const CDateTime& value);

// UTF-8 for output, with tab, line breaks and backslash escaped so each record stays one line.
std::string OutputText(const std::u16string& text);

// The store of the context's documents folder with its accounts loaded. A damaged account file
// is reported on stderr here; `damaged` tells the caller not to write it back.
struct OpenedStore {
  std::unique_ptr<CStore> store;
  std::unique_ptr<CAccountList> accounts;
  bool damaged = false;
};
// For reading commands: never waits for a writer, and never writes (files are replaced whole, so
// what is read is always a complete file).
OpenedStore OpenStore(Context& context);

// How long a writing command waits for another program to finish with the store.
inline constexpr std::chrono::seconds kStoreWait(5);

// For writing commands: takes the store for the rest of the command, waiting up to kStoreWait
// while another program has it, and then loads the accounts, so that what the command writes
// back is what it read. Returns 0, or the exit status after one line on stderr.
int OpenStoreForWriting(Context& context, OpenedStore& opened);

// The user account called `name`: an exact match, else the one account whose name matches
// without regard to case. The placeholder account is never found. nullptr when none.
CAccount* FindUserAccount(CAccountList& accounts, const std::u16string& name);

// One line on stderr about a damaged file.
void ReportProblem(Context& context, const LoadProblem& problem);

}  // namespace tellumar::cli
