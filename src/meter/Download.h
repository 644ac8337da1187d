#pragma once
// The download: finds the meter (Bluetooth, then the cable framed at 38400/115200 baud, then the
// cable's line protocol at 9600 baud), reads every result, stores the new ones in the account's
// year files and reports each step the way the download page shows it.
//
// Threads. Start runs on the caller's thread (the page's, or the command line's): it looks the
// account up, copies it and starts one worker std::thread. The worker alone uses the meter link,
// the store's year files and the account copy; it never touches the account list. Everything the
// page must show reaches it through IDownloadObserver, called on the worker thread in the order
// the page must apply it. A Qt page posts each call to its own thread with a queued call (which
// keeps the order) and blocks only in ShowConnectionWarning, as the download waits for that
// dialog. The running flag is set before the worker starts and cleared on every path of it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meter/MeterLink.h"
#include "store/Account.h"
#include "store/DateTime.h"

namespace tellumar {

class CAccountList;
class CStore;

// The meter models, as the page's model list holds them; -1 is no model known.
inline constexpr int kModelNone = -1;
inline constexpr int kModelGlucoseDovr = 0;
inline constexpr int kModelOrlanth = 1;
inline constexpr int kModelVeskari = 2;
inline constexpr int kModelOrlanthBt = 3;
// "Sorvandix Glucose Meter and Dovr Meter", "Sorvandix Orlanth Meter", ... ; nullptr for another
// number.
const char* MeterModelName(int model);

enum class DownloadOutcome {
  AccountMissing,  // "Get account information fail": nothing was started
  NotConnected,    // no cable, no meter answered, or it would not say what it holds
  NoData,          // "No data to download"
  Completed,       // every category was read
  Incomplete,      // an exchange failed: some results could not be read (the others are stored)
  Stopped,         // stopped before its end (the program is ending); what was read is stored
};

// One exchange that failed during the reading of the categories.
struct ExchangeFailure {
  enum Exchange { Mask, Count, Records };
  Exchange exchange = Records;
  int index = 0;     // meter category index 0-6
  int position = 0;  // Records: frames (or lines) of the category read before the failure
  LinkFailure failure = LinkFailure::None;
};
// "glucose records after 3: bad checksum", for logs and the command line.
std::string DescribeExchangeFailure(const ExchangeFailure& failure);

// How a download ended, for the command line and the page's own bookkeeping.
struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::AccountMissing;
  int model = kModelNone;
  int rows = 0;        // rows shown in the table (duplicates included)
  int stored = 0;      // records newly stored, derived panel records included
  int duplicates = 0;  // meter records already in the store
  int skipped = 0;     // records without a valid date
  // Incomplete: how many results the meter said it holds but could not be read, and whether
  // there are more that nobody can count (a count or a text line that failed).
  int unread = 0;
  bool unreadUncounted = false;
  std::vector<ExchangeFailure> failures;
  std::vector<int> unsavedYears;  // years whose record file could not be written
  std::vector<std::string> damagedFiles;  // year files that could not be read to their end
  PortOpenError portError;  // why the cable's port could not be opened (error 0: it could)
  std::u16string status;    // the last status line
};

// The account fields the download writes back; applied on the thread that owns the account list.
struct AccountWriteBack {
  int32_t accountId = -1;
  int32_t firstYear = -1;
  int32_t lastYear = -1;
  CDateTime lastUpdate;
  // Writes the three fields into the account with that id; false when it is gone.
  bool Apply(CAccountList& accounts) const;
};

// What the download page shows. Every call but the one in Start comes from the worker thread.
class IDownloadObserver {
 public:
  virtual ~IDownloadObserver() = default;
  virtual void OnClearTable() = 0;
  virtual void OnStatus(const std::u16string& text) = 0;
  // Row `row` (0, 1, 2, ...): index, category, date, time, test value.
  virtual void OnInsertRow(int row, const std::array<std::u16string, 5>& cells) = 0;
  // The detected model for the model list and the picture; kModelNone at the start.
  virtual void OnSelectModel(int model) = 0;
  virtual void OnMarquee(bool run) = 0;
  virtual void OnStartButtonEnabled(bool enabled) = 0;
  // The warning dialog after a failed connection; returns when the user has closed it.
  virtual void ShowConnectionWarning(const std::u16string& text) = 0;
  // The account's new first and last year and change stamp (only after data was read).
  virtual void OnAccountWriteBack(const AccountWriteBack& writeBack) = 0;
  // The last call of every download that was started; IsRunning() is already false. It must not
  // wait for the observer's thread (a page posts it).
  virtual void OnFinished(const DownloadResult& result) = 0;
};

class CDownloadEngine {
 public:
  // The link, the store and the observer must outlive the engine.
  CDownloadEngine(CMeterLink& link, CStore& store, IDownloadObserver& observer);
  ~CDownloadEngine();  // waits for a running worker
  CDownloadEngine(const CDownloadEngine&) = delete;
  CDownloadEngine& operator=(const CDownloadEngine&) = delete;

  // Skips the Bluetooth attempt (the command line's --port: the cable's port is given). Read by
  // Start.
  void SetBluetoothEnabled(bool enabled) { m_bluetoothEnabled = enabled; }

  // Starts a download for account `accountId` of `accounts` (normally m_nCurrentAccountId).
  // Does nothing and returns false while a download runs. An account that cannot be found gets
  // the status "Get account information fail" (in the list's language) and nothing else: false.
  bool Start(const CAccountList& accounts, int32_t accountId);
  bool IsRunning() const { return m_running.load(); }
  // Asks a running download to stop at its next exchange; it still saves every year it read and
  // writes the account back. Only stores a flag, so a signal handler may call it.
  void RequestStop() { m_stopRequested.store(true); }
  // Waits for the worker of the last download (if any) to end. Start, IsRunning and Join belong
  // to one thread, the one that owns the account list; never call them from an observer call.
  void Join();

 private:
  class Run;
  void Worker(bool bluetoothEnabled);

  CMeterLink& m_link;
  CStore& m_store;
  IDownloadObserver& m_observer;
  bool m_bluetoothEnabled = true;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopRequested{false};
  std::thread m_thread;
  // The account copy, written by Start before the worker starts; the worker's alone after that.
  CAccount m_account;
};

// The remedy for a port that exists but may not be opened (EACCES, EPERM): one line naming the
// device and the group that may open it, and how to join that group. Empty for other errors.
std::string PortPermissionHint(const PortOpenError& error);

}  // namespace tellumar
