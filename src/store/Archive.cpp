/*
 * Implements the archive's byte layer, primitive encodings, string codec and object tags. Reads
 * pull from a buffer that FillBuffer refills from the descriptor, or from a memory view. Writes go
 * through WriteBytes into a buffer drained by Flush, or are appended to the caller's vector. Every
 * primitive is assembled byte by byte in little-endian order, so the layout does not depend on the
 * host. Class descriptions and objects share one index sequence per stream: m_storeClassIndex and
 * m_storeCount count it when writing, m_loadMap rebuilds it when reading, and both sides must
 * number entries alike for references to resolve.
 */
#include "store/Archive.h"

#include <errno.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "store/Account.h"
#include "store/TestData.h"

namespace tellumar {
namespace {

struct KnownClass {
  const char* name;
  uint16_t schema;
};
// Indexed by CArchive::ClassId.
constexpr KnownClass kClasses[] = {{CAccount::kClassName, CAccount::kSchema},
                                   {CTestData::kClassName, CTestData::kSchema}};

// Tag words: 0xFFFF introduces a class description and 0x7FFF says a DWORD tag follows. A WORD
// with bit 0x8000 names an already described class by index, and any other WORD is an object
// index, where 0 is null. kClassTagBit is that same class bit in the DWORD form.
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kClassTagBit = 0x80000000u;
constexpr uint16_t kMaxClassNameLength = 64;
// Strings are read in pieces of this many bytes, so a hostile length costs no more memory than
// the bytes that are really there.
constexpr size_t kStringChunk = 8192;

iconv_t AsIconv(void* p) { return static_cast<iconv_t>(p); }
// Equals the (iconv_t)-1 that iconv_open returns on failure, so one value means both "not opened
// yet" and "could not be opened". After a failed open, ConvertAnsi tries again on the next
// non-ASCII string.
const void* kNoIconv = reinterpret_cast<void*>(-1);

}  // namespace

CArchive::CArchive(int fd, Mode mode) : m_mode(mode), m_fd(fd), m_buffer(kBufferSize) {
  m_cur = m_end = m_buffer.data();
}

CArchive::CArchive(const uint8_t* data, size_t size) : m_mode(load), m_cur(data), m_end(data + size), m_fileEof(true) {}

CArchive::CArchive(std::vector<uint8_t>& out) : m_mode(store), m_out(&out) {}

CArchive::~CArchive() {
  // Buffered bytes are written here, but the result is lost with the object. A caller that needs
  // to know whether the last bytes reached the file calls Flush first and checks its result.
  if (m_mode == store) Flush();
  if (m_iconv != kNoIconv) iconv_close(AsIconv(m_iconv));
}

void CArchive::SetLanguageOffset(int32_t offset) {
  if (offset == m_languageOffset) return;
  m_languageOffset = offset;
  // Dropping the converter makes the next ConvertAnsi open one for the new code page. An unchanged
  // offset keeps the cached converter.
  if (m_iconv != kNoIconv) iconv_close(AsIconv(m_iconv));
  m_iconv = const_cast<void*>(kNoIconv);
}

const char* CArchive::ErrorText(Error error) {
  switch (error) {
    case none: return "no error";
    case endOfFile: return "unexpected end of file";
    case badIndex: return "bad object index";
    case badClass: return "bad class";
    case badSchema: return "unsupported schema";
    case generic: return "oversized string length";
    case readFailed: return "read error";
    case writeFailed: return "write error";
  }
  return "unknown error";
}

void CArchive::Fail(Error error) {
  // Only the first error is kept, so the failures that follow from later zero-filled reads cannot
  // hide the cause.
  if (m_error == none) m_error = error;
}

// ---- buffered bytes -------------------------------------------------------------------------

void CArchive::FillBuffer() {
  // A memory archive, or one that already reached the end, keeps m_cur == m_end, which the callers
  // read as "no more bytes".
  if (m_fileEof || m_fd < 0) {
    m_fileEof = true;
    return;
  }
  for (;;) {
    ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
    // Interrupted reads are retried. Any other failure is recorded and then treated as end of
    // file, so the loops in ReadSome and AtEnd stop.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(readFailed);
      m_fileEof = true;
      n = 0;
    }
    if (n == 0) m_fileEof = true;
    m_cur = m_buffer.data();
    m_end = m_cur + n;
    return;
  }
}

size_t CArchive::ReadSome(void* data, size_t size) {
  auto* dst = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    if (m_cur == m_end) {
      FillBuffer();
      if (m_cur == m_end) break;
    }
    const size_t n = std::min(size - done, static_cast<size_t>(m_end - m_cur));
    std::memcpy(dst + done, m_cur, n);
    m_cur += n;
    done += n;
  }
  return done;
}

void CArchive::ReadBytes(void* data, size_t size) {
  if (size == 0) return;
  // The error test keeps the sticky-error promise even while bytes are still buffered.
  if (static_cast<size_t>(m_end - m_cur) >= size && m_error == none) {
    std::memcpy(data, m_cur, size);  // the common case: the bytes are in the buffer already
    m_cur += size;
    return;
  }
  // A storing archive has nothing to read, so it gets zeros without recording an error.
  if (m_error != none || m_mode != load) {
    std::memset(data, 0, size);
    return;
  }
  const size_t got = ReadSome(data, size);
  if (got < size) {
    // The missing tail is zeroed so a half-read value never carries stale bytes.
    std::memset(static_cast<uint8_t*>(data) + got, 0, size - got);
    Fail(endOfFile);
  }
}

bool CArchive::AtEnd() {
  if (m_mode != load) return true;
  if (m_cur == m_end) FillBuffer();
  return m_cur == m_end;
}

void CArchive::WriteRaw(const void* data, size_t size) {
  const auto* src = static_cast<const uint8_t*>(data);
  if (m_out) {
    m_out->insert(m_out->end(), src, src + size);
    return;
  }
  while (size > 0 && m_error == none) {
    // A full buffer is drained before more is copied. If Flush fails, the rest of the data is
    // dropped.
    if (m_pending == m_buffer.size() && !Flush()) return;
    const size_t n = std::min(size, m_buffer.size() - m_pending);
    std::memcpy(m_buffer.data() + m_pending, src, n);
    m_pending += n;
    src += n;
    size -= n;
  }
}

void CArchive::WriteBytes(const void* data, size_t size) {
  if (m_error != none || m_mode != store || size == 0) return;
  // Fast path: the whole value fits into the file buffer without a flush. Memory output and larger
  // writes go through WriteRaw.
  if (!m_out && m_buffer.size() - m_pending >= size) {
    std::memcpy(m_buffer.data() + m_pending, data, size);
    m_pending += size;
    return;
  }
  WriteRaw(data, size);
}

bool CArchive::Flush() {
  if (m_mode != store || m_out) return m_error == none;
  size_t done = 0;
  while (done < m_pending && m_error == none) {
    // write may accept only part of the buffer, so the loop continues from where it stopped. EINTR
    // is retried, and a zero or negative result counts as a write error.
    ssize_t n = ::write(m_fd, m_buffer.data() + done, m_pending - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(writeFailed);
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The buffer is emptied even after a failure; the lost bytes show only in the sticky error.
  m_pending = 0;
  return m_error == none;
}

// ---- primitives -----------------------------------------------------------------------------

namespace {
template <typename U>
void PutLe(uint8_t* p, U v) {
  // Byte i holds bits 8i to 8i+7, so 0x12345678 goes out as 78 56 34 12 on any host.
  for (size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
template <typename U>
U GetLe(const uint8_t* p) {
  U v = 0;
  // Inverse of PutLe. Each byte is widened to U before the shift, so a 64-bit value keeps its high
  // bytes.
  for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  return v;
}
}  // namespace

#define TELLUMAR_WRITE_LE(U, value)   \
  do {                                \
    uint8_t b[sizeof(U)];             \
    PutLe<U>(b, value);               \
    WriteBytes(b, sizeof b);          \
  } while (0)

CArchive& CArchive::operator<<(int32_t v) { TELLUMAR_WRITE_LE(uint32_t, static_cast<uint32_t>(v)); return *this; }
CArchive& CArchive::operator<<(uint16_t v) { TELLUMAR_WRITE_LE(uint16_t, v); return *this; }
CArchive& CArchive::operator<<(uint32_t v) { TELLUMAR_WRITE_LE(uint32_t, v); return *this; }
CArchive& CArchive::operator<<(float v) {
  uint32_t u;
  // Floats and doubles travel as their bit patterns. The bits are copied with memcpy rather than
  // through a cast pointer.
  std::memcpy(&u, &v, sizeof u);
  TELLUMAR_WRITE_LE(uint32_t, u);
  return *this;
}
CArchive& CArchive::operator<<(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  TELLUMAR_WRITE_LE(uint64_t, u);
  return *this;
}
CArchive& CArchive::operator<<(bool v) {
  const uint8_t b = v ? 1 : 0;
  WriteBytes(&b, 1);
  return *this;
}
CArchive& CArchive::operator<<(const CDateTime& v) { return *this << v.m_status << v.m_dt; }

#undef TELLUMAR_WRITE_LE

template <typename U>
static U ReadLe(CArchive& ar) {
  uint8_t b[sizeof(U)];
  ar.ReadBytes(b, sizeof b);
  return GetLe<U>(b);
}

CArchive& CArchive::operator>>(uint8_t& v) { ReadBytes(&v, 1); return *this; }
CArchive& CArchive::operator>>(int32_t& v) { v = static_cast<int32_t>(ReadLe<uint32_t>(*this)); return *this; }
CArchive& CArchive::operator>>(uint16_t& v) { v = ReadLe<uint16_t>(*this); return *this; }
CArchive& CArchive::operator>>(uint32_t& v) { v = ReadLe<uint32_t>(*this); return *this; }
CArchive& CArchive::operator>>(uint64_t& v) { v = ReadLe<uint64_t>(*this); return *this; }
CArchive& CArchive::operator>>(float& v) {
  const uint32_t u = ReadLe<uint32_t>(*this);
  std::memcpy(&v, &u, sizeof v);
  return *this;
}
CArchive& CArchive::operator>>(double& v) {
  const uint64_t u = ReadLe<uint64_t>(*this);
  std::memcpy(&v, &u, sizeof v);
  return *this;
}
CArchive& CArchive::operator>>(bool& v) {
  uint8_t b = 0;
  ReadBytes(&b, 1);
  v = b != 0;
  return *this;
}
CArchive& CArchive::operator>>(CDateTime& v) { return *this >> v.m_status >> v.m_dt; }

void CArchive::WriteCount(uint32_t count) {
  // Example: 70000 is written as FF FF 70 11 01 00. A count of exactly 0xFFFF also takes the long
  // form, because the short form keeps that word as the escape.
  if (count < 0xFFFF) {
    *this << static_cast<uint16_t>(count);
  } else {
    *this << static_cast<uint16_t>(0xFFFF) << count;
  }
}

uint32_t CArchive::ReadCount() {
  uint16_t w = 0;
  *this >> w;
  if (w != 0xFFFF) return w;
  uint32_t d = 0;
  *this >> d;
  return d;
}

// ---- strings --------------------------------------------------------------------------------

CArchive& CArchive::operator<<(const std::u16string& v) {
  // Always the marked UTF-16 form: byte FF, WORD FFFE, then the length.
  const uint8_t marker[3] = {0xFF, 0xFE, 0xFF};
  WriteBytes(marker, sizeof marker);
  const uint64_t len = v.size();
  // After the marker comes the length: a byte below 0xFF; else FF and a WORD below 0xFFFE; else
  // WORD FFFF and a DWORD; else DWORD FFFFFFFF and a QWORD. A 300-unit string therefore starts FF
  // FE FF FF 2C 01.
  if (len < 0xFF) {
    const uint8_t b = static_cast<uint8_t>(len);
    WriteBytes(&b, 1);
  } else {
    const uint8_t b = 0xFF;
    WriteBytes(&b, 1);
    if (len < 0xFFFE) {
      *this << static_cast<uint16_t>(len);
    } else {
      *this << static_cast<uint16_t>(0xFFFF);
      if (len < 0xFFFFFFFF) {
        *this << static_cast<uint32_t>(len);
      } else {
        *this << static_cast<uint32_t>(0xFFFFFFFF);
        uint8_t q[8];
        PutLe<uint64_t>(q, len);
        WriteBytes(q, sizeof q);
      }
    }
  }
  // If the prefix failed, the body loop is skipped, since WriteBytes would drop every chunk
  // anyway.
  if (m_error != none) return *this;
  uint8_t chunk[2048];
  size_t i = 0;
  while (i < v.size()) {
    size_t n = 0;
    // Each pass packs up to 1024 code units into the stack buffer, so a long string needs no heap
    // copy.
    for (; n + 2 <= sizeof chunk && i < v.size(); ++i, n += 2) PutLe<uint16_t>(chunk + n, v[i]);
    WriteBytes(chunk, n);
  }
  return *this;
}

uint32_t CArchive::ReadStringLength(bool& wide) {
  wide = false;
  uint8_t b = 0;
  *this >> b;
  if (b < 0xFF) return b;
  uint16_t w = 0;
  *this >> w;
  // The WORD 0xFFFE marks a UTF-16 string. Its own length then starts again with a byte, exactly
  // as operator<< writes it.
  if (w == 0xFFFE) {
    wide = true;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  if (w < 0xFFFF) return w;
  uint32_t d = 0;
  *this >> d;
  if (d < 0xFFFFFFFF) return d;
  uint64_t q = 0;
  *this >> q;
  // Lengths above 0x7FFFFFFF are refused with the generic error rather than truncated into the
  // uint32_t result.
  if (q <= 0x7FFFFFFF) return static_cast<uint32_t>(q);
  Fail(generic);
  return 0;
}

CArchive& CArchive::operator>>(std::u16string& v) {
  v.clear();
  bool wide = false;
  const uint32_t len = ReadStringLength(wide);
  if (m_error != none) return *this;
  if (wide) {
    // Decoded piece by piece, so the string grows only with bytes that are really there.
    uint8_t chunk[kStringChunk];
    for (size_t done = 0; done < len && m_error == none;) {
      // Up to 4096 code units per piece, the most that fit in the 8192-byte chunk.
      const size_t n = std::min(kStringChunk / 2, size_t{len} - done);
      ReadBytes(chunk, 2 * n);
      if (m_error != none) break;
      v.resize(done + n);
      for (size_t i = 0; i < n; ++i) v[done + i] = GetLe<uint16_t>(chunk + 2 * i);
      done += n;
    }
    // A string cut off by the end of the stream comes back empty rather than partial.
    if (m_error != none) v.clear();
    return *this;
  }
  std::string bytes;
  for (size_t done = 0; done < len && m_error == none;) {
    const size_t n = std::min(kStringChunk, size_t{len} - done);
    bytes.resize(done + n);
    ReadBytes(bytes.data() + done, n);
    done += n;
  }
  // A 1-byte string goes through the code page only when every byte arrived.
  if (m_error == none) ConvertAnsi(bytes, v);
  return *this;
}

void CArchive::ConvertAnsi(const std::string& bytes, std::u16string& out) {
  out.clear();
  // Pure ASCII reads the same in all three code pages, so it is widened byte by byte without
  // iconv.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(bytes.begin(), bytes.end());
    return;
  }
  // Every offset other than 1000 and 2000, including 0, is treated as WINDOWS-1252.
  const bool westernPage = m_languageOffset != 1000 && m_languageOffset != 2000;
  if (m_iconv == kNoIconv) {
    const char* from = m_languageOffset == 1000 ? "BIG5" : m_languageOffset == 2000 ? "GBK" : "WINDOWS-1252";
    m_iconv = static_cast<void*>(iconv_open("UTF-16LE", from));
  }
  if (m_iconv == kNoIconv) {
    // Without a converter only ASCII survives; each byte from 0x80 up becomes U+FFFD.
    for (unsigned char c : bytes) out += c < 0x80 ? char16_t(c) : char16_t(0xFFFD);
    return;
  }
  iconv_t cd = AsIconv(m_iconv);
  // Clears the shift state left over from the previous string, since the handle is kept across
  // calls.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  // Every input byte gives at most one UTF-16 code unit in these code pages.
  std::string buf(bytes.size() * 2 + 8, '\0');
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Whatever iconv produced in this pass is appended before the error is looked at, so text
    // ahead of a bad byte is kept.
    for (const char* p = buf.data(); p + 1 < o; p += 2)
      out += static_cast<char16_t>(GetLe<uint16_t>(reinterpret_cast<const uint8_t*>(p)));
    if (r == static_cast<size_t>(-1) && (errno == EILSEQ || errno == EINVAL) && inLeft > 0) {
      // Windows maps the five unassigned bytes of 1252 to the C1 controls of the same value;
      // anything else that is no character of the code page becomes the replacement character.
      const unsigned char c = static_cast<unsigned char>(*in);
      // In a 1252 string the byte 0x81 becomes U+0081. In BIG5 or GBK the offending byte becomes
      // U+FFFD. Decoding then resumes at the next byte with a reset state.
      out += westernPage ? char16_t(c) : char16_t(0xFFFD);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      break;
    }
  }
}

// ---- objects --------------------------------------------------------------------------------

void CArchive::WriteObjectTag(ClassId cls) {
  // Zero means the class has not been described in this stream yet. Otherwise the value is the
  // stream index its description received.
  uint32_t& classIndex = m_storeClassIndex[cls];
  if (classIndex == 0) {
    const KnownClass& k = kClasses[cls];
    const auto len = static_cast<uint16_t>(std::strlen(k.name));
    *this << kNewClassTag << k.schema << len;
    WriteBytes(k.name, len);
    // The description takes an index of its own, and the object then takes the next one. Example:
    // the first account gives the class index 1 and the object index 2; the second account is
    // written as the WORD 0x8001 and becomes index 3.
    classIndex = ++m_storeCount;
  } else if (classIndex < kBigObjectTag) {
    *this << static_cast<uint16_t>(0x8000 | classIndex);
  } else {
    *this << kBigObjectTag << (kClassTagBit | classIndex);
  }
  // Counting each object keeps m_storeCount in step with the m_loadMap a reader builds, where
  // every class and every object takes one slot.
  ++m_storeCount;
}

CArchive::ObjectTag CArchive::ReadObjectTag() {
  ObjectTag result;
  // Slot 0 is reserved so that tag 0 means the null object and real indexes start at 1.
  if (m_loadMap.empty()) m_loadMap.emplace_back();  // index 0: the null object
  uint16_t w = 0;
  *this >> w;
  uint32_t tag;
  if (w == kBigObjectTag) {
    *this >> tag;
  } else {
    // Moves the WORD's class bit up to bit 31 so short and long tags are tested alike. 0x8001
    // becomes 0x80000001, class index 1. 0xFFFF becomes 0x80007FFF and is told apart by the check
    // on w below.
    tag = (static_cast<uint32_t>(w & 0x8000) << 16) | (w & 0x7FFF);
  }
  if (m_error != none) return result;

  if (!(tag & kClassTagBit)) {
    if (tag == 0) {
      result.tag = Tag::null;
      return result;
    }
    // A plain index must name an object already read, never a class description.
    if (tag >= m_loadMap.size() || m_loadMap[tag].isClass) {
      Fail(badIndex);
      return result;
    }
    result.tag = Tag::reference;
    result.cls = m_loadMap[tag].cls;
    result.index = tag;
    return result;
  }

  ClassId cls = kNoClass;
  if (w == kNewClassTag) {
    uint16_t schema = 0, len = 0;
    *this >> schema >> len;
    if (m_error != none) return result;
    // The name goes into a fixed stack array, so over-long lengths are rejected before any bytes
    // are copied.
    if (len >= kMaxClassNameLength) {
      Fail(badClass);
      return result;
    }
    char name[kMaxClassNameLength];
    ReadBytes(name, len);
    if (m_error != none) return result;
    // The lengths are compared first, so a stream name that is only a prefix of a known name does
    // not match; the buffer carries no terminating NUL.
    for (size_t i = 0; i < std::size(kClasses); ++i) {
      if (std::strlen(kClasses[i].name) == len && std::memcmp(kClasses[i].name, name, len) == 0)
        cls = static_cast<ClassId>(i);
    }
    if (cls == kNoClass) {
      Fail(badClass);
      return result;
    }
    // A known class whose schema differs from the one listed in kClasses is refused rather than
    // read with the wrong field layout.
    if (schema != kClasses[cls].schema) {
      Fail(badSchema);
      return result;
    }
    LoadEntry entry;
    entry.isClass = true;
    entry.cls = cls;
    m_loadMap.push_back(entry);
  } else {
    const uint32_t classIndex = tag & ~kClassTagBit;
    // A class tag must point at an earlier class description; index 0 and object slots are
    // rejected.
    if (classIndex == 0 || classIndex >= m_loadMap.size() || !m_loadMap[classIndex].isClass) {
      Fail(badIndex);
      return result;
    }
    cls = m_loadMap[classIndex].cls;
  }
  LoadEntry object;
  object.cls = cls;
  // Each new object gets its slot now, before its fields are read, so the indexes stay aligned
  // with the writer even if ObjectLoaded is never called.
  m_loadMap.push_back(object);
  result.tag = Tag::object;
  result.cls = cls;
  result.index = static_cast<uint32_t>(m_loadMap.size() - 1);
  return result;
}

void CArchive::ObjectLoaded(uint32_t index, const void* object) {
  if (index < m_loadMap.size() && !m_loadMap[index].isClass) m_loadMap[index].object = object;
}

const void* CArchive::LoadedObject(uint32_t index) const {
  // Also nullptr for an object slot whose ObjectLoaded call has not happened.
  if (index >= m_loadMap.size() || m_loadMap[index].isClass) return nullptr;
  return m_loadMap[index].object;
}

}  // namespace tellumar
