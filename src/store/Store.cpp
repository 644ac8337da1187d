#include "store/Store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>

#include "text/StringTable.h"
#include "store/Archive.h"

namespace tellumar {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The download worker and the pages may share one store; this guards its note of damaged files.
std::mutex g_damageMutex;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a shell-quoted "$HOME/..." or
// absolute path. Empty when the file does not name one.
std::string DocumentsFromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line, found;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    static const std::string key = "XDG_DOCUMENTS_DIR";
    if (line.compare(i, key.size(), key) != 0) continue;
    i = line.find_first_not_of(" \t", i + key.size());
    if (i == std::string::npos || line[i] != '=') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"') continue;
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // neither form the file allows
    }
    found = StripTrailingSlashes(value);  // the last assignment wins, as in the shell
  }
  return found;
}

std::string LocalStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The suffix mkstemp fills in: ".tmp-" and six letters or digits.
constexpr const char* kTempSuffix = ".tmp-XXXXXX";
constexpr size_t kTempRandomLength = 6;

bool IsLeftoverName(const std::string& name) {
  static const std::string marker = ".tmp-";
  if (name.size() <= marker.size() + kTempRandomLength) return false;
  const size_t at = name.size() - kTempRandomLength - marker.size();
  if (name.compare(at, marker.size(), marker) != 0) return false;
  return std::all_of(name.end() - kTempRandomLength, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Names in a folder (without "." and ".."); empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// A whole decimal number made of `text` alone, within int32.
bool ParseId(const std::string& text, int64_t limit, int32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > limit) return false;
  value = static_cast<int32_t>(n);
  return true;
}

// Moves the next account id above `id`. The counter stops at the top of the int range, where the
// account list then has no id left to give.
void KeepNextIdAbove(int32_t id, int32_t& nextId) {
  if (id >= nextId) nextId = id == INT32_MAX ? INT32_MAX : id + 1;
}

// Copies a damaged file's bytes next to it under a name of their own; the copy's path, or empty.
// The bytes go to a temporary file first, so a copy that exists is always complete.
std::string KeepCopy(const std::string& path) {
  std::string bytes;
  if (!ReadWhole(path, bytes)) return {};
  const std::string base = path + ".damaged-" + LocalStamp();
  std::string temp = base + kTempSuffix;
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return {};
  bool ok = ::fchmod(fd, kFileMode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  std::string kept;
  for (int n = 1; ok && n < 1000 && kept.empty(); ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    // link, unlike rename, never replaces a copy made earlier in the same second.
    if (::link(temp.c_str(), name.c_str()) == 0) kept = name;
    else if (errno != EEXIST) break;
  }
  ::unlink(temp.c_str());
  if (!kept.empty()) SyncFolder(ParentOf(kept));
  return kept;
}

}  // namespace

std::string GetDocumentsFolder() {
  const std::string home = HomeFolder();
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    config = home + "/.config";
  }
  std::string docs = DocumentsFromUserDirs(config + "/user-dirs.dirs", home);
  if (!docs.empty()) return docs;
  return StripTrailingSlashes(home) + "/Documents";
}

CStore::CStore(std::string documents)
    : m_documents(StripTrailingSlashes(std::move(documents))), m_systemLanguage(SystemLanguageOffset()) {}

std::string CStore::DataFolder() const { return m_documents + "/QVR/Sorvandix R-Ezazev Udazov"; }
std::string CStore::AccountFilePath() const { return DataFolder() + "/Account.pld"; }
std::string CStore::YearFolder(int year) const { return DataFolder() + "/" + std::to_string(year); }
std::string CStore::LockFilePath() const { return DataFolder() + "/" + kStoreLockName; }

std::string CStore::YearFilePath(int32_t accountId, int year) const {
  char name[32];
  std::snprintf(name, sizeof name, "/TD%08d.pld", accountId);
  return YearFolder(year) + name;
}

// Creates the folder and any missing folder above it; a documents folder that does not exist
// yet (a fresh account on a server) must not keep the store from working.
bool CStore::EnsureFolder(const std::string& path) const {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = ParentOf(path);
  if (parent != path && parent != "/" && parent != ".") EnsureFolder(parent);
  return ::mkdir(path.c_str(), kFolderMode) == 0 || errno == EEXIST;
}

CStoreLock::Outcome CStore::LockStore(std::chrono::milliseconds wait, std::string& error) {
  if (m_lock) return CStoreLock::Outcome::acquired;
  EnsureFolder(DataFolder());
  CStoreLock::Outcome outcome = CStoreLock::Outcome::failed;
  m_lock = CStoreLock::Acquire(LockFilePath(), wait, outcome, error);
  if (m_lock) RemoveLeftovers();
  return outcome;
}

// Every writer holds the store while its temporary file exists, so the temporary files found
// by the next holder were left by writers that were killed before their rename.
void CStore::RemoveLeftovers() const {
  std::vector<std::string> folders = {DataFolder()};
  for (const std::string& name : FolderNames(DataFolder())) {
    int32_t year = 0;
    if (ParseId(name, kLastCalendarYear, year)) folders.push_back(DataFolder() + "/" + name);
  }
  for (const std::string& folder : folders) {
    for (const std::string& name : FolderNames(folder))
      if (IsLeftoverName(name)) ::unlink((folder + "/" + name).c_str());
  }
}

void CStore::NoteDamage(const std::string& path, const std::string& reason, LoadProblem* problem) {
  // Loading again and again must leave nothing behind: the bytes are copied only when the file
  // is about to be replaced (or when the caller says it will be, KeepDamagedCopy).
  {
    std::lock_guard lock(g_damageMutex);
    m_uncopiedDamage.insert(path);
  }
  if (problem) {
    problem->damaged = true;
    problem->path = path;
    problem->keptCopy.clear();
    problem->reason = reason;
  }
}

bool CStore::KeepDamagedCopy(LoadProblem& problem) {
  if (!problem.damaged || !problem.keptCopy.empty()) return true;
  return KeepDamagedCopyBeforeWriting(problem.path, &problem.keptCopy);
}

bool CStore::KeepDamagedCopyBeforeWriting(const std::string& path, std::string* keptCopy) {
  std::lock_guard lock(g_damageMutex);
  auto it = m_uncopiedDamage.find(path);
  if (it == m_uncopiedDamage.end()) return true;
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    m_uncopiedDamage.erase(it);  // gone meanwhile: nothing left to keep
    return true;
  }
  const std::string copy = KeepCopy(path);
  if (copy.empty()) return false;
  m_uncopiedDamage.erase(it);
  if (keptCopy) *keptCopy = copy;
  return true;
}

// Writes through a temporary file in the same folder, synced and renamed over the old file, so
// the old file stays whole until the new one is complete.
bool CStore::WriteFile(const std::string& path, const std::function<void(CArchive&)>& body, std::string* keptCopy) {
  if (!KeepDamagedCopyBeforeWriting(path, keptCopy)) return false;
  std::string temp = path + kTempSuffix;
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, kFileMode) == 0;
  {
    CArchive ar(fd, CArchive::store);
    ar.SetLanguageOffset(m_systemLanguage);
    body(ar);
    ok = ar.Flush() && ok;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(ParentOf(path));
  return true;
}

// Reads a file through `body`. A missing file is no problem; one that cannot be opened, or whose
// reading fails, is damaged: what `body` read before the failure stays, and the file must not be
// replaced by a store that lacks the rest.
void CStore::ReadFile(const std::string& path, LoadProblem* problem, const std::function<void(CArchive&)>& body) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) NoteDamage(path, std::string("cannot open: ") + std::strerror(errno), problem);
    return;
  }
  CArchive::Error error;
  {
    CArchive ar(fd, CArchive::load);
    ar.SetLanguageOffset(m_systemLanguage);
    body(ar);
    error = ar.GetError();
  }
  ::close(fd);
  if (error != CArchive::none) NoteDamage(path, CArchive::ErrorText(error), problem);
}

std::unique_ptr<CAccountList> CStore::LoadAccounts(int32_t systemLanguage, LoadProblem* problem) {
  if (problem) *problem = LoadProblem{};
  m_systemLanguage = systemLanguage;
  auto list = std::make_unique<CAccountList>();
  list->m_nSystemLanguage = systemLanguage;
  list->m_nCurrentAccountId = -1;

  EnsureFolder(m_documents + "/QVR");
  EnsureFolder(DataFolder());

  int32_t nextId = 1;
  LoadProblem formatProblem;
  ReadFile(AccountFilePath(), &formatProblem, [&](CArchive& ar) {
    int32_t stored = 0;
    ar >> stored;
    if (ar.Ok()) nextId = stored;
    list->Serialize(ar);
  });

  // Index 0 is the placeholder, which every page relies on.
  if (list->GetCount() == 0 || list->GetAt(0).Info().m_nAccountId != 0) {
    if (auto placeholder = list->RemoveAccount(0)) {
      list->AddHead(std::move(placeholder));
    } else {
      auto fresh = std::make_unique<CAccount>(MakeDefaultAccountInfo(systemLanguage / 1000, true));
      if (list->GetCount() == 0) {
        list->AddAccount(std::move(fresh), 0);
      } else {
        list->AddHead(std::move(fresh));
      }
    }
  }

  std::string damage;
  if (nextId < 1) {
    damage = "the next account number is out of range";
    nextId = 1;
  }
  CheckAccountValues(*list, nextId, damage);
  CoverRecordFiles(*list, nextId);
  list->m_nNextAccountId = nextId;

  if (formatProblem.damaged) {
    if (problem) *problem = formatProblem;
  } else if (!damage.empty()) {
    NoteDamage(AccountFilePath(), damage, problem);
  }
  return list;
}

// A damaged or hand-made account file may hold anything: ids that the placeholder or another
// account already has (and with them its record files), or settings no page can show.
void CStore::CheckAccountValues(CAccountList& list, int32_t& nextId, std::string& damage) const {
  std::set<int32_t> ids;
  for (const auto& account : list) ids.insert(account->Info().m_nAccountId);
  // Ids are never reused, whatever the stored counter says.
  KeepNextIdAbove(*ids.rbegin(), nextId);

  std::set<int32_t> seen = {0};
  const AccountInfo placeholderDefaults = MakeDefaultAccountInfo(m_systemLanguage / 1000, true);
  const AccountInfo userDefaults = MakeDefaultAccountInfo(m_systemLanguage / 1000, false);
  for (size_t i = 0; i < list.GetCount(); ++i) {
    AccountInfo& info = list.GetAt(i).Info();
    const AccountInfo& defaults = i == 0 ? placeholderDefaults : userDefaults;
    if (i > 0 && (info.m_nAccountId < 1 || !seen.insert(info.m_nAccountId).second)) {
      damage = "an account number is out of range or used twice";
      // A fresh id, as a new account would get; its old files stay where they are.
      if (ids.insert(nextId).second) {
        info.m_nAccountId = nextId;
        seen.insert(nextId);
        if (nextId < INT32_MAX) ++nextId;
      }
    }
    if (info.m_nLanguage < 0 || info.m_nLanguage > 2) {
      damage = "an account setting is out of range";
      info.m_nLanguage = defaults.m_nLanguage;
    }
    if (info.m_nTestUnit < 0 || info.m_nTestUnit > 1) {
      damage = "an account setting is out of range";
      info.m_nTestUnit = defaults.m_nTestUnit;
    }
    if (std::any_of(info.m_nSlotTime.begin(), info.m_nSlotTime.end(),
                    [](int32_t slot) { return slot < 0 || slot > kLastSlotIndex; })) {
      damage = "an account setting is out of range";
      info.m_nSlotTime = defaults.m_nSlotTime;
    }
  }
}

// The record files in the store: a download killed before its end has saved year files that the
// account's years, written only at the end, do not cover yet; and an account created and filled
// by a program that was killed before it wrote the account file has left files under an id the
// stored counter would hand out again.
void CStore::CoverRecordFiles(CAccountList& list, int32_t& nextId) const {
  std::map<int32_t, std::pair<int32_t, int32_t>> years;  // id -> first and last year with a file
  for (const std::string& folder : FolderNames(DataFolder())) {
    int32_t year = 0;
    if (!ParseId(folder, kLastCalendarYear, year) || year < kFirstCalendarYear) continue;
    for (const std::string& name : FolderNames(DataFolder() + "/" + folder)) {
      static const std::string prefix = "TD", suffix = ".pld";
      if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      int32_t id = 0;
      if (!ParseId(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()), INT32_MAX, id)) continue;
      auto [entry, added] = years.try_emplace(id, year, year);
      entry->second.first = std::min(entry->second.first, year);
      entry->second.second = std::max(entry->second.second, year);
    }
  }
  if (years.empty()) return;
  KeepNextIdAbove(years.rbegin()->first, nextId);
  for (auto& account : list) {
    AccountInfo& info = account->Info();
    auto found = years.find(info.m_nAccountId);
    if (found == years.end()) continue;
    const auto [first, last] = found->second;
    if (info.m_nFirstYear == -1 || info.m_nFirstYear > first) info.m_nFirstYear = first;
    if (info.m_nLastYear == -1 || info.m_nLastYear < last) info.m_nLastYear = last;
  }
}

bool CStore::WriteAccounts(const CAccountList& list) {
  EnsureFolder(DataFolder());
  return WriteFile(AccountFilePath(), [&list](CArchive& ar) {
    ar << list.m_nNextAccountId;
    const_cast<CAccountList&>(list).Serialize(ar);
  });
}

bool CStore::SaveAccounts(CAccountList& list) {
  const bool ok = WriteAccounts(list);
  list.RemoveAll();
  return ok;
}

bool CStore::LoadYear(const CAccount* account, int year, std::unique_ptr<CTestDataList>& list, LoadProblem* problem) {
  if (problem) *problem = LoadProblem{};
  if (!account) return false;
  list = std::make_unique<CTestDataList>();
  EnsureFolder(YearFolder(year));
  ReadFile(YearFilePath(account->Info().m_nAccountId, year), problem, [&list](CArchive& ar) { list->Serialize(ar); });
  return true;
}

bool CStore::SaveYear(const CAccount* account, int year, std::unique_ptr<CTestDataList> list, std::string* keptCopy) {
  if (!account || !list) return false;
  EnsureFolder(YearFolder(year));
  return WriteFile(YearFilePath(account->Info().m_nAccountId, year),
                   [&list](CArchive& ar) { list->Serialize(ar); }, keptCopy);
  // `list` and its records are destroyed here in every case.
}

bool CStore::DeleteYearFile(const CAccountList& list, int32_t accountId, int year) {
  if (!list.FindAccount(accountId)) return false;
  EnsureFolder(YearFolder(year));
  return ::unlink(YearFilePath(accountId, year).c_str()) == 0;
}

std::vector<std::string> CStore::DeleteRecordFiles(int32_t accountId, int firstYear, int lastYear) {
  std::vector<std::string> remaining;
  for (int year = firstYear; year <= lastYear; ++year) {
    // Where not even the year folder exists there is nothing to delete, and no folder is made.
    const std::string path = YearFilePath(accountId, year);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) remaining.push_back(path);
  }
  return remaining;
}

}  // namespace tellumar
