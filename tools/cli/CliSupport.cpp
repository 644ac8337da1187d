/*
 * Shared helpers for the tellumar-cli subcommands: argument splitting and checking, conversion
 * between command-line UTF-8 and the store's UTF-16, one-line error and record output, and opening
 * the store with its accounts loaded. The commands shown run ParseArgs first, then check values
 * with ArgumentText, AccountNameArgument, ParseInteger or ParseDate, then open the store and look
 * the account up with FindUserAccount. Every message goes through Fail, so it is one prefixed line
 * on the error stream, and ReportProblem sends damaged-file notices the same way. Both store
 * openers share LoadAccounts, which sets the damaged flag the caller must check before writing.
 */
#include "CliSupport.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "text/StringTable.h"
#include "settings/AccountEditing.h"

namespace tellumar::cli {

// Builds an escaped copy of the message. Bytes from 0x80 up pass unchanged, so UTF-8 names stay
// readable. Only ASCII control bytes are rewritten.
int Fail(Context& context, const std::string& message, int status) {
  // Names and paths in a message come from the user; a line break in one must not split the
  // message over several lines.
  std::string line;
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else if (c == '\t') line += "\\t";
    else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else line += c;
  }
  context.err << "tellumar-cli: " << line << '\n';
  return status;
}

// Returns a pointer into `options`, so it is valid only while the ParsedArgs is alive and
// unchanged. A flag given without a value yields a pointer to an empty string, not nullptr.
const std::string* ParsedArgs::Value(const std::string& name) const {
  auto it = options.find(name);
  return it == options.end() ? nullptr : &it->second;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& allowed, size_t positionalCount,
               ParsedArgs& parsed, std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters, so it counts as a positional argument, as does
    // anything after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // With "--opt=VALUE" the name is the part before the first '='. Without '=', find returns npos
    // and substr keeps the whole argument.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* known = nullptr;
    for (const OptionSpec& candidate : allowed) {
      if (name == candidate.name) known = &candidate;
    }
    if (known == nullptr) {
      error = "unknown option " + name;
      return false;
    }
    if (parsed.Has(name)) {
      error = "option " + name + " given twice";
      return false;
    }
    // A value taken from the next argument is taken as it stands, even if it starts with '-'. This
    // lets "--year -5" reach the range check instead of failing as an unknown option. "--opt="
    // gives an empty value, which callers reject where a value is required.
    if (!known->takesValue) {
      if (equals != std::string::npos) {
        error = "option " + name + " takes no value";
        return false;
      }
      parsed.options[name] = "";
    } else if (equals != std::string::npos) {
      parsed.options[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      parsed.options[name] = args[++i];
    } else {
      error = "option " + name + " needs a value";
      return false;
    }
  }
  // The count is checked only after all options are consumed. For example, with positionalCount 1
  // and positional {"Ann", "Bob"}, the message names "Bob", the first extra argument.
  if (parsed.positional.size() != positionalCount) {
    error = parsed.positional.size() < positionalCount ? "missing argument"
                                                       : "unexpected argument '" + parsed.positional[positionalCount] + "'";
    return false;
  }
  return true;
}

bool ArgumentText(const std::string& utf8, std::u16string& text) {
  text = FromUtf8(utf8);
  // Re-encoding gives back the same bytes only for well-formed UTF-8.
  return ToUtf8(text) == utf8;
}

int AccountNameArgument(Context& context, const std::string& utf8, std::u16string& name) {
  if (!ArgumentText(utf8, name)) return Fail(context, "the name is not valid UTF-8", kExitUsage);
  if (TrimName(name).empty()) return Fail(context, ToUtf8(GetString(kNameEmptyId)), kExitUsage);
  return kExitOk;
}

// The control-character test runs on UTF-16 code units, so tab and line breaks are refused too.
// The length counts code units, so a character outside the Basic Multilingual Plane counts as two
// toward kMaxFieldLength.
bool CheckFieldText(const std::string& what, const std::string& utf8, std::u16string& text, std::string& error) {
  if (!ArgumentText(utf8, text)) {
    error = what + " is not valid UTF-8";
    return false;
  }
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      error = what + " must not contain control characters";
      return false;
    }
  }
  if (text.size() > kMaxFieldLength) {
    error = what + " is longer than " + std::to_string(kMaxFieldLength) + " characters";
    return false;
  }
  return true;
}

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  // At most 18 characters always fit in int64_t, so from_chars cannot overflow a range check that
  // passes. A leading '-' counts toward the 18, and from_chars accepts no leading '+' or blanks.
  if (text.empty() || text.size() > 18) return false;
  const char* last = text.data() + text.size();
  auto result = std::from_chars(text.data(), last, value);
  return result.ec == std::errc() && result.ptr == last && value >= low && value <= high;
}

bool ParseDate(const std::string& text, CDateTime& date) {
  // Only the layout is checked here. Whether month and day form a real date is left to FromParts
  // and IsValid.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // stoi cannot throw here, because every character it reads was checked to be a digit.
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  date = CDateTime::FromParts(year, month, day);
  return date.IsValid();
}

std::string FormatDateTime(const CDateTime& value) {
  // The null status is tested before GetParts, so a null value prints "null", not "invalid".
  if (value.m_status == CDateTime::null) return "null";
  int year, month, day, hour, minute, second;
  if (!value.GetParts(year, month, day, hour, minute, second)) return "invalid";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

std::string OutputText(const std::u16string& text) {
  std::u16string escaped;
  escaped.reserve(text.size());
  // The backslash is escaped as well, so a literal backslash followed by 'n' in a remark stays
  // distinct from an escaped line break.
  for (char16_t c : text) {
    switch (c) {
      case u'\\': escaped += u"\\\\"; break;
      case u'\t': escaped += u"\\t"; break;
      case u'\n': escaped += u"\\n"; break;
      case u'\r': escaped += u"\\r"; break;
      default: escaped += c;
    }
  }
  return ToUtf8(escaped);
}

namespace {

void LoadAccounts(Context& context, OpenedStore& opened) {
  LoadProblem problem;
  // The accounts are kept even when the file is damaged: whatever was read before the damage is
  // still listed.
  opened.accounts = opened.store->LoadAccounts(SystemLanguageOffset(), &problem);
  if (problem.damaged) {
    opened.damaged = true;
    ReportProblem(context, problem);
  }
}

}  // namespace

// Takes no lock. Reading commands may run while a writer holds the store, and must never write
// back.
OpenedStore OpenStore(Context& context) {
  OpenedStore opened;
  opened.store = std::make_unique<CStore>(context.documents);
  LoadAccounts(context, opened);
  return opened;
}

// The lock is taken before the accounts are loaded, so nothing another program writes can slip in
// between reading and writing back. Both refusals return kExitFailure and leave `accounts`
// unloaded.
int OpenStoreForWriting(Context& context, OpenedStore& opened) {
  opened.store = std::make_unique<CStore>(context.documents);
  std::string error;
  switch (opened.store->LockStore(kStoreWait, error)) {
    case CStoreLock::Outcome::acquired: break;
    case CStoreLock::Outcome::busy:
      return Fail(context, "the store is in use by another program (the desktop program or another tellumar-cli); "
                           "nothing was changed, try again when it has finished");
    case CStoreLock::Outcome::failed: return Fail(context, error + "; nothing was changed");
  }
  LoadAccounts(context, opened);
  return kExitOk;
}

CAccount* FindUserAccount(CAccountList& accounts, const std::u16string& name) {
  // An empty name never matches, even an account whose stored name is empty.
  if (name.empty()) return nullptr;
  // The first pass looks for an exact match and skips accounts with id 0. The first exact match
  // wins, so a second one is never looked for.
  for (auto& account : accounts) {
    if (account->Info().m_nAccountId != 0 && account->Info().m_strName == name) return account.get();
  }
  CAccount* found = nullptr;
  for (auto& account : accounts) {
    // Blanks at either end are no part of a name (older stores may still hold some).
    if (account->Info().m_nAccountId == 0 || !NamesEqualNoCase(TrimName(account->Info().m_strName), TrimName(name)))
      continue;
    if (found != nullptr) return nullptr;  // ambiguous: refuse rather than guess
    found = account.get();
  }
  return found;
}

void ReportProblem(Context& context, const LoadProblem& problem) {
  std::string line = problem.path + " is damaged";
  if (!problem.reason.empty()) line += " (" + problem.reason + ")";
  line += "; only what was read before the damage is used";
  if (!problem.keptCopy.empty()) line += "; a copy of the file is kept at " + problem.keptCopy;
  // Fail adds the program prefix and escapes the path. Its status is not needed here.
  Fail(context, line);
}

}  // namespace tellumar::cli
