// Feeds arbitrary bytes to the store's readers, once as an account file and once as a record
// file. Whatever reads cleanly must write back to bytes that read back to the same bytes again.
// The bytes are read both from memory and from a real file through the reader's 4096-byte
// buffer, and both readers must find the same objects and the same error.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// A file of our own, removed at once, that holds the input for the file reader.
int InputFile() {
  static const int fd = [] {
    std::string name = (std::filesystem::temp_directory_path() / "tellumar-fuzz-XXXXXX").string();
    const int opened = ::mkstemp(name.data());
    if (opened < 0) std::abort();
    ::unlink(name.c_str());
    return opened;
  }();
  return fd;
}

void PutInFile(const uint8_t* data, size_t size) {
  const int fd = InputFile();
  if (::ftruncate(fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

template <class List>
CArchive::Error Read(CArchive& ar, List& list, bool withNextId, int32_t& nextId, int32_t language) {
  ar.SetLanguageOffset(language);
  if (withNextId) ar >> nextId;
  list.Serialize(ar);
  return ar.GetError();
}

template <class List>
void Check(const uint8_t* data, size_t size, bool withNextId, int32_t language) {
  List list;
  int32_t nextId = 0;
  CArchive::Error error;
  {
    CArchive ar(data, size);
    error = Read(ar, list, withNextId, nextId, language);
  }
  {
    PutInFile(data, size);
    List fromFile;
    int32_t nextFromFile = 0;
    CArchive ar(InputFile(), CArchive::load);
    if (Read(ar, fromFile, withNextId, nextFromFile, language) != error ||
        Write(fromFile, withNextId, nextFromFile) != Write(list, withNextId, nextId))
      std::abort();
  }
  if (error != CArchive::none) return;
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
