#pragma once
// The object stream the store files are written in: little-endian primitives, length-prefixed
// strings and tagged objects with class descriptions, byte-compatible with the files the meters'
// companion program has always written.
//
// An archive either stores (writes) or loads (reads), through a file descriptor with a 4096-byte
// buffer or over memory. Errors are sticky: after the first one every read yields zeros and every
// write is dropped, so a Serialize function needs no error checks of its own; the caller looks at
// GetError() after each object and keeps only what was read completely.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/DateTime.h"

namespace tellumar {

class CArchive {
 public:
  enum Mode { store, load };

  enum Error {
    none = 0,
    endOfFile,    // the stream ends inside a field
    badIndex,     // a tag names an index that was never given, or given to the wrong kind
    badClass,     // unknown class name, name too long, or an object of a class the list cannot hold
    badSchema,    // a known class with a schema this program does not read
    generic,      // an oversized string length
    readFailed,   // the operating system refused a read
    writeFailed,  // the operating system refused a write (disk full, ...)
  };

  // Classes the stream may hold. The numbers are what ReadObjectTag reports.
  enum ClassId { kNoClass = -1, kAccountClass = 0, kTestDataClass = 1 };

  static constexpr size_t kBufferSize = 4096;

  // Over a file descriptor the caller opened (and closes after Close()).
  CArchive(int fd, Mode mode);
  // Loading from memory; the bytes must outlive the archive.
  CArchive(const uint8_t* data, size_t size);
  // Storing into memory: the bytes are appended to `out`.
  explicit CArchive(std::vector<uint8_t>& out);
  ~CArchive();

  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return m_mode == store; }
  bool IsLoading() const { return m_mode == load; }

  // 1-byte strings are converted from the ANSI code page of this language offset:
  // 0 WINDOWS-1252, 1000 BIG5, 2000 GBK.
  void SetLanguageOffset(int32_t offset);

  Error GetError() const { return m_error; }
  bool Ok() const { return m_error == none; }
  static const char* ErrorText(Error error);
  void Fail(Error error);

  // Writes out what is buffered; false when anything could not be written.
  bool Flush();

  // True when a loading archive has no further byte.
  bool AtEnd();

  // Primitives.
  CArchive& operator<<(int32_t v);
  CArchive& operator<<(uint16_t v);
  CArchive& operator<<(uint32_t v);
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(bool v);
  CArchive& operator<<(const CDateTime& v);
  CArchive& operator<<(const std::u16string& v);
  CArchive& operator>>(int32_t& v);
  CArchive& operator>>(uint16_t& v);
  CArchive& operator>>(uint32_t& v);
  CArchive& operator>>(uint64_t& v);
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(bool& v);
  CArchive& operator>>(CDateTime& v);
  CArchive& operator>>(std::u16string& v);
  CArchive& operator>>(uint8_t& v);

  // Element counts of lists: WORD below 0xFFFF, else WORD 0xFFFF and a DWORD.
  void WriteCount(uint32_t count);
  uint32_t ReadCount();

  void WriteBytes(const void* data, size_t size);
  // Reads exactly `size` bytes; an end-of-file error (and zeros) when fewer remain.
  void ReadBytes(void* data, size_t size);

  // Objects. Writing: the tag (with the class description the first time the class appears in
  // this stream), after which the caller writes the object's fields.
  void WriteObjectTag(ClassId cls);

  enum class Tag { null, reference, object, error };
  struct ObjectTag {
    Tag tag = Tag::error;
    ClassId cls = kNoClass;   // for Tag::object and Tag::reference
    uint32_t index = 0;       // the object's index in this stream
  };
  // Reads a tag (and a class description). For Tag::object the caller reads the fields next and
  // then calls ObjectLoaded(index, pointer) so that later references can find it.
  ObjectTag ReadObjectTag();
  void ObjectLoaded(uint32_t index, const void* object);
  // The object a reference names (nullptr when it is unknown).
  const void* LoadedObject(uint32_t index) const;

 private:
  struct LoadEntry {
    bool isClass = false;
    ClassId cls = kNoClass;
    const void* object = nullptr;
  };

  void FillBuffer();
  void WriteRaw(const void* data, size_t size);
  size_t ReadSome(void* data, size_t size);
  uint32_t ReadStringLength(bool& wide);
  void ConvertAnsi(const std::string& bytes, std::u16string& out);

  Mode m_mode;
  int m_fd = -1;
  Error m_error = none;

  // Loading: either a memory view or the file buffer.
  const uint8_t* m_cur = nullptr;
  const uint8_t* m_end = nullptr;
  bool m_fileEof = false;
  // Storing to memory.
  std::vector<uint8_t>* m_out = nullptr;

  std::vector<uint8_t> m_buffer;
  size_t m_pending = 0;  // bytes waiting in m_buffer (storing to a file)

  // Object indexes of this stream; index 0 is the null object.
  std::vector<LoadEntry> m_loadMap;
  uint32_t m_storeClassIndex[2] = {0, 0};
  uint32_t m_storeCount = 0;

  int32_t m_languageOffset = 0;
  void* m_iconv = reinterpret_cast<void*>(-1);
};

// Reads a list: the count, then that many objects of class `cls`, each handed to `append` in
// order. Stops at the first error; what was appended stays. A null element is skipped (it holds
// nothing), a reference appends a copy of the object it names, and an object of another class
// is a bad-class error: a list holds one kind of record.
template <class T, class Append>
void ReadObjectList(CArchive& ar, CArchive::ClassId cls, Append append) {
  const uint32_t count = ar.ReadCount();
  // A reference costs two bytes but copies a whole object: a file of one long name followed by
  // references would grow in memory with the square of its size. Each object may therefore be
  // repeated once, which keeps what a list holds within twice what the file itself carries.
  std::unordered_set<uint32_t> repeated;
  for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
    const CArchive::ObjectTag tag = ar.ReadObjectTag();
    if (!ar.Ok() || tag.tag == CArchive::Tag::null) continue;
    if (tag.cls != cls) {
      ar.Fail(CArchive::badClass);
      break;
    }
    if (tag.tag == CArchive::Tag::reference) {
      const void* earlier = ar.LoadedObject(tag.index);
      if (!earlier || !repeated.insert(tag.index).second) {
        ar.Fail(CArchive::badIndex);
        break;
      }
      append(std::make_unique<T>(*static_cast<const T*>(earlier)));
      continue;
    }
    auto object = std::make_unique<T>();
    object->Serialize(ar);
    if (!ar.Ok()) break;
    ar.ObjectLoaded(tag.index, object.get());
    append(std::move(object));
  }
}

// Writes a list: the count, then every object with its tag.
template <class Range>
void WriteObjectList(CArchive& ar, CArchive::ClassId cls, Range& range) {
  ar.WriteCount(static_cast<uint32_t>(range.size()));
  for (auto& object : range) {
    ar.WriteObjectTag(cls);
    object->Serialize(ar);
  }
}

}  // namespace tellumar
