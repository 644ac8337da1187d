/*
 * Turns a picture into a GIF palette and one index per pixel. A histogram of the pixels' RGB
 * values, with alpha masked off, is sorted by colour value so the result does not depend on hash
 * order. With at most kGifMaxColours distinct colours, each colour keeps its own entry, numbered
 * in sorted order. With more, median cut splits the histogram into contiguous ranges (boxes) and
 * gives each box one representative colour. Every histogram colour is then mapped to its nearest
 * representative. Split reorders entries only inside the range of the box it cuts, so all boxes
 * stay disjoint ranges of the one vector.
 */
#include "diagram/gif/GifPalette.h"

#include <algorithm>
#include <unordered_map>

namespace tellumar {

namespace {

struct Entry {
  uint32_t rgb;
  uint32_t count;
};

// Channel 0 is red (bits 16 to 23), 1 is green and 2 is blue; for 0x123456, channel 1 gives 0x34.
int Channel(uint32_t rgb, int channel) { return static_cast<int>((rgb >> (16 - 8 * channel)) & 0xFF); }

// A run of histogram entries that will share one palette colour.
struct Box {
  size_t begin = 0, end = 0;
  uint64_t pixels = 0;
  int widest = 0;  // the channel with the largest spread
  int spread = 0;

  // A box of one entry is a single exact colour and cannot be divided.
  bool CanSplit() const { return end - begin > 1; }
  // Split first where many pixels are spread over many shades: that is where one colour would
  // be most visibly wrong.
  uint64_t Priority() const { return static_cast<uint64_t>(spread) * pixels; }
};

// Sums the pixel count and finds each channel's range; with the strict comparison below, a tie in
// spread goes to the earlier channel.
Box MakeBox(const std::vector<Entry>& entries, size_t begin, size_t end) {
  Box box{begin, end};
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.pixels += entries[i].count;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], Channel(entries[i].rgb, c));
      hi[c] = std::max(hi[c], Channel(entries[i].rgb, c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    // A box of one colour keeps spread 0 and widest 0.
    if (hi[c] - lo[c] > box.spread) {
      box.spread = hi[c] - lo[c];
      box.widest = c;
    }
  }
  return box;
}

// Cuts at the pixel-weighted median of the widest channel, leaving at least one entry each side.
std::pair<Box, Box> Split(std::vector<Entry>& entries, const Box& box) {
  const auto first = entries.begin() + static_cast<ptrdiff_t>(box.begin);
  const auto last = entries.begin() + static_cast<ptrdiff_t>(box.end);
  // Ties on the channel are broken by the whole RGB value, so the order, and with it the cut, is
  // deterministic.
  std::sort(first, last, [c = box.widest](const Entry& a, const Entry& b) {
    const int ca = Channel(a.rgb, c), cb = Channel(b.rgb, c);
    return ca != cb ? ca < cb : a.rgb < b.rgb;
  });
  uint64_t below = 0;
  // The loop never reaches the last entry, so the high side always keeps at least one. Example:
  // counts 1, 1, 8 (10 pixels) give cut = begin + 2, leaving the 8-pixel colour alone on the high
  // side.
  size_t cut = box.begin + 1;
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    below += entries[i].count;
    cut = i + 1;
    if (2 * below >= box.pixels) break;
  }
  return {MakeBox(entries, box.begin, cut), MakeBox(entries, cut, box.end)};
}

uint32_t Representative(const std::vector<Entry>& entries, const Box& box) {
  const Entry* top = &entries[box.begin];
  uint64_t sum[3] = {0, 0, 0};
  for (size_t i = box.begin; i < box.end; ++i) {
    // The first entry with the largest count wins a tie.
    if (entries[i].count > top->count) top = &entries[i];
    for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(Channel(entries[i].rgb, c)) * entries[i].count;
  }
  // A colour holding at least half the box's pixels is kept exactly, rather than being blended
  // with its neighbours.
  if (2 * static_cast<uint64_t>(top->count) >= box.pixels) return top->rgb;
  uint32_t rgb = 0;
  // Rounded pixel-weighted mean per channel. box.pixels is never 0, because every histogram entry
  // counts at least one pixel; for example a sum of 300 over 4 pixels gives (300 + 2) / 4 = 75.
  for (int c = 0; c < 3; ++c) rgb = (rgb << 8) | static_cast<uint32_t>((sum[c] + box.pixels / 2) / box.pixels);
  return rgb;
}

// Squared Euclidean distance in RGB; at most 3 x 255 x 255, which fits an int.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) {
    const int diff = Channel(a, c) - Channel(b, c);
    d += diff * diff;
  }
  return d;
}

uint8_t Nearest(const std::vector<uint32_t>& colours, uint32_t rgb) {
  size_t best = 0;
  int bestDistance = Distance(colours[0], rgb);
  // Stops early on an exact match; on equal distances the earlier colour is kept.
  for (size_t i = 1; i < colours.size() && bestDistance > 0; ++i) {
    const int d = Distance(colours[i], rgb);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// Takes the entries by value, so the sorting inside Split does not reorder the caller's list.
std::vector<uint32_t> MedianCut(std::vector<Entry> entries) {
  std::vector<Box> boxes{MakeBox(entries, 0, entries.size())};
  while (boxes.size() < kGifMaxColours) {
    auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      // Boxes that cannot split rank 0, and splittable ones rank Priority + 1, so any splittable
      // box beats them. When the best box cannot split, none can, and the loop ends with fewer
      // than 256 colours.
      return (a.CanSplit() ? a.Priority() + 1 : 0) < (b.CanSplit() ? b.Priority() + 1 : 0);
    });
    if (!widest->CanSplit()) break;
    auto [low, high] = Split(entries, *widest);
    *widest = low;
    boxes.push_back(high);
  }
  std::vector<uint32_t> colours;
  for (const Box& box : boxes) colours.push_back(Representative(entries, box));
  return colours;
}

}  // namespace

GifPalette BuildGifPalette(const uint32_t* pixels, size_t count) {
  std::unordered_map<uint32_t, uint32_t> histogram;
  // Alpha is masked off, so pixels that differ only in alpha share one entry.
  for (size_t i = 0; i < count; ++i) ++histogram[pixels[i] & 0xFFFFFF];
  std::vector<Entry> entries;
  entries.reserve(histogram.size());
  for (const auto& [rgb, n] : histogram) entries.push_back({rgb, n});
  // unordered_map iteration order is unspecified; sorting makes both branches below deterministic.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.rgb < b.rgb; });

  GifPalette palette;
  std::unordered_map<uint32_t, uint8_t> index;
  index.reserve(entries.size());
  // Indices follow sorted colour order, from 0 up to size - 1.
  if (entries.size() <= kGifMaxColours) {
    for (const Entry& e : entries) {
      index[e.rgb] = static_cast<uint8_t>(palette.m_colours.size());
      palette.m_colours.push_back(e.rgb);
    }
  } else {
    palette.m_colours = MedianCut(entries);
    // This branch has more than 256 entries, so MedianCut returns at least one colour and Nearest
    // always has a colours[0].
    for (const Entry& e : entries) index[e.rgb] = Nearest(palette.m_colours, e.rgb);
  }
  palette.m_indices.resize(count);
  // Every masked pixel value is a key of index, so this lookup never inserts; with count 0 both
  // vectors stay empty.
  for (size_t i = 0; i < count; ++i) palette.m_indices[i] = index[pixels[i] & 0xFFFFFF];
  return palette;
}

}  // namespace tellumar
