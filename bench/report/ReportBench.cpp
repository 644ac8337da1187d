// The report's rebuild over ten years of 3,000 results each, half glucose and half lipid panels,
// next to loading the same year files alone: the rebuild must stay within one frame (16 ms), and
// the gap to the bare load is what the selection, conversion and panel grouping cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "report/ReportRows.h"
#include "store/Store.h"

using namespace tellumar;
namespace fs = std::filesystem;

namespace {

constexpr int kFirstYear = 2005;
constexpr int kYears = 10;
constexpr int kResultsPerYear = 3000;
constexpr int kPanelRecords = 7;

struct Fixture {
  fs::path root;
  CStore store;
  std::unique_ptr<CAccountList> accounts;
  CAccount* account = nullptr;

  Fixture() : root(MakeRoot()), store(root.string()) {
    accounts = store.LoadAccounts(0);
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_strName = u"Bench";
    info.m_nFirstYear = kFirstYear;
    info.m_nLastYear = kFirstYear + kYears - 1;
    accounts->AddAccount(std::make_unique<CAccount>(info), -1);
    accounts->m_nCurrentAccountId = accounts->m_nNextAccountId - 1;
    account = accounts->FindAccount(accounts->m_nCurrentAccountId);
    for (int year = kFirstYear; year < kFirstYear + kYears; ++year) store.SaveYear(account, year, MakeYear(year));
  }
  ~Fixture() { fs::remove_all(root); }

  static fs::path MakeRoot() {
    std::string tmpl = (fs::temp_directory_path() / "tellumar-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }

  // Half glucose, half lipid panels: seven glucose results, then a panel whose seven records all
  // carry the panel's time as the meter gives them, one after the other, an event every ~5 hours.
  static std::unique_ptr<CTestDataList> MakeYear(int year) {
    auto list = std::make_unique<CTestDataList>();
    const double first = CDateTime::FromParts(year, 1, 1).m_dt;
    constexpr double kEventDays = 364.0 / 1800;
    int i = 0;
    for (int event = 0; i < kResultsPerYear; ++event) {
      const bool panel = event % (kPanelRecords + 1) == kPanelRecords && i + kPanelRecords <= kResultsPerYear;
      for (int k = 0; k < (panel ? kPanelRecords : 1); ++k, ++i) {
        TestValue v;
        v.m_nRecordNo = i;
        v.m_dtTest = CDateTime(first + event * kEventDays);
        v.m_nCategory = panel ? kPanelCholesterol + k : kGlucose;
        v.m_fValue = panel ? 40.0f + static_cast<float>(i % 150) : 70.0f + static_cast<float>(i % 180);
        if (i % 25 == 0) v.m_strRemark = u"after dinner";
        list->AddTail(std::make_unique<CTestData>(v));
      }
    }
    return list;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_LoadYearFilesAlone(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    size_t records = 0;
    for (int year = kFirstYear + kYears - 1; year >= kFirstYear; --year) {
      std::unique_ptr<CTestDataList> list;
      f.store.LoadYear(f.account, year, list);
      records += list->GetCount();
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * kYears * kResultsPerYear);
}
BENCHMARK(BM_LoadYearFilesAlone)->Unit(benchmark::kMillisecond);

// What RefreshTable does when the rows must be rebuilt: write back pending remarks (none), then
// select, convert and group every year's records into rows.
void BM_RefreshTableRebuild(benchmark::State& state) {
  Fixture& f = Shared();
  const int categorySel = static_cast<int>(state.range(0));
  const int32_t unit = static_cast<int32_t>(state.range(1));
  f.account->Info().m_nTestUnit = unit;
  CReportRows rows;
  rows.m_current.m_nCategorySel = categorySel;
  rows.m_current.m_bAllDates = true;
  size_t built = 0;
  for (auto _ : state) {
    rows.m_applied.m_nAccount = -1;  // as after a download: the rows are out of date
    const auto plan = rows.PlanRefresh(*f.accounts);
    if (!plan.rebuild) state.SkipWithError("no rebuild planned");
    rows.SaveRemarks(*f.accounts, f.store);
    rows.BuildRows(*f.accounts, f.store);
    built = rows.m_rows.size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["rows"] = static_cast<double>(built);
  state.SetItemsProcessed(state.iterations() * kYears * kResultsPerYear);
}
BENCHMARK(BM_RefreshTableRebuild)
    ->ArgNames({"category", "unit"})
    ->Args({kReportGlucose, 0})
    ->Args({kReportGlucose, 1})
    ->Args({kReportPanel, 0})
    ->Args({kReportPanel, 1})
    ->Unit(benchmark::kMillisecond);

// The texts of every cell, as the table is filled after a rebuild.
void BM_RowCells(benchmark::State& state) {
  Fixture& f = Shared();
  f.account->Info().m_nTestUnit = 1;
  const DateRange all{CDateTime(), CDateTime(), true};
  const auto rows = SelectRows(*f.account, f.store, kReportGlucose, all, 1);
  for (auto _ : state) {
    for (size_t i = 0; i < rows.size(); ++i) benchmark::DoNotOptimize(RowCells(rows, i, kReportGlucose, 1, 0));
  }
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_RowCells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
