#include "store/Store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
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

// Copies a damaged file's bytes next to it under a name of their own; the copy's path, or empty.
std::string KeepCopy(const std::string& path) {
  std::string bytes;
  if (!ReadWhole(path, bytes)) return {};
  const std::string base = path + ".damaged-" + LocalStamp();
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
      ::unlink(name.c_str());
      return {};
    }
    SyncFolder(ParentOf(name));
    return name;
  }
  return {};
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

void CStore::NoteDamage(const std::string& path, const std::string& reason, LoadProblem* problem) {
  // The bytes are copied now, while nothing has replaced them yet; should that fail, the file
  // is copied (or left alone) when it is next to be written.
  const std::string copy = m_copyOnlyBeforeWriting ? std::string() : KeepCopy(path);
  if (copy.empty()) {
    std::lock_guard lock(g_damageMutex);
    m_uncopiedDamage.insert(path);
  }
  if (problem) {
    problem->damaged = true;
    problem->path = path;
    problem->keptCopy = copy;
    problem->reason = reason;
  }
}

bool CStore::KeepDamagedCopyBeforeWriting(const std::string& path) {
  std::lock_guard lock(g_damageMutex);
  auto it = m_uncopiedDamage.find(path);
  if (it == m_uncopiedDamage.end()) return true;
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    m_uncopiedDamage.erase(it);  // gone meanwhile: nothing left to keep
    return true;
  }
  if (KeepCopy(path).empty()) return false;
  m_uncopiedDamage.erase(it);
  return true;
}

// Writes through a temporary file in the same folder, synced and renamed over the old file, so
// the old file stays whole until the new one is complete.
bool CStore::WriteFile(const std::string& path, const std::function<void(CArchive&)>& body) {
  if (!KeepDamagedCopyBeforeWriting(path)) return false;
  std::string temp = path + ".tmp-XXXXXX";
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
  ReadFile(AccountFilePath(), problem, [&](CArchive& ar) {
    int32_t stored = 0;
    ar >> stored;
    if (ar.Ok()) nextId = stored;
    list->Serialize(ar);
  });

  // Ids are never reused, whatever the stored counter says.
  for (const auto& account : *list) {
    const int32_t id = account->Info().m_nAccountId;
    if (id >= nextId && id < INT32_MAX) nextId = id + 1;
  }
  list->m_nNextAccountId = nextId;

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
  return list;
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

bool CStore::SaveYear(const CAccount* account, int year, std::unique_ptr<CTestDataList> list) {
  if (!account || !list) return false;
  EnsureFolder(YearFolder(year));
  return WriteFile(YearFilePath(account->Info().m_nAccountId, year),
                   [&list](CArchive& ar) { list->Serialize(ar); });
  // `list` and its records are destroyed here in every case.
}

bool CStore::DeleteYearFile(const CAccountList& list, int32_t accountId, int year) {
  if (!list.FindAccount(accountId)) return false;
  EnsureFolder(YearFolder(year));
  return ::unlink(YearFilePath(accountId, year).c_str()) == 0;
}

}  // namespace tellumar
