// Loading and saving a year of 100,000 records, next to plain fread/fwrite of the same bytes, so
// the cost of the object stream over the bare file I/O shows as a ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "store/Store.h"

using namespace tellumar;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 100000;
constexpr int kYear = 2014;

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
    bytes.resize(fs::file_size(file));
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  ~Fixture() { fs::remove_all(root); }

  static fs::path MakeRoot() {
    std::string tmpl = (fs::temp_directory_path() / "tellumar-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }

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

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

void BM_LoadYear(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    std::unique_ptr<CTestDataList> list;
    f.store.LoadYear(f.account, kYear, list);
    if (list->GetCount() != kRecords) state.SkipWithError("short read");
    benchmark::DoNotOptimize(list.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

void BM_FreadSameBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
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
    state.PauseTiming();
    auto list = Fixture::MakeList();
    state.ResumeTiming();
    if (!f.store.SaveYear(f.account, kYear, std::move(list))) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

// The same bytes through fwrite, with the same temporary file, fsync and rename as a save.
void BM_FwriteSameBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string temp = f.file + ".bench";
  for (auto _ : state) {
    FILE* out = std::fopen(temp.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    std::fflush(out);
    ::fsync(fileno(out));
    std::fclose(out);
    std::rename(temp.c_str(), f.file.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}

}  // namespace

BENCHMARK(BM_LoadYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
