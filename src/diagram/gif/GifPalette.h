#pragma once
// Reduces a picture to the 256 colours a GIF can hold.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tellumar {

inline constexpr size_t kGifMaxColours = 256;

struct GifPalette {
  std::vector<uint32_t> m_colours;  // 0xRRGGBB, at most kGifMaxColours
  std::vector<uint8_t> m_indices;   // one per pixel, into m_colours
};

// A picture of at most 256 colours keeps every one exactly. A richer one (anti-aliased edges)
// is cut down by median cut over its colour histogram; a colour that fills most of its share of
// the picture (the page's white, a chart's own colours) stays exact rather than being averaged
// with the shades around it. Alpha is ignored: the pages are opaque.
GifPalette BuildGifPalette(const uint32_t* pixels, size_t count);

}  // namespace tellumar
