// Feeds arbitrary bytes to the store's readers, once as an account file and once as a record
// file. Whatever reads cleanly must write back to bytes that read back to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "store/AccountList.h"
#include "store/Archive.h"
#include "store/TestDataList.h"

using namespace tellumar;

namespace {

template <class List>
std::vector<uint8_t> Write(List& list, bool withNextId, int32_t nextId) {
  std::vector<uint8_t> out;
  CArchive ar(out);
  if (withNextId) ar << nextId;
  list.Serialize(ar);
  return out;
}

template <class List>
void Check(const uint8_t* data, size_t size, bool withNextId, int32_t language) {
  List list;
  int32_t nextId = 0;
  {
    CArchive ar(data, size);
    ar.SetLanguageOffset(language);
    if (withNextId) ar >> nextId;
    list.Serialize(ar);
    if (!ar.Ok()) return;
  }
  const std::vector<uint8_t> first = Write(list, withNextId, nextId);
  List again;
  int32_t nextAgain = 0;
  CArchive ar(first.data(), first.size());
  if (withNextId) ar >> nextAgain;
  again.Serialize(ar);
  if (!ar.Ok() || !ar.AtEnd() || Write(again, withNextId, nextAgain) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr int32_t kLanguages[] = {0, 1000, 2000};
  const int32_t language = kLanguages[size % 3];
  Check<CAccountList>(data, size, true, language);
  Check<CTestDataList>(data, size, false, language);
  return 0;
}
