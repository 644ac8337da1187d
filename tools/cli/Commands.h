#pragma once
// The subcommands of tellumar-cli. Each lives in a source file of its own and is entered in the
// command table of Main.cpp with one line; a handler gets the arguments after its name.

#include <iosfwd>
#include <string>
#include <vector>

namespace tellumar::cli {

// Exit statuses: 0 done, 1 the command failed (one line on stderr says why), 2 the command line
// was wrong (nothing was read or written).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Context {
  std::string documents;          // the documents folder the store lives in
  std::vector<std::string> args;  // the arguments after the command name
  std::ostream& out;
  std::ostream& err;
};

using Handler = int (*)(Context& context);

struct Command {
  const char* name;
  Handler handler;
  const char* usage;  // the arguments, as shown in the usage text
};

int RunAccounts(Context& context);       // Accounts.cpp
int RunAddAccount(Context& context);     // AccountEdit.cpp
int RunDeleteAccount(Context& context);  // AccountEdit.cpp
int RunRecords(Context& context);        // Records.cpp
int RunDownload(Context& context);       // Download.cpp
int RunChart(Context& context);          // Chart.cpp

}  // namespace tellumar::cli
