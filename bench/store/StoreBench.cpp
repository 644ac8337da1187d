// Loading and saving a year of 100,000 records, next to plain fread/fwrite of the same bytes, so
// the cost of the object stream over the bare file I/O shows as a ratio; both ratios are printed
// at the end. The plain write syncs what a save syncs (the file, then its folder after the
// rename), so the ratio compares the encoding and not the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/Store.h"

using namespace tellumar;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 100000;
constexpr int kYear = 2014;

// One temporary store shared by the four benchmarks: it saves the year file once, then keeps that
// file's path and raw bytes, so the plain fread/fwrite runs handle exactly the bytes a save
// produced, and every benchmark reports the same byte count.
struct Fixture {
  fs::path root;
  CStore store;
  std::unique_ptr<CAccountList> accounts;
  const CAccount* account = nullptr;
  std::string file;
  std::vector<char> bytes;

  Fixture() : root(MakeRoot()), store(root.string()) {
    accounts = store.LoadAccounts(0);
    account = &accounts->GetAt(0);
    store.SaveYear(account, kYear, MakeList());
    file = store.YearFilePath(account->Info().m_nAccountId, kYear);
    // The file is read back whole; a failed open or short read aborts, so no benchmark runs
    // against a partial copy.
    bytes.resize(fs::file_size(file));
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  // Removes the whole temporary folder, year file included, when the static fixture is destroyed
  // at exit.
  ~Fixture() { fs::remove_all(root); }

  // mkdtemp rewrites the XXXXXX in place, so tmpl holds the created folder's name afterwards.
  static fs::path MakeRoot() {
    std::string tmpl = (fs::temp_directory_path() / "tellumar-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }

  // Record i falls at day 41640 + i * 365 / 100000, so record 50,000 lands 182.5 days in;
  // categories cycle 0 to 13 and every tenth record carries a remark.
  static std::unique_ptr<CTestDataList> MakeList() {
    auto list = std::make_unique<CTestDataList>();
    for (int i = 0; i < kRecords; ++i) {
      TestValue v;
      v.m_nCategory = i % 14;
      v.m_nRecordNo = i;
      v.m_fValue = 80.0f + static_cast<float>(i % 200);
      v.m_dtTest = CDateTime(41640.0 + i * (365.0 / kRecords));
      if (i % 10 == 0) v.m_strRemark = u"after dinner";
      list->AddTail(std::make_unique<CTestData>(v));
    }
    return list;
  }
};

// Built on the first call, which comes before a benchmark's timed loop, so the store setup is
// never timed.
Fixture& TheFixture() {
  static Fixture f;
  return f;
}

void BM_LoadYear(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    std::unique_ptr<CTestDataList> list;
    f.store.LoadYear(f.account, kYear, list);
    // A wrong count marks the run as errored, and RatioReporter then leaves it out of the ratio.
    if (list->GetCount() != kRecords) state.SkipWithError("short read");
    benchmark::DoNotOptimize(list.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

void BM_FreadSameBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
  // Allocated once outside the loop, so only the open, read and close are timed.
  std::vector<char> buf(f.bytes.size());
  for (auto _ : state) {
    FILE* in = std::fopen(f.file.c_str(), "rb");
    const size_t n = std::fread(buf.data(), 1, buf.size(), in);
    std::fclose(in);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

void BM_SaveYear(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    // SaveYear takes the list by move, so each iteration needs a fresh one; building it is kept
    // out of the timing.
    state.PauseTiming();
    auto list = Fixture::MakeList();
    state.ResumeTiming();
    // Rewrites the same year file that the load benchmarks read.
    if (!f.store.SaveYear(f.account, kYear, std::move(list))) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

// The same bytes through fwrite, with the same temporary file, fsyncs and rename as a save.
void BM_FwriteSameBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string temp = f.file + ".bench";
  const std::string folder = fs::path(f.file).parent_path().string();
  for (auto _ : state) {
    FILE* out = std::fopen(temp.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    // Flushes the stdio buffer first; without it, fsync would sync a file still missing its
    // buffered tail.
    std::fflush(out);
    ::fsync(fileno(out));
    std::fclose(out);
    // Replaces the year file with identical bytes, so later loads still find a valid file.
    std::rename(temp.c_str(), f.file.c_str());
    // Syncing the folder makes the rename itself durable, matching the folder sync a save does.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

// The console output, and each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only plain iteration runs without errors, keyed by name; all four benchmarks use
  // milliseconds, so the stored times compare directly.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* what, const std::string& ours, const std::string& plain) const {
    const auto a = m_times.find(ours), b = m_times.find(plain);
    // Prints nothing when either run is missing (for example filtered out) or the plain time is
    // not positive.
    if (a == m_times.end() || b == m_times.end() || b->second <= 0.0) return;
    // For example 30 ms against 6 ms prints 5.00 x.
    std::printf("%-34s %6.2f x\n", what, a->second / b->second);
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

BENCHMARK(BM_LoadYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program with 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios follow the console table, after all runs have been recorded.
  std::printf("\n");
  reporter.PrintRatio("load / fread of the same bytes", "BM_LoadYear", "BM_FreadSameBytes");
  reporter.PrintRatio("save / fwrite with the same fsyncs", "BM_SaveYear", "BM_FwriteSameBytes");
  benchmark::Shutdown();
  return 0;
}
