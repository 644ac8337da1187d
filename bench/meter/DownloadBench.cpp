// A download of 1,000 results from the simulated Orlanth meter over a pty, the meter pacing every
// byte at the line rate (10 bits a byte at 38400 baud, 115200 after the switch). The time of the
// whole download is set against the pure wire time of every byte exchanged in both directions:
// their ratio is what the program adds to the line itself. idle_s is the part of it in which the
// meter waited for the program's next request. The unpaced run (second argument 0) shows the
// program's own cost without any line at all. A third argument of 1 spoils the checksum of one
// glucose frame in the middle: the download then discards the rest of that transfer until the
// line is quiet and reads the other categories, and the time shows what that recovery costs.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "meter/Download.h"
#include "meter/MeterLink.h"
#include "meter/sim/MeterSim.h"
#include "store/AccountList.h"
#include "store/Store.h"

namespace tellumar {
namespace {

class SilentObserver : public IDownloadObserver {
 public:
  void OnClearTable() override {}
  void OnStatus(const std::u16string&) override {}
  void OnInsertRow(int, const std::array<std::u16string, 5>&) override { ++rows; }
  void OnSelectModel(int) override {}
  void OnMarquee(bool) override {}
  void OnStartButtonEnabled(bool) override {}
  void ShowConnectionWarning(const std::u16string&) override {}
  void OnAccountWriteBack(const AccountWriteBack&) override {}
  void OnFinished(const DownloadResult& finished) override { result = finished; }
  int rows = 0;
  DownloadResult result;
};

class NoBluetooth : public IBluetoothDirectory {
 public:
  bool ListDevices(std::vector<BluetoothDevice>&) override { return false; }
};

void BM_DownloadOrlanth(benchmark::State& state) {
  const int results = static_cast<int>(state.range(0));
  sim::SimOptions options;
  options.model = sim::SimModel::Orlanth;
  options.results = sim::GenerateResults(options.model, 2014, results);
  options.pace = state.range(1) != 0;
  const bool spoiled = state.range(2) != 0;
  if (spoiled) options.faults = {{sim::FaultKind::BadChecksum, sim::FaultTarget::Record, 0, 10}};
  const DownloadOutcome expected = spoiled ? DownloadOutcome::Incomplete : DownloadOutcome::Completed;

  double total = 0.0, wire = 0.0, idle = 0.0;
  uint64_t bytes = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string pattern = (std::filesystem::temp_directory_path() / "tellumar-download-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    CStore store(dir);
    std::unique_ptr<CAccountList> accounts = store.LoadAccounts(0);
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_strName = u"Bench";
    accounts->AddAccount(std::make_unique<CAccount>(info), -1);
    sim::CMeterSim meter(options);
    std::string error;
    if (!meter.Open(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    meter.Start();
    CMeterLink link;
    link.SetBluetoothDirectory(std::make_unique<NoBluetooth>());
    link.SetFixedPort(meter.SlavePath());
    SilentObserver observer;
    CDownloadEngine engine(link, store, observer);
    engine.SetBluetoothEnabled(false);
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();

    engine.Start(*accounts, accounts->m_nNextAccountId - 1);
    engine.Join();

    state.PauseTiming();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const sim::SimCounters counters = meter.Counters();
    wire += counters.wireSeconds;
    idle += counters.idleSeconds;
    bytes += counters.bytesIn + counters.bytesOut;
    rows = observer.rows;
    if (observer.result.outcome != expected) state.SkipWithError("download did not end as expected");
    meter.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  state.counters["total_s"] = total / n;
  state.counters["wire_s"] = wire / n;
  state.counters["idle_s"] = idle / n;
  state.counters["ratio"] = wire > 0 ? total / wire : 0.0;
}
BENCHMARK(BM_DownloadOrlanth)
    ->Args({1000, 1, 0})
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 1})
    ->Args({1000, 0, 1})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace tellumar

BENCHMARK_MAIN();
