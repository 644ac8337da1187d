#pragma once
// Where the store lives and the operations that read and write its files.
//
//   <documents>/QVR/Sorvandix R-Ezazev Udazov/Account.pld
//   <documents>/QVR/Sorvandix R-Ezazev Udazov/<year>/TD<8-digit account id>.pld
//
// Every file is written to a temporary file in the same folder and renamed over the old one, so a
// crash or a full disk never leaves a half-written store file. Folders are created 0700 and files
// 0600: this is health data. Missing folders above the data folder (a documents folder that does
// not exist yet) are created too.
//
// A damaged file is copied next to itself ("<name>.damaged-YYYYMMDD-HHMMSS") once, just before
// it is first replaced, and not replaced at all while copying fails, so its bytes are never lost.
// Reading a damaged store again and again leaves nothing behind.
//
// One process at a time changes the store: it holds the store lock (StoreLock.h, taken with
// LockStore) around everything it reads in order to write back. Reading alone needs no lock, as
// every file is replaced whole by a rename.
//
// The download worker and the pages may call one CStore from their own threads; they never work
// on the same year's file at the same time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/AccountList.h"
#include "store/StoreLock.h"
#include "store/TestDataList.h"

namespace tellumar {

class CArchive;

// The user's documents folder: XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else $HOME/Documents. The desktop program and tellumar-cli both call this, so they
// always share one store.
std::string GetDocumentsFolder();

// What a load found wrong with a file that exists.
struct LoadProblem {
  bool damaged = false;     // the file could not be read to its end; what was read before is kept
  std::string path;         // the damaged file
  std::string keptCopy;     // where a copy of its bytes was kept (empty until one was made)
  std::string reason;       // short English description of the format error
};

// The lock file in the data folder.
inline constexpr const char* kStoreLockName = "Store.lock";

class CStore {
 public:
  // `documents` is the documents folder (GetDocumentsFolder() for the real program).
  // The ANSI code page for 1-byte strings follows the system language (SystemLanguageOffset()
  // until LoadAccounts or SetSystemLanguage says otherwise).
  explicit CStore(std::string documents);
  void SetSystemLanguage(int32_t offset) { m_systemLanguage = offset; }

  // Takes the store for this process until the CStore is destroyed, waiting up to `wait` while
  // another process holds it. The data folder is created for the lock file. Once the store is
  // held, the temporary files of writers killed in the middle of a save are removed. `error`
  // explains a `failed` outcome.
  CStoreLock::Outcome LockStore(std::chrono::milliseconds wait, std::string& error);
  bool HoldsStore() const { return m_lock != nullptr; }

  // Copies the damaged file `problem` names now, for a program about to replace it, and fills
  // `keptCopy`. Nothing happens when it was copied before or `problem` reports no damage; false
  // when the copy could not be made (the file is then never replaced).
  bool KeepDamagedCopy(LoadProblem& problem);

  const std::string& DocumentsFolder() const { return m_documents; }
  std::string DataFolder() const;                 // .../QVR/Sorvandix R-Ezazev Udazov
  std::string AccountFilePath() const;            // .../Account.pld
  std::string YearFolder(int year) const;         // .../<year>
  std::string YearFilePath(int32_t accountId, int year) const;  // .../<year>/TD%08d.pld
  std::string LockFilePath() const;               // .../Store.lock

  // Builds the account list: system language, data folders, the account file, the placeholder
  // account on a first start. A damaged account file keeps the accounts read before the damage
  // and is reported through `problem`; a copy of its bytes is kept before the account file is
  // next written. Stored values are checked before they are trusted: a user account id below 1
  // (or one met before) gets a new id, a language, unit or slot time out of range its default,
  // and either is reported as damage. m_nNextAccountId stays at least 1 and above every id read
  // and every id a record file in the store is named after, so no id is ever handed out twice.
  // Each account's years are widened to cover every record file of it in the store.
  std::unique_ptr<CAccountList> LoadAccounts(int32_t systemLanguage, LoadProblem* problem = nullptr);

  // Writes the account file, then removes and frees every account (as the program does at exit).
  // Returns false when the file could not be written completely.
  bool SaveAccounts(CAccountList& list);
  // Writes the account file and keeps the accounts in the list.
  bool WriteAccounts(const CAccountList& list);

  // A fresh list filled from the account's record file of that year (empty when there is none).
  // The year folder is created. A damaged file is reported through `problem`; the records before
  // the damage stay in the list. False only when `account` is null.
  bool LoadYear(const CAccount* account, int year, std::unique_ptr<CTestDataList>& list,
                LoadProblem* problem = nullptr);

  // Writes the list to the account's record file of that year and destroys it in every case.
  // Returns false when the file could not be written completely (or account/list is null).
  // When the file it replaced was damaged, `keptCopy` receives where its bytes were copied.
  bool SaveYear(const CAccount* account, int year, std::unique_ptr<CTestDataList> list,
                std::string* keptCopy = nullptr);

  // Deletes the record file of that account and year; true only when a file was deleted.
  bool DeleteYearFile(const CAccountList& list, int32_t accountId, int year);

  // Deletes the account's record files of every year from `firstYear` to `lastYear`. Returns the
  // files that are still there afterwards (a file that does not exist counts as removed).
  std::vector<std::string> DeleteRecordFiles(int32_t accountId, int firstYear, int lastYear);

 private:
  bool EnsureFolder(const std::string& path) const;
  void NoteDamage(const std::string& path, const std::string& reason, LoadProblem* problem);
  bool KeepDamagedCopyBeforeWriting(const std::string& path, std::string* keptCopy = nullptr);
  void RemoveLeftovers() const;
  void CheckAccountValues(CAccountList& list, int32_t& nextId, std::string& damage) const;
  void CoverRecordFiles(CAccountList& list, int32_t& nextId) const;
  bool WriteFile(const std::string& path, const std::function<void(CArchive&)>& body, std::string* keptCopy = nullptr);
  void ReadFile(const std::string& path, LoadProblem* problem, const std::function<void(CArchive&)>& body);

  std::string m_documents;
  int32_t m_systemLanguage = 0;
  // Damaged files whose bytes have not been copied yet: they are copied before being replaced,
  // and not replaced at all while that fails.
  std::set<std::string> m_uncopiedDamage;
  std::unique_ptr<CStoreLock> m_lock;
};

}  // namespace tellumar
