// The compound file is laid out in the one order that needs no forward references: the stream's
// sectors, then the directory, then the FAT sectors, then (for very large streams) the DIFAT
// sectors that list the FAT sectors the header has no room for.

#include "report/CompoundFile.h"

#include <algorithm>

namespace tellumar {

namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr uint32_t kIdsPerSector = kCfbSectorSize / 4;
// The header lists the first 109 FAT sectors; each DIFAT sector lists 127 more and the next one.
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDifatEntriesPerSector = kIdsPerSector - 1;

constexpr uint32_t kDirEntrySize = 128;
constexpr uint32_t kMaxNameUnits = 31;  // the 32nd unit of the name field is its terminator
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;
constexpr uint8_t kColourBlack = 1;

uint32_t CeilDiv(uint64_t a, uint32_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

class SectorWriter {
 public:
  explicit SectorWriter(std::vector<uint8_t>& out) : m_out(out) {}
  void U8(uint8_t v) { m_out.push_back(v); }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
  // Zeros up to the end of the current sector.
  void PadSector() { Zeros((kCfbSectorSize - m_out.size() % kCfbSectorSize) % kCfbSectorSize); }

 private:
  void Le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& m_out;
};

struct Layout {
  uint32_t streamSectors = 0;
  uint32_t dirSector = 0;
  uint32_t fatSectors = 0;
  uint32_t difatSectors = 0;

  uint32_t FirstFatSector() const { return dirSector + 1; }
  uint32_t FirstDifatSector() const { return FirstFatSector() + fatSectors; }
  uint32_t TotalSectors() const { return FirstDifatSector() + difatSectors; }
};

// The FAT must also map its own sectors and the DIFAT's, so their counts depend on themselves:
// grow them until they cover everything.
Layout PlanLayout(uint64_t streamSize) {
  Layout l;
  l.streamSectors = CeilDiv(streamSize, kCfbSectorSize);
  l.dirSector = l.streamSectors;
  l.fatSectors = 1;
  while (true) {
    const uint32_t fat = CeilDiv(l.TotalSectors(), kIdsPerSector);
    const uint32_t difat =
        fat > kHeaderDifatEntries ? CeilDiv(fat - kHeaderDifatEntries, kDifatEntriesPerSector) : 0;
    if (fat == l.fatSectors && difat == l.difatSectors) return l;
    l.fatSectors = std::max(fat, l.fatSectors);
    l.difatSectors = std::max(difat, l.difatSectors);
  }
}

void WriteHeader(SectorWriter& w, const Layout& l) {
  static constexpr uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (uint8_t b : kSignature) w.U8(b);
  w.Zeros(16);       // class id
  w.U16(0x003E);     // minor version
  w.U16(0x0003);     // major version: 512-byte sectors
  w.U16(0xFFFE);     // byte order mark: little-endian
  w.U16(9);          // sector size 2^9
  w.U16(6);          // mini sector size 2^6
  w.Zeros(6);
  w.U32(0);          // directory sectors: always 0 in version 3
  w.U32(l.fatSectors);
  w.U32(l.dirSector);
  w.U32(0);          // transactions are not used
  w.U32(kCfbMiniStreamCutoff);
  w.U32(kEndOfChain);  // no mini FAT
  w.U32(0);
  w.U32(l.difatSectors ? l.FirstDifatSector() : kEndOfChain);
  w.U32(l.difatSectors);
  for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
    w.U32(i < l.fatSectors ? l.FirstFatSector() + i : kFreeSect);
}

void WriteDirEntry(SectorWriter& w, const std::u16string& name, uint8_t type, uint32_t child,
                   uint32_t start, uint64_t size) {
  for (char16_t c : name) w.U16(c);
  w.Zeros(64 - 2 * name.size());
  w.U16(static_cast<uint16_t>(2 * (name.size() + 1)));  // with the terminator
  w.U8(type);
  w.U8(kColourBlack);
  w.U32(kNoStream);  // left sibling
  w.U32(kNoStream);  // right sibling
  w.U32(child);
  w.Zeros(16 + 4 + 8 + 8);  // class id, state bits, creation and modification times
  w.U32(start);
  w.U64(size);
}

void WriteUnusedDirEntry(SectorWriter& w) {
  w.Zeros(66);
  w.U8(0);
  w.U8(0);
  w.U32(kNoStream);
  w.U32(kNoStream);
  w.U32(kNoStream);
  w.Zeros(kDirEntrySize - 80);
}

void WriteFat(SectorWriter& w, const Layout& l) {
  std::vector<uint32_t> fat(static_cast<size_t>(l.fatSectors) * kIdsPerSector, kFreeSect);
  for (uint32_t s = 0; s < l.streamSectors; ++s) fat[s] = s + 1 == l.streamSectors ? kEndOfChain : s + 1;
  fat[l.dirSector] = kEndOfChain;
  for (uint32_t i = 0; i < l.fatSectors; ++i) fat[l.FirstFatSector() + i] = kFatSect;
  for (uint32_t i = 0; i < l.difatSectors; ++i) fat[l.FirstDifatSector() + i] = kDifSect;
  for (uint32_t id : fat) w.U32(id);
}

void WriteDifat(SectorWriter& w, const Layout& l) {
  uint32_t listed = kHeaderDifatEntries;
  for (uint32_t d = 0; d < l.difatSectors; ++d) {
    for (uint32_t i = 0; i < kDifatEntriesPerSector; ++i, ++listed)
      w.U32(listed < l.fatSectors ? l.FirstFatSector() + listed : kFreeSect);
    w.U32(d + 1 < l.difatSectors ? l.FirstDifatSector() + d + 1 : kEndOfChain);
  }
}

}  // namespace

std::vector<uint8_t> BuildCompoundFile(const std::u16string& name, std::vector<uint8_t> stream) {
  if (name.empty() || name.size() > kMaxNameUnits || stream.size() > kCfbMaxStreamSize) return {};
  if (stream.size() < kCfbMiniStreamCutoff) stream.resize(kCfbMiniStreamCutoff, 0);
  const Layout l = PlanLayout(stream.size());

  std::vector<uint8_t> out;
  out.reserve((static_cast<size_t>(l.TotalSectors()) + 1) * kCfbSectorSize);
  SectorWriter w(out);
  WriteHeader(w, l);
  w.PadSector();
  out.insert(out.end(), stream.begin(), stream.end());
  w.PadSector();
  WriteDirEntry(w, u"Root Entry", kTypeRoot, 1, kEndOfChain, 0);
  WriteDirEntry(w, name, kTypeStream, kNoStream, 0, stream.size());
  WriteUnusedDirEntry(w);
  WriteUnusedDirEntry(w);
  WriteFat(w, l);
  WriteDifat(w, l);
  return out;
}

}  // namespace tellumar
