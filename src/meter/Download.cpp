// The download procedure on its worker thread.

#include "meter/Download.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

#include "text/StringIds.h"
#include "text/StringTable.h"
#include "meter/ProtocolUtil.h"
#include "settings/SettingsRules.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "store/TestDataList.h"

namespace tellumar {
namespace {

// What the status line and the table call each meter category (index 0-6): the data label of
// "Download 3 Glucose data (...)" and the category column. A panel's three frames take the
// texts of their analytes, marked "[MF]".
struct CategoryTexts {
  int32_t dataLabel;
  int32_t name;
};
constexpr CategoryTexts kCategoryTexts[kCategoryCount] = {
    {kStrGlucoseData, kStrGlucose}, {kStrUricAcidData, kStrUricAcid}, {kStrCholesterolData, kStrCholesterol},
    {kStrHdlData, kStrHdl},         {kStrTgData, kStrTg},             {kStrMultiFunctionData, 0},
    {kStrHemoglobinData, kStrHemoglobin},
};
constexpr int32_t kPanelFrameNames[3] = {kStrCholesterol, kStrHdl, kStrTg};
constexpr int kFramesPerPanel = 3;

// English names of the categories for the log of failed exchanges (the command line's stderr).
constexpr const char* kCategoryLogNames[kCategoryCount] = {"glucose", "uric acid",      "cholesterol", "HDL",
                                                           "TG",      "multi-function", "hemoglobin"};

// The models' own names, the same in every language: the page's model list and the command line.
constexpr const char* kModelNames[kModelOrlanthBt + 1] = {"Sorvandix Glucose Meter and Dovr Meter", "Sorvandix Orlanth Meter",
                                        "Sorvandix Veskari Meter", "Sorvandix Orlanth BT Meter"};

constexpr int kFramedBaud = 38400;
constexpr int kFastBaud = 115200;
constexpr int kTextBaud = 9600;
constexpr uint16_t kLinkFast = 22;
constexpr uint16_t kLinkEnd = 20;

template <typename... Args>
std::u16string Format(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return FromUtf8(buffer);
}

// A text of the table with its "%1", "%2" ... replaced by `values`, in the order the language
// puts them.
std::u16string FillIn(std::u16string text, std::initializer_list<std::u16string> values) {
  char16_t mark[3] = {u'%', u'1', 0};
  for (const std::u16string& value : values) {
    if (const size_t at = text.find(mark); at != std::u16string::npos) text.replace(at, 2, value);
    ++mark[1];
  }
  return text;
}

// The copy of a damaged file lies beside it; its name is what the one-line status has room for.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::u16string DateText(const CDateTime& date) {
  return Format("%04d/%02d/%02d", date.GetYear(), date.GetMonth(), date.GetDay());
}

// The meter's model from the name it reports: the Orlanth name exactly, the Veskari name by its
// first seven letters in any case.
int ModelFromName(const std::string& name) {
  constexpr std::string_view kOrlanth = "Orlanth", kVeskari = "Veskari";
  if (name == kOrlanth) return kModelOrlanth;
  if (EqualsNoCase(std::string_view(name).substr(0, kVeskari.size()), kVeskari)) return kModelVeskari;
  return kModelNone;
}

}  // namespace

const char* MeterModelName(int model) {
  return model >= kModelGlucoseDovr && model <= kModelOrlanthBt ? kModelNames[model] : nullptr;
}

bool AccountWriteBack::Apply(CAccountList& accounts) const {
  CAccount* account = accounts.FindAccount(accountId);
  if (account == nullptr) return false;
  AccountInfo& info = account->Info();
  info.m_nFirstYear = firstYear;
  info.m_nLastYear = lastYear;
  info.m_dtLastUpdate = lastUpdate;
  return true;
}

std::string DescribeExchangeFailure(const ExchangeFailure& failure) {
  const char* category =
      failure.index >= 0 && failure.index < kCategoryCount ? kCategoryLogNames[failure.index] : "unknown";
  static constexpr const char* kExchangeNames[3] = {" mask", " count", " records"};
  std::string text = std::string(category) + kExchangeNames[failure.exchange];
  if (failure.exchange == ExchangeFailure::Records) text += " after " + std::to_string(failure.position);
  return text + ": " + DescribeFailure(failure.failure);
}

std::string PortPermissionHint(const PortOpenError& error) {
  if (error.error != EACCES && error.error != EPERM) return {};
  const std::string group = error.group.empty() ? "dialout" : error.group;
  return "You may not open " + error.device + ": only members of the group '" + group +
         "' may. Join it with 'sudo usermod -aG " + group + " $USER', then log out and in again.";
}

// One download: the worker's state from the connection to the last saved year.
class CDownloadEngine::Run {
 public:
  Run(CMeterLink& link, CStore& store, IDownloadObserver& observer, CAccount& account,
      const std::atomic<bool>& stopRequested)
      : m_link(link), m_store(store), m_observer(observer), m_account(account), m_stopRequested(stopRequested),
        m_language(account.Info().m_nLanguage * 1000) {}

  DownloadResult Execute(bool bluetoothEnabled);

 private:
  std::u16string Text(int32_t id) const { return GetString(id + m_language); }
  void Status(const std::u16string& text);
  void Status(int32_t id) { Status(Text(id)); }
  bool Stopping() const { return m_stopRequested.load(); }
  int Connect(bool bluetoothEnabled, int32_t& failure);
  void FailConnection(int32_t failure);
  void ReadCategories(int identified);
  void ReadCategory(int index);
  void NoteFailure(ExchangeFailure::Exchange exchange, int index, int position);
  void ShowFinalStatus();
  void TakeRecord(int index, int position, TestValue record);
  void NoteYear(const CDateTime& when);
  void StorePanelDerived(const TestValue& tg);
  std::array<std::u16string, 5> RowCells(int index, int position, const TestValue& record) const;
  void SwitchYear(int year);
  void SaveLoadedYear();
  void Store(const TestValue& record, bool meterRecord);

  CMeterLink& m_link;
  CStore& m_store;
  IDownloadObserver& m_observer;
  CAccount& m_account;
  const std::atomic<bool>& m_stopRequested;
  const int32_t m_language;
  DownloadResult m_result;
  std::u16string m_lastStatus;  // without the notes about damaged and unsaved years
  std::u16string m_note;
  std::vector<int> m_damagedYears;  // loaded damaged and not saved since
  bool m_stopped = false;

  int m_loadedYear = -1;
  std::unique_ptr<CTestDataList> m_yearList;
  bool m_firstResult = true;
  CDateTime m_earliest, m_latest;
  float m_panelTc = 0.0f, m_panelHdl = 0.0f;
};

void CDownloadEngine::Run::Status(const std::u16string& text) {
  m_lastStatus = text;
  m_result.status = text + m_note;
  m_observer.OnStatus(m_result.status);
}

DownloadResult CDownloadEngine::Run::Execute(bool bluetoothEnabled) {
  m_observer.OnClearTable();
  m_observer.OnSelectModel(kModelNone);
  m_observer.OnStartButtonEnabled(false);
  m_observer.OnMarquee(true);

  int32_t failure = 0;
  const int model = Connect(bluetoothEnabled, failure);
  if (failure != 0) {
    FailConnection(failure);
    return std::move(m_result);
  }
  if (Stopping()) {
    m_result.outcome = DownloadOutcome::Stopped;
    Status(kStrDownloadStopped);
  } else {
    m_result.model = model;
    m_observer.OnSelectModel(model);
    const int identified = m_link.IdentifyData();
    if (identified == -1 && m_link.LastFailure() != LinkFailure::None) {
      // The meter answered the handshake but would not say what it holds: that is no empty
      // meter, and the user must connect it again.
      m_link.SendLinkControl(kLinkEnd);
      m_link.Close();
      FailConnection(kStrConnectMeterFail);
      return std::move(m_result);
    }
    if (identified == -1) {
      Status(kStrNoDataToDownload);
      m_result.outcome = DownloadOutcome::NoData;
    } else {
      ReadCategories(identified);
      SaveLoadedYear();
      const AccountInfo& info = m_account.Info();
      m_observer.OnAccountWriteBack(
          AccountWriteBack{info.m_nAccountId, info.m_nFirstYear, info.m_nLastYear, info.m_dtLastUpdate});
      ShowFinalStatus();
    }
  }
  m_link.SendLinkControl(kLinkEnd);  // tells a framed cable meter we are done; nothing rides on it
  m_link.Close();
  m_observer.OnMarquee(false);
  m_observer.OnStartButtonEnabled(true);
  return std::move(m_result);
}

void CDownloadEngine::Run::FailConnection(int32_t failure) {
  if (m_link.LastOpenError().error != 0) m_result.portError = m_link.LastOpenError();
  Status(failure);
  m_observer.OnMarquee(false);
  m_observer.OnStartButtonEnabled(true);
  if (!Stopping()) m_observer.ShowConnectionWarning(Text(kStrMeterNotConnected));
  // The port stays as it is: the next download reopens it, the link's owner closes it.
  m_result.outcome = DownloadOutcome::NotConnected;
}

int CDownloadEngine::Run::Connect(bool bluetoothEnabled, int32_t& failure) {
  if (bluetoothEnabled && !Stopping()) {
    Status(kStrDetectingBluetooth);
    if (m_link.FindBluetoothMeter()) {
      Status(kStrConnectingBluetoothMeter);
      if (m_link.ConnectBluetooth()) return kModelOrlanthBt;
      Status(kStrConnectBluetoothMeterFail);
    } else {
      Status(kStrBluetoothNotReady);
    }
  }
  if (Stopping()) return kModelNone;

  Status(kStrDetectingUsbLine);
  if (!m_link.FindCablePort()) {
    failure = kStrUsbLineNotFound;
    return kModelNone;
  }
  Status(kStrConnectingMeter);
  m_link.OpenPort(kFramedBaud);
  if (m_link.HandshakeFramedCable()) {
    m_link.SendLinkControl(kLinkFast);
    m_link.OpenPort(kFastBaud);
    // A meter that cannot be reached at the faster rate cannot be read at all.
    if (!m_link.IsPortOpen()) {
      failure = kStrConnectMeterFail;
      return kModelNone;
    }
    std::string name;
    if (!m_link.QueryModelName(name)) name.clear();
    return ModelFromName(name);
  }
  if (Stopping()) return kModelNone;
  m_link.OpenPort(kTextBaud);
  if (m_link.HandshakeText()) return kModelGlucoseDovr;
  failure = kStrConnectMeterFail;
  return kModelNone;
}

void CDownloadEngine::Run::ReadCategories(int identified) {
  // The line protocol names its one analyte; the framed protocol may hold any category.
  const int firstIndex = identified > 0 ? identified - 1 : 0;
  const int lastIndex = identified > 0 ? identified - 1 : kCategoryCount - 1;
  const uint16_t mask = m_link.QueryCategoryMask();
  if (m_link.LastFailure() != LinkFailure::None) {
    // Without the mask no category can be chosen; none is skipped unread in silence.
    m_result.unreadUncounted = true;
    m_result.failures.push_back({ExchangeFailure::Mask, firstIndex, 0, m_link.LastFailure()});
    return;
  }
  for (int index = firstIndex; index <= lastIndex && !m_stopped; ++index) {
    if (CategoryInMask(index, mask)) ReadCategory(index);
  }
}

void CDownloadEngine::Run::ReadCategory(int index) {
  if (Stopping()) {
    m_stopped = true;
    return;
  }
  const int32_t count = m_link.QueryRecordCount(index);
  if (m_link.LastFailure() != LinkFailure::None) NoteFailure(ExchangeFailure::Count, index, 0);
  m_link.RequestRecords(index, 1, count);
  if (count == 0) return;
  // Without a count (line protocol, or a spoiled count reply) the records run until one fails.
  const int64_t frames = count < 0 ? INT64_MAX : (index == kMultiFunction ? int64_t{kFramesPerPanel} * count : count);
  int64_t position = 0;
  for (; position < frames; ++position) {
    if (Stopping()) {
      m_stopped = true;
      return;
    }
    TestValue record;
    if (!m_link.ReadRecord(index, record)) break;
    TakeRecord(index, static_cast<int>(position), std::move(record));
  }
  // The meter's end of the records (ETX) is no failure; anything else that ends the category
  // before its count is.
  if (position < frames && m_link.LastFailure() != LinkFailure::None) {
    NoteFailure(ExchangeFailure::Records, index, static_cast<int>(position));
    if (count > 0) m_result.unread += static_cast<int>(frames - position);
    else m_result.unreadUncounted = true;
  }
}

void CDownloadEngine::Run::NoteFailure(ExchangeFailure::Exchange exchange, int index, int position) {
  m_result.failures.push_back({exchange, index, position, m_link.LastFailure()});
  if (exchange == ExchangeFailure::Count) m_result.unreadUncounted = true;
}

// The last status line: the last row's, unless results are missing or the download was stopped.
void CDownloadEngine::Run::ShowFinalStatus() {
  if (m_stopped) {
    m_result.outcome = DownloadOutcome::Stopped;
    Status(kStrDownloadStopped);
    return;
  }
  if (m_result.failures.empty()) {
    m_result.outcome = DownloadOutcome::Completed;
    return;
  }
  m_result.outcome = DownloadOutcome::Incomplete;
  if (m_result.unreadUncounted || m_result.unread == 0) {
    Status(kStrDownloadIncompleteUncounted);
    return;
  }
  std::u16string text = Text(kStrDownloadIncomplete);
  const size_t at = text.find(u"%d");
  if (at != std::u16string::npos) text.replace(at, 2, Format("%d", m_result.unread));
  Status(text);
}

void CDownloadEngine::Run::TakeRecord(int index, int position, TestValue record) {
  const bool panel = index == kMultiFunction;
  // A panel's TC and HDL frames are held for its TG frame whatever their dates.
  if (panel && position % kFramesPerPanel == 0) m_panelTc = record.m_fValue;
  if (panel && position % kFramesPerPanel == 1) m_panelHdl = record.m_fValue;

  if (!record.m_dtTest.IsValid()) {
    ++m_result.skipped;
    return;
  }
  NoteYear(record.m_dtTest);

  if (index == kUricAcid && record.m_fValue >= 0) record.m_fValue /= 10.0f;
  if (!panel) {
    record.m_nCategory = index;
  } else {
    constexpr int32_t kStoredAs[kFramesPerPanel] = {kPanelCholesterol, kPanelHdl, kPanelTg};
    record.m_nCategory = kStoredAs[position % kFramesPerPanel];
    if (record.m_nCategory == kPanelTg) StorePanelDerived(record);
  }
  Store(record, true);

  m_observer.OnInsertRow(m_result.rows, RowCells(index, position, record));
  const int running = panel ? position / kFramesPerPanel + 1 : position + 1;
  Status(Text(kStrDownload) + u" " + Format("%d", running) + u" " + Text(kCategoryTexts[index].dataLabel) + u" (" +
         DateText(m_earliest) + u" ~ " + DateText(m_latest) + u")");
  ++m_result.rows;
}

// The account's first and last year, the earliest and latest day of the status line, and the
// year list the record goes into.
void CDownloadEngine::Run::NoteYear(const CDateTime& when) {
  const int year = when.GetYear();
  AccountInfo& info = m_account.Info();
  if (info.m_nFirstYear == -1 || info.m_nFirstYear > year) info.m_nFirstYear = year;
  if (info.m_nLastYear == -1 || info.m_nLastYear < year) info.m_nLastYear = year;

  const CDateTime day = when.DatePart();
  if (m_firstResult) {
    m_earliest = m_latest = day;
    m_firstResult = false;
  } else if (day < m_earliest) {
    m_earliest = day;
  } else if (day > m_latest) {
    m_latest = day;
  }
  if (year != m_loadedYear) SwitchYear(year);
}

// VLDL, LDL and the two risk ratios of a panel, stored beside its TG record (never shown as rows).
void CDownloadEngine::Run::StorePanelDerived(const TestValue& tg) {
  // Stored as computed, even when HDL 0 makes a ratio infinite.
  const float vldl = tg.m_fValue / 5.0f;
  const float ldl = m_panelTc - m_panelHdl - vldl;
  const std::pair<int32_t, float> derived[4] = {{kPanelVldl, vldl},
                                                {kPanelLdl, ldl},
                                                {kPanelRiskFactor1, m_panelTc / m_panelHdl},
                                                {kPanelRiskFactor2, ldl / m_panelHdl}};
  for (const auto& [category, value] : derived) {
    TestValue copy = tg;
    copy.m_nCategory = category;
    copy.m_fValue = value;
    Store(copy, false);
  }
}

std::array<std::u16string, 5> CDownloadEngine::Run::RowCells(int index, int position, const TestValue& record) const {
  const bool panel = index == kMultiFunction;
  std::array<std::u16string, 5> cells;
  // A panel's frames are numbered 1, 4, 7, ... by the meter; the table shows the panel number.
  cells[0] = Format("%7d", panel ? (record.m_nRecordNo - 1) / kFramesPerPanel + 1 : record.m_nRecordNo);
  cells[1] = panel ? Text(kPanelFrameNames[position % kFramesPerPanel]) + u"[MF]" : Text(kCategoryTexts[index].name);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  record.m_dtTest.GetParts(y, mo, d, h, mi, s);
  cells[2] = Format("%d/%d/%d", y, mo, d);
  cells[3] = Format("%02d:%02d", h, mi);
  cells[4] = ValueText(record.m_nCategory, record.m_fValue, m_account.Info().m_nTestUnit);
  return cells;
}

void CDownloadEngine::Run::SwitchYear(int year) {
  SaveLoadedYear();
  LoadProblem problem;
  m_store.LoadYear(&m_account, year, m_yearList, &problem);
  if (!m_yearList) m_yearList = std::make_unique<CTestDataList>();
  m_loadedYear = year;
  if (problem.damaged) {
    // What could be read is merged with the new results; the store copies the damaged bytes
    // before the file is replaced, and the save says where.
    m_result.damagedFiles.push_back(problem.path);
    m_damagedYears.push_back(year);
  }
}

void CDownloadEngine::Run::SaveLoadedYear() {
  if (m_loadedYear == -1 || !m_yearList) return;
  const int year = m_loadedYear;
  const std::u16string yearText = Format("%d", year);
  std::string keptCopy;
  const bool saved = m_store.SaveYear(&m_account, year, std::move(m_yearList), &keptCopy);
  // Each damaged file is mentioned once, with its copy when the save made one.
  if (auto damaged = std::find(m_damagedYears.begin(), m_damagedYears.end(), year); damaged != m_damagedYears.end()) {
    m_damagedYears.erase(damaged);
    m_note += keptCopy.empty() ? FillIn(Text(kStrDamagedYear), {yearText})
                               : FillIn(Text(kStrDamagedYearCopied), {yearText, FromUtf8(FileName(keptCopy))});
    Status(m_lastStatus);
  }
  if (!saved) {
    // The old file is untouched (the store writes through a temporary file); the results of this
    // year from this download are what is lost, and the user must know it.
    std::vector<int>& unsaved = m_result.unsavedYears;
    if (std::find(unsaved.begin(), unsaved.end(), year) == unsaved.end()) {
      unsaved.push_back(year);
      m_note += FillIn(Text(kStrYearNotSaved), {yearText});
      Status(m_lastStatus);
    }
  }
  m_yearList.reset();
  m_loadedYear = -1;
}

void CDownloadEngine::Run::Store(const TestValue& record, bool meterRecord) {
  const bool added = m_yearList->InsertSorted(std::make_unique<CTestData>(record)) != -1;
  if (added) ++m_result.stored;
  if (!meterRecord) return;
  if (!added) {
    ++m_result.duplicates;
    return;
  }
  const CDateTime now = CDateTime::Now();
  AccountInfo& info = m_account.Info();
  if (now > info.m_dtLastUpdate) info.m_dtLastUpdate = now;
}

// ---------------------------------------------------------------------------------------------

CDownloadEngine::CDownloadEngine(CMeterLink& link, CStore& store, IDownloadObserver& observer)
    : m_link(link), m_store(store), m_observer(observer) {}

CDownloadEngine::~CDownloadEngine() { Join(); }

bool CDownloadEngine::Start(const CAccountList& accounts, int32_t accountId) {
  if (m_running.load()) return false;
  const CAccount* account = accounts.FindAccount(accountId);
  if (account == nullptr) {
    m_observer.OnStatus(GetString(kStrGetAccountInformationFail + accounts.GetLanguageOffset()));
    return false;
  }
  // The previous worker has cleared the flag; it is at most returning from OnFinished.
  Join();
  m_account = *account;
  m_stopRequested = false;
  m_running = true;
  m_thread = std::thread(&CDownloadEngine::Worker, this, m_bluetoothEnabled);
  return true;
}

void CDownloadEngine::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CDownloadEngine::Worker(bool bluetoothEnabled) {
  DownloadResult result;
  {
    Run run(m_link, m_store, m_observer, m_account, m_stopRequested);
    result = run.Execute(bluetoothEnabled);
  }
  m_running = false;
  m_observer.OnFinished(result);
}

}  // namespace tellumar
