#pragma once
// GIF files for the diagram export. Qt reads GIF but cannot write it, so the export hands its
// page's pixels here and giflib writes them.

#include <cstdint>
#include <string>
#include <vector>

namespace tellumar {

// Writes `width` x `height` pixels (0xAARRGGBB, row by row, opaque) as a GIF89a file at `path`,
// reduced to a palette of at most 256 colours. On failure returns false with the cause in `error`
// (English, one line). The caller takes care of writing to a temporary name first.
bool WriteGif(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error);

// The same GIF89a file's bytes, for a caller that writes them itself.
bool EncodeGif(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace tellumar
