/*
 * Checks the exact bytes BuildCompoundFile lays out around one named stream. The helpers rebuild
 * the expected 512-byte header, 128-byte directory entries and FAT sectors field by field, and
 * each test compares them with slices of the built file. The expected layout is: header, the
 * stream's sectors from 0, then one directory sector, then the FAT sectors, then any DIFAT
 * sectors. The second test follows the FAT chain through the stream and checks where the sector
 * count forces a second FAT sector and a DIFAT sector. The last test checks which stream names are
 * refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../store/ByteBuilder.h"
#include "report/CompoundFile.h"

namespace tellumar {
namespace {

using test::ByteBuilder;

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kDif = 0xFFFFFFFC;
constexpr size_t kSector = 512;

// Reads four bytes in host byte order; memcpy keeps the read free of alignment rules.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::vector<uint8_t> SectorOf(const std::vector<uint8_t>& file, uint32_t sector) {
  // Sector n starts at 512 * (n + 1), so sector 8 covers bytes 4608 to 5119.
  const size_t at = kSector * (sector + 1);  // the header takes the first 512 bytes
  return {file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + kSector)};
}

// Field by field: 8 + 16 bytes, five u16s (10), 6 zero bytes, nine u32s (36) and 109 four-byte
// DIFAT slots (436) make exactly 512 bytes. Unused slots are kFree.
ByteBuilder Header(uint32_t fatSectors, uint32_t dirSector, uint32_t firstDifat, uint32_t difatSectors,
                   const std::vector<uint32_t>& difat) {
  ByteBuilder h;
  h.raw({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  for (int i = 0; i < 16; ++i) h.raw({0});
  h.u16(0x3E).u16(3).u16(0xFFFE).u16(9).u16(6);
  h.raw({0, 0, 0, 0, 0, 0});
  h.u32(0).u32(fatSectors).u32(dirSector).u32(0).u32(4096).u32(kEnd).u32(0).u32(firstDifat).u32(difatSectors);
  // The header lists at most 109 FAT sectors; later ones go in DIFAT sectors.
  for (size_t i = 0; i < 109; ++i) h.u32(i < difat.size() ? difat[i] : kFree);
  return h;
}

// Makes a 128-byte entry: 64 bytes of name, the name's byte length with its terminator ("Workbook"
// gives 18), type, one byte, three u32 links (two kFree, then child), 36 zero bytes, then start
// sector, size and a zero. Names must stay under 32 units or the name field overflows.
ByteBuilder& DirEntry(ByteBuilder& b, const std::u16string& name, uint8_t type, uint32_t child, uint32_t start,
                      uint32_t size) {
  for (char16_t c : name) b.u16(c);
  for (size_t i = name.size(); i < 32; ++i) b.u16(0);
  b.u16(static_cast<uint16_t>(2 * name.size() + 2));
  b.raw({type, 1});
  b.u32(kFree).u32(kFree).u32(child);
  for (int i = 0; i < 16 + 4 + 8 + 8; ++i) b.raw({0});
  return b.u32(start).u32(size).u32(0);
}

// 68 + 12 + 48 bytes, again 128, with all three links kFree.
ByteBuilder& UnusedDirEntry(ByteBuilder& b) {
  for (int i = 0; i < 68; ++i) b.raw({0});
  b.u32(kFree).u32(kFree).u32(kFree);
  for (int i = 0; i < 48; ++i) b.raw({0});
  return b;
}

TEST(CompoundFile, SmallStreamIsPaddedToOrdinarySectorsAndEveryStructureIsExact) {
  std::vector<uint8_t> stream(700);
  // i * 7 + 1 wraps modulo 256, so a byte written at the wrong offset shows up as a mismatch.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 7 + 1);
  const auto file = BuildCompoundFile(u"Workbook", stream);

  // 4096 bytes of stream in sectors 0-7, the directory in 8, the FAT in 9.
  ASSERT_EQ(file.size(), kSector * (1 + 8 + 1 + 1));
  // One FAT sector, the directory in sector 8, no DIFAT sectors (kEnd, 0), and the only DIFAT slot
  // naming sector 9.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kSector), Header(1, 8, kEnd, 0, {9}).bytes);

  std::vector<uint8_t> padded = stream;
  // The 700 bytes are padded with zeros to 4096, eight whole sectors.
  padded.resize(4096, 0);
  EXPECT_TRUE(std::equal(padded.begin(), padded.end(), file.begin() + kSector));

  ByteBuilder dir;
  // Root entry, type 5, whose child 1 is the stream's entry; it starts at kEnd with size 0.
  DirEntry(dir, u"Root Entry", 5, 1, kEnd, 0);
  // The recorded size is the padded 4096, not 700.
  DirEntry(dir, u"Workbook", 2, kFree, 0, 4096);
  // Two unused entries fill the directory sector: 4 × 128 = 512.
  UnusedDirEntry(dir);
  UnusedDirEntry(dir);
  EXPECT_EQ(SectorOf(file, 8), dir.bytes);

  ByteBuilder fat;
  // Each stream sector points at the next one, and sector 7 ends the chain.
  fat.u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(kEnd);  // the stream's chain
  fat.u32(kEnd);                                                      // the directory
  // Sector 9 holds the FAT, so it is marked kFat in its own table.
  fat.u32(kFat);
  // A 512-byte FAT sector has 128 four-byte entries; entries 10 to 127 are unused.
  for (int i = 10; i < 128; ++i) fat.u32(kFree);
  EXPECT_EQ(SectorOf(file, 9), fat.bytes);
}

TEST(CompoundFile, FatGrowsWithTheStreamAndSpillsIntoDifatSectorsPastTheHeadersRoom) {
  // Stream sectors -> FAT and DIFAT sectors needed. 126 sectors, the directory and one FAT sector
  // fill one FAT sector's 128 entries exactly; 13842 is the most 109 FAT sectors can map.
  struct Case {
    uint32_t streamSectors, fatSectors, difatSectors;
  } cases[] = {{126, 1, 0}, {127, 2, 0}, {13842, 109, 0}, {13843, 110, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.streamSectors);
    // Every byte is 0x5A, so the test depends only on the sector count.
    const auto file = BuildCompoundFile(u"Workbook", std::vector<uint8_t>(c.streamSectors * kSector, 0x5A));
    // Layout expected: stream in sectors 0 to n-1, the directory at n, FAT sectors right after it,
    // and DIFAT sectors after those.
    const uint32_t dirSector = c.streamSectors, firstFat = dirSector + 1, firstDifat = firstFat + c.fatSectors;
    ASSERT_EQ(file.size(), kSector * (1 + c.streamSectors + 1 + c.fatSectors + c.difatSectors));

    std::vector<uint32_t> headerDifat;
    for (uint32_t i = 0; i < std::min<uint32_t>(c.fatSectors, 109); ++i) headerDifat.push_back(firstFat + i);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kSector),
              Header(c.fatSectors, dirSector, c.difatSectors ? firstDifat : kEnd, c.difatSectors, headerDifat).bytes);

    if (c.difatSectors) {
      ByteBuilder difat;
      // A DIFAT sector holds 127 FAT sector numbers and ends with the next DIFAT sector's number,
      // here kEnd. Only one FAT sector is left over, so slots 1 to 126 are kFree.
      difat.u32(firstFat + 109);  // the 110th FAT sector
      for (int i = 1; i < 127; ++i) difat.u32(kFree);
      difat.u32(kEnd);
      EXPECT_EQ(SectorOf(file, firstDifat), difat.bytes);
    }

    // The FAT, read in the order the header and the DIFAT list its sectors.
    std::vector<uint32_t> fat;
    // Putting the FAT sectors together in this order is only right because the checks above show
    // they are contiguous and listed in order.
    for (uint32_t s = 0; s < c.fatSectors; ++s) {
      const auto sector = SectorOf(file, firstFat + s);
      for (size_t i = 0; i < 128; ++i) fat.push_back(U32At(sector, 4 * i));
    }
    uint32_t sector = 0, chained = 0;
    // Counts sectors from 0 until kEnd. Worked for 126: after 126 steps sector = fat[125] = kEnd
    // and chained = 126. The chained bound stops a looping chain.
    for (; sector != kEnd && chained <= c.streamSectors; ++chained) sector = fat[sector];
    EXPECT_EQ(chained, c.streamSectors);
    EXPECT_EQ(fat[dirSector], kEnd);
    for (uint32_t i = 0; i < c.fatSectors; ++i) EXPECT_EQ(fat[firstFat + i], kFat);
    for (uint32_t i = 0; i < c.difatSectors; ++i) EXPECT_EQ(fat[firstDifat + i], kDif);
    // ASSERT stops at the first wrong entry instead of reporting thousands.
    for (size_t i = firstDifat + c.difatSectors; i < fat.size(); ++i) ASSERT_EQ(fat[i], kFree) << i;
  }
}

TEST(CompoundFile, RefusesNamesTheDirectoryCannotHold) {
  // A name must be 1 to 31 units long: 31 units plus the terminator fill the 64-byte name field
  // exactly.
  EXPECT_TRUE(BuildCompoundFile(u"", {1, 2, 3}).empty());
  EXPECT_TRUE(BuildCompoundFile(std::u16string(32, u'x'), {1, 2, 3}).empty());
  EXPECT_FALSE(BuildCompoundFile(std::u16string(31, u'x'), {1, 2, 3}).empty());
}

}  // namespace
}  // namespace tellumar
