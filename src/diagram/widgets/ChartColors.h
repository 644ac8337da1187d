#pragma once
// The charts' drawing colours (0xAARRGGBB), named once. Page and control colours are the skin's
// (uikit/Palette.h).

#include <array>
#include <cstdint>

namespace tellumar {

inline constexpr uint32_t kChartInk = 0xFF000000;             // axes, ticks, texts, lines
inline constexpr uint32_t kChartPaper = 0xFFFFFFFF;           // exported pages
inline constexpr uint32_t kChartPlotBackground = 0xFFF0F9FD;  // the per-date chart on screen
inline constexpr uint32_t kChartTargetBand = 0xFF3A82C4;      // glucose hypo..hyper band
inline constexpr uint32_t kChartHoverLine = 0xFF053994;       // cross-hair through the hovered point
inline constexpr uint32_t kChartSlotName = 0xFF646464;        // pie captions
inline constexpr uint32_t kChartPieRim = 0xFFA0A0A0;          // edges between slices

// Pie classes below, within, above: the top face and the side band under it.
inline constexpr std::array<uint32_t, 3> kChartClassFace = {0xFF5ABCEC, 0xFF143368, 0xFF3172BA};
inline constexpr std::array<uint32_t, 3> kChartClassSide = {0xFF348DC0, 0xFF111C3E, 0xFF086291};

// Weekday bars, Sunday to Saturday.
inline constexpr std::array<uint32_t, 7> kChartWeekdayColour = {0xFF648DC9, 0xFF053994, 0xFF3982C4, 0xFF1D3761,
                                                                0xFF447CAB, 0xFF18499D, 0xFF607CBE};

}  // namespace tellumar
