#pragma once
// A compound file (version 3, 512-byte sectors) holding one stream under its root storage: the
// container a .xls workbook lives in.

#include <cstdint>
#include <string>
#include <vector>

namespace tellumar {

inline constexpr uint32_t kCfbSectorSize = 512;
// Streams below this size belong in the mini stream.
inline constexpr uint32_t kCfbMiniStreamCutoff = 4096;
// The largest stream a version 3 file can hold (its size field is 32 bits wide).
inline constexpr uint64_t kCfbMaxStreamSize = 0xFFFFFFFFull - kCfbSectorSize;

// The bytes of a compound file whose root holds the stream `name` (at most 31 UTF-16 code units)
// with `stream` as its contents. A stream shorter than the mini-stream cutoff is padded with zeros
// to the cutoff, so that it lives in ordinary sectors and no mini stream is needed: use this only
// for contents that mark their own end, as a workbook's EOF record does. Empty when the name or
// the stream is too long.
std::vector<uint8_t> BuildCompoundFile(const std::u16string& name, std::vector<uint8_t> stream);

}  // namespace tellumar
