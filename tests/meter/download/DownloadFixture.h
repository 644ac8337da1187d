#pragma once
// A temporary store with one account, the real termios link and a simulated meter on a pty.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meter/Download.h"
#include "meter/MeterLink.h"
#include "meter/sim/MeterSim.h"
#include "store/AccountList.h"
#include "store/Store.h"

namespace tellumar::test {

// No Bluetooth stack, as on a machine without an adapter.
class NoBluetooth : public IBluetoothDirectory {
 public:
  bool ListDevices(std::vector<BluetoothDevice>&) override { return false; }
};

// Keeps every call in order as one line of the log, and the details beside it.
class RecordingObserver : public IDownloadObserver {
 public:
  void OnClearTable() override { log.push_back("clear"); }
  void OnStatus(const std::u16string& text) override {
    log.push_back("status");
    statuses.push_back(text);
  }
  void OnInsertRow(int row, const std::array<std::u16string, 5>& cells) override {
    log.push_back("row");
    EXPECT_EQ(row, static_cast<int>(rows.size()));
    rows.push_back(cells);
    if (onRow) onRow(row);
  }
  void OnSelectModel(int model) override { log.push_back("model " + std::to_string(model)); }
  void OnMarquee(bool run) override { log.push_back(run ? "marquee on" : "marquee off"); }
  void OnStartButtonEnabled(bool enabled) override { log.push_back(enabled ? "start on" : "start off"); }
  void ShowConnectionWarning(const std::u16string& text) override {
    log.push_back("warning");
    warning = text;
    runningDuringWarning = engine != nullptr && engine->IsRunning();
  }
  void OnAccountWriteBack(const AccountWriteBack& back) override {
    log.push_back("write-back");
    writeBack = back;
  }
  void OnFinished(const DownloadResult& finished) override {
    log.push_back("finished");
    result = finished;
    runningAtFinish = engine != nullptr && engine->IsRunning();
  }

  // The log without the status lines and rows, which are checked on their own.
  std::vector<std::string> Frame() const {
    std::vector<std::string> frame;
    for (const std::string& entry : log)
      if (entry != "status" && entry != "row") frame.push_back(entry);
    return frame;
  }

  CDownloadEngine* engine = nullptr;
  std::function<void(int row)> onRow;  // called on the worker thread as each row arrives
  std::vector<std::string> log;
  std::vector<std::u16string> statuses;
  std::vector<std::array<std::u16string, 5>> rows;
  std::u16string warning;
  std::optional<AccountWriteBack> writeBack;
  std::optional<DownloadResult> result;
  bool runningAtFinish = true;
  bool runningDuringWarning = false;
};

class DownloadFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AccountInfo& Account() { return m_accounts->FindAccount(m_accountId)->Info(); }
  // A meter built from `options`, serving on the port the link is set to.
  std::unique_ptr<sim::CMeterSim> StartMeter(const sim::SimOptions& options);
  // Runs one whole download against a meter built from `options`; the write-back is applied.
  RecordingObserver Download(const sim::SimOptions& options);
  // Runs one download with whatever the link is set to (no meter).
  RecordingObserver DownloadWithoutMeter();
  // Every record stored for the account in `year`.
  std::vector<TestValue> Stored(int year);

  static sim::SimOptions Meter(sim::SimModel model, const char* csv);

  std::string m_dir;
  std::unique_ptr<CStore> m_store;
  std::unique_ptr<CAccountList> m_accounts;
  int32_t m_accountId = -1;
  CMeterLink m_link;
  std::vector<sim::SimRequest> m_requests;  // the framed requests the last Download's meter got
  std::function<void(int row)> m_onRow;      // handed to the observer of every download
};

}  // namespace tellumar::test
