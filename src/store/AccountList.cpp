/*
 * Keeps the accounts as an ordered vector of owned CAccount objects and finds them by id, name or
 * position. New ids come from m_nNextAccountId, which AddAccount advances and HasFreeId checks.
 * FindAccount is the linear search that the lookup, neighbour, language and removal methods all
 * build on, and Serialize hands the vector to the archive's list reader or writer.
 */
#include "store/AccountList.h"

#include <climits>

#include "store/Archive.h"

namespace tellumar {

void CAccountList::AddAccount(std::unique_ptr<CAccount> account, int32_t id) {
  if (id == -1) {
    id = m_nNextAccountId;
    if (m_nNextAccountId < INT32_MAX) ++m_nNextAccountId;
  }
  account->Info().m_nAccountId = id;
  m_accounts.push_back(std::move(account));
}

void CAccountList::AddHead(std::unique_ptr<CAccount> account) { m_accounts.insert(m_accounts.begin(), std::move(account)); }

bool CAccountList::HasFreeId() const {
  if (m_nNextAccountId < 1) return false;
  for (const auto& account : m_accounts)
    if (account->Info().m_nAccountId >= m_nNextAccountId) return false;
  return true;
}

bool CAccountList::FindAccount(int32_t id, size_t& position) const {
  if (id == -1) return false;
  for (size_t i = 0; i < m_accounts.size(); ++i) {
    if (m_accounts[i]->Info().m_nAccountId == id) {
      position = i;
      return true;
    }
  }
  return false;
}

CAccount* CAccountList::FindAccount(int32_t id) {
  size_t pos = 0;
  return FindAccount(id, pos) ? m_accounts[pos].get() : nullptr;
}

const CAccount* CAccountList::FindAccount(int32_t id) const {
  size_t pos = 0;
  return FindAccount(id, pos) ? m_accounts[pos].get() : nullptr;
}

int32_t CAccountList::FindAccountIdByName(const std::u16string& name) const {
  for (const auto& a : m_accounts)
    if (a->Info().m_strName == name) return a->Info().m_nAccountId;
  return -1;
}

int32_t CAccountList::NeighbourOfCurrent() const {
  size_t pos = 0;
  // Fewer than three entries means the placeholder plus at most one user account, so there is no
  // one to switch to. The last position falls back to the one before it; any earlier position
  // takes the next one.
  if (m_accounts.size() < 3 || !FindAccount(m_nCurrentAccountId, pos)) return -1;
  if (pos + 1 < m_accounts.size()) return m_accounts[pos + 1]->Info().m_nAccountId;
  return m_accounts[pos - 1]->Info().m_nAccountId;
}

int32_t CAccountList::GetLanguageOffset() const {
  const CAccount* current = FindAccount(m_nCurrentAccountId);
  // A language of 2 gives 2000, the value CArchive::SetLanguageOffset reads as the GBK page. With
  // no current account, the system language is returned unscaled.
  return current ? current->Info().m_nLanguage * 1000 : m_nSystemLanguage;
}

std::unique_ptr<CAccount> CAccountList::RemoveAccount(int32_t id) {
  size_t pos = 0;
  if (!FindAccount(id, pos)) return nullptr;
  auto account = std::move(m_accounts[pos]);
  m_accounts.erase(m_accounts.begin() + static_cast<ptrdiff_t>(pos));
  return account;
}

void CAccountList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteObjectList(ar, CArchive::kAccountClass, m_accounts);
  } else {
    ReadObjectList<CAccount>(ar, CArchive::kAccountClass,
                             [this](std::unique_ptr<CAccount> a) { m_accounts.push_back(std::move(a)); });
  }
}

}  // namespace tellumar
