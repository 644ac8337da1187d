/*
 * Builds a throwaway document folder holding one account, Ann, and runs the download engine
 * against a simulated meter. Meter turns CSV text into simulator options; Download starts that
 * meter, points the link at its port, runs one download to the end, stops the meter and keeps the
 * requests it saw. DownloadWithoutMeter runs the engine against whatever port the link already
 * has, and Stored reads one year of records back from the store.
 */
#include "DownloadFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "store/TestDataList.h"

namespace tellumar::test {

void DownloadFixture::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tellumar-download-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  m_dir = pattern;
  m_store = std::make_unique<CStore>(m_dir);
  m_accounts = m_store->LoadAccounts(0);
  AccountInfo info = MakeDefaultAccountInfo(0, false);
  info.m_strName = u"Ann";
  m_accounts->AddAccount(std::make_unique<CAccount>(info), -1);
  // The id is taken as one below m_nNextAccountId, which holds only if AddAccount gave the new
  // account the next free id.
  m_accountId = m_accounts->m_nNextAccountId - 1;
  m_accounts->m_nCurrentAccountId = m_accountId;
  m_link.SetBluetoothDirectory(std::make_unique<NoBluetooth>());
  m_link.SetSilentReadLimit(1);
}

void DownloadFixture::TearDown() {
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

sim::SimOptions DownloadFixture::Meter(sim::SimModel model, const char* csv) {
  sim::SimOptions options;
  options.model = model;
  std::string error;
  EXPECT_TRUE(sim::ParseResults(csv, options.results, error)) << error;
  return options;
}

std::unique_ptr<sim::CMeterSim> DownloadFixture::StartMeter(const sim::SimOptions& options) {
  auto meter = std::make_unique<sim::CMeterSim>(options);
  std::string error;
  EXPECT_TRUE(meter->Open(error)) << error;
  meter->Start();
  // The link is pointed at the meter only after Start, so the engine never opens a port with
  // nothing behind it.
  m_link.SetFixedPort(meter->SlavePath());
  return meter;
}

RecordingObserver DownloadFixture::Download(const sim::SimOptions& options) {
  std::unique_ptr<sim::CMeterSim> meter = StartMeter(options);
  RecordingObserver observer = DownloadWithoutMeter();
  // The meter stops only after the engine has joined, and its requests are copied afterwards so
  // they cover the whole exchange.
  meter->Stop();
  m_requests = meter->Requests();
  return observer;
}

RecordingObserver DownloadFixture::DownloadWithoutMeter() {
  RecordingObserver observer;
  observer.onRow = m_onRow;
  CDownloadEngine engine(m_link, *m_store, observer);
  // The observer sees the engine only while it is alive; the pointer is cleared after Join so it
  // cannot dangle.
  observer.engine = &engine;
  EXPECT_TRUE(engine.Start(*m_accounts, m_accountId));
  engine.Join();
  observer.engine = nullptr;
  // An account change reported during the download is applied to the in-memory list after the
  // engine has finished.
  if (observer.writeBack) {
    EXPECT_TRUE(observer.writeBack->Apply(*m_accounts));
  }
  return observer;
}

std::vector<TestValue> DownloadFixture::Stored(int year) {
  std::unique_ptr<CTestDataList> list;
  EXPECT_TRUE(m_store->LoadYear(m_accounts->FindAccount(m_accountId), year, list));
  std::vector<TestValue> values;
  // A year with no list gives an empty vector.
  if (list)
    for (const auto& record : *list) values.push_back(record->Value());
  return values;
}

}  // namespace tellumar::test
