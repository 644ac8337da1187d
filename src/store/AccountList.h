#pragma once
// The one list of accounts. Index 0 holds the placeholder account (id 0, no name), which is never
// offered, never current and never deleted; user accounts are at index 1 and later.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/Account.h"

namespace tellumar {

class CArchive;

class CAccountList {
 public:
  int32_t m_nNextAccountId = 1;
  int32_t m_nSystemLanguage = 0;
  int32_t m_nCurrentAccountId = -1;

  // id -1: the account takes m_nNextAccountId and the counter moves on (callers check HasFreeId
  // first); any other id is used as given with the counter unchanged. The account is appended.
  void AddAccount(std::unique_ptr<CAccount> account, int32_t id);

  // Whether m_nNextAccountId may still be handed out: at least 1 and above every id in the list.
  // The counter stops at the top of the int range, so the last id leaves none.
  bool HasFreeId() const;

  // First account with that id; false for -1 or when none matches.
  bool FindAccount(int32_t id, size_t& position) const;
  CAccount* FindAccount(int32_t id);
  const CAccount* FindAccount(int32_t id) const;

  // Exact, case-sensitive match; -1 when none.
  int32_t FindAccountIdByName(const std::u16string& name) const;

  // Who becomes current after the current account is deleted (-1: nobody).
  int32_t NeighbourOfCurrent() const;

  // m_nLanguage x 1000 of the current account, else m_nSystemLanguage.
  int32_t GetLanguageOffset() const;

  size_t GetCount() const { return m_accounts.size(); }
  CAccount& GetAt(size_t index) { return *m_accounts[index]; }
  const CAccount& GetAt(size_t index) const { return *m_accounts[index]; }

  // Removes and returns the account with that id (nullptr when none).
  std::unique_ptr<CAccount> RemoveAccount(int32_t id);
  void RemoveAll() { m_accounts.clear(); }
  // Puts an account in front of the others (the placeholder's place), keeping its id.
  void AddHead(std::unique_ptr<CAccount> account);

  // The count, then every account as an object (reading appends in file order). The account
  // file's leading next-id value is the store's business.
  void Serialize(CArchive& ar);

  auto begin() { return m_accounts.begin(); }
  auto end() { return m_accounts.end(); }
  auto begin() const { return m_accounts.begin(); }
  auto end() const { return m_accounts.end(); }

 private:
  std::vector<std::unique_ptr<CAccount>> m_accounts;
};

}  // namespace tellumar
