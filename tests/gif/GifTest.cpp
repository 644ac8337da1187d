// GIF files are read back by ImageMagick, a reader we did not write.

#include <gtest/gtest.h>

#include <cstdlib>

#include "../sheetfile/TestFiles.h"
#include "diagram/gif/GifEncoder.h"
#include "diagram/gif/GifPalette.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;
using test::Run;
using test::ShellQuoted;
using test::TempFolder;

// Colours are 0xAARRGGBB with full alpha; the decoder returns only the RRGGBB part.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF1E50C8;

// Row-major pixels: (x, y) sits at y * width + x.
struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;

  // The size is multiplied as size_t, so a large page cannot overflow int.
  Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  // Paints the half-open box [x0, x1) × [y0, y1); Fill(50, 140, 760, 142) paints rows 140 and 141
  // only.
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) At(x, y) = colour;
  }
};

// Gives format, width and height as ImageMagick reads them, for example "GIF 794 1122".
std::string Identify(const fs::path& file) {
  return Run(std::string(TELLUMAR_IDENTIFY) + " -format '%m %w %h' " + ShellQuoted(file.string()));
}

// The file's pixels as 0xRRGGBB, decoded by ImageMagick.
std::vector<uint32_t> Decoded(const fs::path& file) {
  // Starts at -1 so a run that never reports a status fails the check.
  int status = -1;
  const std::string raw =
      Run(std::string(TELLUMAR_CONVERT) + " " + ShellQuoted(file.string()) + " -depth 8 rgb:-", &status);
  EXPECT_EQ(status, 0) << raw.substr(0, 500);
  std::vector<uint32_t> rgb;
  // Bytes go through uint8_t so values above 0x7F do not sign-extend; a trailing one or two bytes
  // are dropped.
  for (size_t i = 0; i + 2 < raw.size(); i += 3)
    rgb.push_back(static_cast<uint32_t>(static_cast<uint8_t>(raw[i])) << 16 |
                  static_cast<uint32_t>(static_cast<uint8_t>(raw[i + 1])) << 8 | static_cast<uint8_t>(raw[i + 2]));
  return rgb;
}

// Returns the path even when writing fails, and the failure is recorded with the encoder's
// message.
fs::path Written(const TempFolder& folder, const Picture& p, const char* name = "page.gif") {
  const fs::path file = folder.Path() / name;
  std::string error;
  EXPECT_TRUE(WriteGif(file.string(), p.pixels.data(), p.width, p.height, error)) << error;
  return file;
}

TEST(Gif, PagesWithFewColoursComeBackPixelForPixelAtEverySize) {
  TempFolder folder;
  struct Case {
    int width, height, colours;
  } cases[] = {{794, 1122, 5}, {1, 1, 1}, {3, 7, 2}, {16, 16, 256}, {17, 15, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture p(c.width, c.height, kWhite);
    for (int i = 0; i < c.width * c.height; ++i) {
      // The multiplier 0x010203 * 97 is odd, so distinct k give distinct 24-bit colours; k = 1
      // gives 0x61C323.
      const uint32_t k = static_cast<uint32_t>((i * 37) % c.colours);
      p.pixels[static_cast<size_t>(i)] = 0xFF000000 | (k * 0x010203u * 97u & 0xFFFFFF);
    }
    const fs::path file = Written(folder, p);
    EXPECT_EQ(test::FileText(file).substr(0, 6), "GIF89a");
    EXPECT_EQ(Identify(file), "GIF " + std::to_string(c.width) + " " + std::to_string(c.height));
    std::vector<uint32_t> expected;
    // Alpha is masked off because Decoded yields 0xRRGGBB.
    for (uint32_t px : p.pixels) expected.push_back(px & 0xFFFFFF);
    EXPECT_TRUE(Decoded(file) == expected);
  }
}

// An anti-aliased chart has thousands of shades; its flat colours must stay exact and the rest near.
TEST(Gif, AChartWithManyShadesKeepsItsFlatColoursExact) {
  TempFolder folder;
  Picture p(794, 1122, kWhite);
  p.Fill(50, 140, 760, 142, kBlack);
  p.Fill(100, 400, 300, 700, kRed);
  p.Fill(400, 400, 600, 900, kBlue);
  // Red follows x and green follows y, with blue fixed at 0x40.
  for (int y = 0; y < 256; ++y)  // 65536 shades
    for (int x = 0; x < 256; ++x) p.At(20 + x, 800 + y) = 0xFF000000 | static_cast<uint32_t>(x << 16 | y << 8 | 0x40);
  // Zero alpha over white must still decode as white.
  p.At(5, 5) = 0x00FFFFFF;  // alpha is ignored

  const fs::path file = Written(folder, p);
  EXPECT_EQ(Identify(file), "GIF 794 1122");
  const auto rgb = Decoded(file);
  ASSERT_EQ(rgb.size(), p.pixels.size());
  auto at = [&](int x, int y) { return rgb[static_cast<size_t>(y) * 794 + x]; };
  EXPECT_EQ(at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(at(793, 1121), 0xFFFFFFu);
  EXPECT_EQ(at(400, 141), 0x000000u);
  EXPECT_EQ(at(200, 500), 0xFF0000u);
  EXPECT_EQ(at(500, 600), 0x1E50C8u);
  // The largest error on any channel across the gradient.
  int worst = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const uint32_t got = at(20 + x, 800 + y);
      worst = std::max({worst, std::abs(static_cast<int>(got >> 16) - x), std::abs(static_cast<int>(got >> 8 & 0xFF) - y),
                        std::abs(static_cast<int>(got & 0xFF) - 0x40)});
    }
  }
  EXPECT_LE(worst, 24);
}

TEST(Gif, PaletteNeverExceedsAGifsColourTable) {
  Picture p(300, 300, kWhite);
  // The unsigned multiply wraps, and shifting right by 8 leaves a 24-bit colour, which spreads the
  // 90000 pixels over many colours.
  for (int i = 0; i < 300 * 300; ++i) p.pixels[static_cast<size_t>(i)] = 0xFF000000 | static_cast<uint32_t>(i * 2654435761u >> 8);
  const GifPalette palette = BuildGifPalette(p.pixels.data(), p.pixels.size());
  EXPECT_EQ(palette.m_colours.size(), kGifMaxColours);
  ASSERT_EQ(palette.m_indices.size(), p.pixels.size());
  // Each index must name an entry of the table.
  for (uint8_t i : palette.m_indices) ASSERT_LT(i, palette.m_colours.size());
}

TEST(Gif, RefusesWhatAGifCannotHoldAndReportsWhereItCannotWrite) {
  TempFolder folder;
  const uint32_t one = kWhite;
  struct Case {
    const uint32_t* pixels;
    int width, height;
  } cases[] = {{nullptr, 1, 1}, {&one, 0, 1}, {&one, 1, -1}, {&one, 65536, 1}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteGif((folder.Path() / "x.gif").string(), c.pixels, c.width, c.height, error));
    EXPECT_FALSE(error.empty());
  }
  // A refused picture leaves no file behind.
  EXPECT_TRUE(folder.Names().empty());

  std::string error;
  EXPECT_FALSE(WriteGif((folder.Path() / "missing" / "x.gif").string(), &one, 1, 1, error));
  // The error carries the system's message for the missing folder.
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace tellumar
