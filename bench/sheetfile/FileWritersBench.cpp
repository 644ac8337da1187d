// The export writers at the sizes a user meets: a report of a few years up to a full .xls sheet,
// and one 794 x 1122 diagram page as GIF, flat or with many anti-aliased shades.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "diagram/gif/GifEncoder.h"
#include "report/SheetFile.h"

using namespace tellumar;

namespace {

std::u16string Digits(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Rows as the report gives them: four measurements a day, a remark on every tenth.
SheetTable Report(int rows) {
  SheetTable t;
  t.m_strName = u"Test result table";
  t.m_header = {u"Index", u"Date", u"Time", u"Category", u"Value(mg/dL)", u"Remark"};
  for (int i = 1; i <= rows; ++i) {
    const int minute = (i % 4) * 300 + 420 + i % 17;
    t.m_rows.push_back({SheetCell::Number(i), SheetCell::Date(CDateTime(40000.0 + i / 4)),
                        SheetCell::Text(Digits(minute / 60) + u":" + Digits(minute % 60)), SheetCell::Text(u"Glucose"),
                        SheetCell::Text(Digits(70 + i % 180)),
                        SheetCell::Text(i % 10 ? u"" : u"after dinner, walked " + Digits(i % 50) + u" min")});
  }
  return t;
}

void BM_BuildXlsWorkbook(benchmark::State& state) {
  const SheetTable t = Report(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto book = BuildXlsWorkbook(t);
    bytes = book.size();
    benchmark::DoNotOptimize(book);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildXlsWorkbook)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_BuildCsv(benchmark::State& state) {
  const SheetTable t = Report(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BuildCsv(t));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildCsv)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int kPageWidth = 794, kPageHeight = 1122;

// A white page with flat chart colours; with `shades`, a 256 x 256 patch of distinct colours
// stands for the anti-aliased edges of a real chart.
std::vector<uint32_t> Page(bool shades) {
  std::vector<uint32_t> px(static_cast<size_t>(kPageWidth) * kPageHeight, 0xFFFFFFFF);
  auto fill = [&](int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) px[static_cast<size_t>(y) * kPageWidth + x] = c;
  };
  fill(50, 140, 760, 290, 0xFF000000);
  fill(52, 142, 758, 288, 0xFFFFFFFF);
  fill(100, 420, 300, 700, 0xFFE04040);
  fill(350, 500, 550, 700, 0xFF4060E0);
  if (shades)
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) px[static_cast<size_t>(800 + y) * kPageWidth + 20 + x] = 0xFF000000 | (x << 16) | (y << 8) | 0x40;
  return px;
}

void BM_EncodeGifPage(benchmark::State& state) {
  const auto px = Page(state.range(0) != 0);
  std::vector<uint8_t> bytes;
  std::string error;
  for (auto _ : state) {
    if (!EncodeGif(px.data(), kPageWidth, kPageHeight, bytes, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodeGifPage)->ArgName("shades")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
