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
// A damaged file is copied next to itself ("<name>.damaged-YYYYMMDD-HHMMSS") when it is loaded;
// should that copy fail, the file is copied before it is next written, and not replaced at all
// while copying keeps failing, so its bytes are never lost.
//
// The download worker and the pages may call one CStore from their own threads; they never work
// on the same year's file at the same time.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "store/AccountList.h"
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

class CStore {
 public:
  // `documents` is the documents folder (GetDocumentsFolder() for the real program).
  // The ANSI code page for 1-byte strings follows the system language (SystemLanguageOffset()
  // until LoadAccounts or SetSystemLanguage says otherwise).
  explicit CStore(std::string documents);
  void SetSystemLanguage(int32_t offset) { m_systemLanguage = offset; }
  // For tools that mostly only read: a damaged file is copied just before it would be replaced,
  // not each time it is loaded, so looking at a damaged store leaves no files behind.
  void SetCopyDamageOnlyBeforeWriting(bool onlyBeforeWriting) { m_copyOnlyBeforeWriting = onlyBeforeWriting; }

  const std::string& DocumentsFolder() const { return m_documents; }
  std::string DataFolder() const;                 // .../QVR/Sorvandix R-Ezazev Udazov
  std::string AccountFilePath() const;            // .../Account.pld
  std::string YearFolder(int year) const;         // .../<year>
  std::string YearFilePath(int32_t accountId, int year) const;  // .../<year>/TD%08d.pld

  // Builds the account list: system language, data folders, the account file, the placeholder
  // account on a first start. A damaged account file keeps the accounts read before the damage,
  // keeps m_nNextAccountId above every id read, and is reported through `problem`; a copy of its
  // bytes is kept before the account file is next written.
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
  bool SaveYear(const CAccount* account, int year, std::unique_ptr<CTestDataList> list);

  // Deletes the record file of that account and year; true only when a file was deleted.
  bool DeleteYearFile(const CAccountList& list, int32_t accountId, int year);

 private:
  bool EnsureFolder(const std::string& path) const;
  void NoteDamage(const std::string& path, const std::string& reason, LoadProblem* problem);
  bool KeepDamagedCopyBeforeWriting(const std::string& path);
  bool WriteFile(const std::string& path, const std::function<void(CArchive&)>& body);
  void ReadFile(const std::string& path, LoadProblem* problem, const std::function<void(CArchive&)>& body);

  std::string m_documents;
  int32_t m_systemLanguage = 0;
  bool m_copyOnlyBeforeWriting = false;
  // Damaged files whose bytes could not be copied yet: they are copied before being replaced,
  // and not replaced at all while that fails.
  std::set<std::string> m_uncopiedDamage;
};

}  // namespace tellumar
