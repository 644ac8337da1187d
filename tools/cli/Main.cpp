// tellumar-cli: the desktop program's accounts and records from a shell, on the same store.

#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "CliSupport.h"
#include "Commands.h"
#include "store/Store.h"

namespace tellumar::cli {
namespace {

// Add a subcommand here, with its handler declared in Commands.h.
constexpr Command kCommands[] = {
    {"accounts", RunAccounts, ""},
    {"add-account", RunAddAccount,
     "NAME [--patient NO] [--birthdate YYYY-MM-DD] [--female] [--language 0|1|2] [--unit 0|1]"},
    {"delete-account", RunDeleteAccount, "NAME"},
    {"records", RunRecords, "NAME [--year Y]"},
    {"download", RunDownload, "NAME [--port DEVICE]"},
    {"chart", RunChart,
     "NAME [--category glucose|uric|cholesterol|hdl|tg|hemoglobin] [--kind perdate|pie|weekday|all] "
     "[--range 0|1|2|3|4|5] [--from YYYY-MM-DD --to YYYY-MM-DD] [--out FILE]"},
};

// The store path printed is for the folder that was chosen. When --documents is given, that folder
// has not yet been checked to exist.
void PrintUsage(std::ostream& stream, const std::string& documents) {
  stream << "usage: tellumar-cli [--documents DIR] COMMAND [ARGS]\n\ncommands:\n";
  for (const Command& command : kCommands) {
    stream << "  " << command.name;
    // Commands with an empty usage string, such as "accounts", print only their name.
    if (*command.usage) stream << ' ' << command.usage;
    stream << '\n';
  }
  stream << "\noptions:\n"
            "  --documents DIR  use the store under DIR instead of the documents folder\n"
            "  -h, --help       show this text\n"
            "  --version        show the version and the build date\n"
            "\nThe store: "
         << CStore(documents).DataFolder()
         << "\n  the QVR folder of the documents folder (XDG_DOCUMENTS_DIR in ~/.config/user-dirs.dirs,\n"
            "  else ~/Documents), shared with the desktop program tellumar.\n"
            "\nExit status: 0 done, 1 the command failed, 2 a wrong command line.\n";
}

// stat follows symbolic links, so a link to a folder is accepted as a folder.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Works in two passes. The first takes out the global --documents, and the second looks for --help
// and --version. Only then is the command looked up and its handler run with the remaining
// arguments.
int Main(int argc, char** argv) {
  std::vector<std::string> rest;
  std::string documents;
  bool documentsGiven = false;
  Context context{"", {}, std::cout, std::cerr};

  // --documents is global and may stand anywhere before "--".
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // "--" itself is still pushed to `rest`, so the second pass and the command's own ParseArgs
    // see where options end.
    if (!optionsEnded && arg == "--") optionsEnded = true;
    if (optionsEnded || (arg != "--documents" && arg.rfind("--documents=", 0) != 0)) {
      rest.push_back(arg);
      continue;
    }
    // Duplicate and empty values are usage errors before anything is read.
    if (documentsGiven) return Fail(context, "option --documents given twice", kExitUsage);
    documentsGiven = true;
    if (arg == "--documents") {
      if (i + 1 >= argc) return Fail(context, "option --documents needs a value", kExitUsage);
      documents = argv[++i];
    } else {
      // 12 is the length of "--documents=", so "--documents=/tmp/x" yields "/tmp/x".
      documents = arg.substr(12);
    }
    if (documents.empty()) return Fail(context, "option --documents needs a folder", kExitUsage);
  }

  // --help and --version answer wherever they stand before "--", and touch no store.
  for (const std::string& arg : rest) {
    if (arg == "--") break;
    // The word "help" counts only as the first word, so an account named "help" can still be
    // passed as a command's NAME.
    if (arg == "--help" || arg == "-h" || (arg == "help" && &arg == &rest[0])) {
      PrintUsage(std::cout, documentsGiven ? documents : GetDocumentsFolder());
      return kExitOk;
    }
    if (arg == "--version") {
      std::cout << "tellumar-cli " TELLUMAR_VERSION " (built " TELLUMAR_BUILD_DATE ")\n";
      return kExitOk;
    }
  }
  // What is left after the first pass starts with the command name, and no option may precede it.
  if (rest.empty()) return Fail(context, "missing command (see tellumar-cli --help)", kExitUsage);
  if (rest[0].size() > 1 && rest[0][0] == '-')
    return Fail(context, "unknown option " + rest[0] + " (see tellumar-cli --help)", kExitUsage);
  // The command table is matched exactly, so case matters and abbreviations are not accepted.
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (rest[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr) return Fail(context, "unknown command '" + rest[0] + "' (see tellumar-cli --help)", kExitUsage);

  if (documentsGiven) {
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    // Only a folder given on the command line is checked. The default documents folder is passed
    // on as it is.
    if (!IsDirectory(documents)) return Fail(context, "no such folder: " + documents, kExitUsage);
  }
  context.documents = documentsGiven ? documents : GetDocumentsFolder();
  // The handler sees only what follows its name, including any "--".
  context.args.assign(rest.begin() + 1, rest.end());
  const int status = command->handler(context);
  // A listing that could not be written out (a full disk behind a redirection) is no success.
  if (!context.out.flush() && status == kExitOk) return Fail(context, "could not write the output", kExitFailure);
  return status;
}

}  // namespace tellumar::cli

int main(int argc, char** argv) { return tellumar::cli::Main(argc, argv); }
