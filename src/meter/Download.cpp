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

// String ids of what the download shows.
enum : int32_t {
  kTextNotConnected = 219,
  kTextAccountMissing = 222,
  kTextDetectingBluetooth = 223,
  kTextConnectingBluetooth = 224,
  kTextBluetoothConnectFail = 225,
  kTextBluetoothNotReady = 226,
  kTextDetectingCable = 227,
  kTextConnecting = 228,
  kTextConnectFail = 229,
  kTextCableNotFound = 230,
  kTextNoData = 273,
  kTextDownload = 287,
  kTextGlucose = 275,
  kTextUricAcid = 276,
  kTextCholesterol = 277,
  kTextTg = 317,
  kTextHdl = 318,
  kTextHemoglobin = 327,
};

// Per meter category index 0-6: the status line's data label and the table's category text (the
// panel's text depends on the frame).
constexpr int32_t kDataLabel[7] = {143, 144, 145, 315, 314, 316, 328};
constexpr int32_t kCategoryText[7] = {kTextGlucose, kTextUricAcid, kTextCholesterol, kTextHdl, kTextTg, 0,
                                      kTextHemoglobin};

constexpr const char* kModelNames[4] = {"Sorvandix Glucose Meter and Dovr Meter", "Sorvandix Orlanth Meter",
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
  if (name == "Orlanth") return kModelOrlanth;
  if (EqualsNoCase(std::string_view(name).substr(0, 7), "Veskari")) return kModelVeskari;
  return kModelNone;
}

}  // namespace

const char* MeterModelName(int model) { return model >= 0 && model < 4 ? kModelNames[model] : nullptr; }

bool AccountWriteBack::Apply(CAccountList& accounts) const {
  CAccount* account = accounts.FindAccount(accountId);
  if (account == nullptr) return false;
  AccountInfo& info = account->Info();
  info.m_nFirstYear = firstYear;
  info.m_nLastYear = lastYear;
  info.m_dtLastUpdate = lastUpdate;
  return true;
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
  Run(CMeterLink& link, CStore& store, IDownloadObserver& observer, CAccount& account)
      : m_link(link), m_store(store), m_observer(observer), m_account(account),
        m_language(account.Info().m_nLanguage * 1000) {}

  DownloadResult Execute(bool bluetoothEnabled);

 private:
  std::u16string Text(int32_t id) const { return GetString(id + m_language); }
  void Status(const std::u16string& text);
  void Status(int32_t id) { Status(Text(id)); }
  int Connect(bool bluetoothEnabled, int32_t& failure);
  void ReadCategories(int identified);
  void TakeRecord(int index, int position, TestValue record);
  void SwitchYear(int year);
  void SaveLoadedYear();
  void Store(const TestValue& record, bool meterRecord);

  CMeterLink& m_link;
  CStore& m_store;
  IDownloadObserver& m_observer;
  CAccount& m_account;
  const int32_t m_language;
  DownloadResult m_result;
  std::u16string m_lastStatus;  // without the note about unsaved years
  std::u16string m_note;
  std::vector<int> m_damagedYears;  // loaded damaged and not saved since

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
    if (m_link.LastOpenError().error != 0) m_result.portError = m_link.LastOpenError();
    Status(failure);
    m_observer.OnMarquee(false);
    m_observer.OnStartButtonEnabled(true);
    m_observer.ShowConnectionWarning(Text(kTextNotConnected));
    // The port stays as it is: the next download reopens it, the link's owner closes it.
    m_result.outcome = DownloadOutcome::NotConnected;
    return std::move(m_result);
  }

  m_result.model = model;
  m_observer.OnSelectModel(model);
  const int identified = m_link.IdentifyData();
  if (identified == -1) {
    Status(kTextNoData);
    m_result.outcome = DownloadOutcome::NoData;
  } else {
    ReadCategories(identified);
    SaveLoadedYear();
    const AccountInfo& info = m_account.Info();
    m_observer.OnAccountWriteBack(
        AccountWriteBack{info.m_nAccountId, info.m_nFirstYear, info.m_nLastYear, info.m_dtLastUpdate});
    m_result.outcome = DownloadOutcome::Completed;
  }
  m_link.SendLinkControl(kLinkEnd);  // tells a framed cable meter we are done; nothing rides on it
  m_link.Close();
  m_observer.OnMarquee(false);
  m_observer.OnStartButtonEnabled(true);
  return std::move(m_result);
}

int CDownloadEngine::Run::Connect(bool bluetoothEnabled, int32_t& failure) {
  if (bluetoothEnabled) {
    Status(kTextDetectingBluetooth);
    if (m_link.FindBluetoothMeter()) {
      Status(kTextConnectingBluetooth);
      if (m_link.ConnectBluetooth()) return kModelOrlanthBt;
      Status(kTextBluetoothConnectFail);
    } else {
      Status(kTextBluetoothNotReady);
    }
  }

  Status(kTextDetectingCable);
  if (!m_link.FindCablePort()) {
    failure = kTextCableNotFound;
    return kModelNone;
  }
  Status(kTextConnecting);
  m_link.OpenPort(kFramedBaud);
  if (m_link.HandshakeFramedCable()) {
    m_link.SendLinkControl(kLinkFast);
    m_link.OpenPort(kFastBaud);
    std::string name;
    if (!m_link.QueryModelName(name)) name.clear();
    return ModelFromName(name);
  }
  m_link.OpenPort(kTextBaud);
  if (m_link.HandshakeText()) return kModelGlucoseDovr;
  failure = kTextConnectFail;
  return kModelNone;
}

void CDownloadEngine::Run::ReadCategories(int identified) {
  // The line protocol names its one analyte; the framed protocol may hold any category.
  const int firstIndex = identified > 0 ? identified - 1 : 0;
  const int lastIndex = identified > 0 ? identified - 1 : 6;
  const uint16_t mask = m_link.QueryCategoryMask();
  for (int index = firstIndex; index <= lastIndex; ++index) {
    if (!CategoryInMask(index, mask)) continue;
    const int32_t count = m_link.QueryRecordCount(index);
    m_link.RequestRecords(index, 1, count);
    if (count == 0) continue;
    // Without a count (line protocol, or a spoiled count reply) the records run until one fails.
    const int64_t frames = count < 0 ? INT64_MAX : (index == kMultiFunction ? 3LL * count : count);
    for (int64_t position = 0; position < frames; ++position) {
      TestValue record;
      if (!m_link.ReadRecord(index, record)) break;
      TakeRecord(index, static_cast<int>(position), std::move(record));
    }
  }
}

void CDownloadEngine::Run::TakeRecord(int index, int position, TestValue record) {
  const bool panel = index == kMultiFunction;
  // A panel's TC and HDL frames are held for its TG frame whatever their dates.
  if (panel && position % 3 == 0) m_panelTc = record.m_fValue;
  if (panel && position % 3 == 1) m_panelHdl = record.m_fValue;

  if (!record.m_dtTest.IsValid()) {
    ++m_result.skipped;
    return;
  }
  AccountInfo& info = m_account.Info();
  const int year = record.m_dtTest.GetYear();
  if (info.m_nFirstYear == -1 || info.m_nFirstYear > year) info.m_nFirstYear = year;
  if (info.m_nLastYear == -1 || info.m_nLastYear < year) info.m_nLastYear = year;

  const CDateTime day = record.m_dtTest.DatePart();
  if (m_firstResult) {
    m_earliest = m_latest = day;
    m_firstResult = false;
  } else if (day < m_earliest) {
    m_earliest = day;
  } else if (day > m_latest) {
    m_latest = day;
  }

  if (year != m_loadedYear) SwitchYear(year);

  if (index == kUricAcid && record.m_fValue >= 0) record.m_fValue /= 10.0f;

  const int row = m_result.rows;
  std::array<std::u16string, 5> cells;
  cells[0] = Format("%7d", panel ? (record.m_nRecordNo - 1) / 3 + 1 : record.m_nRecordNo);
  const int running = panel ? position / 3 + 1 : position + 1;

  std::u16string category;
  if (!panel) {
    category = Text(kCategoryText[index]);
    record.m_nCategory = index;
  } else if (position % 3 == 0) {
    category = Text(kTextCholesterol) + u"[MF]";
    record.m_nCategory = kPanelCholesterol;
  } else if (position % 3 == 1) {
    category = Text(kTextHdl) + u"[MF]";
    record.m_nCategory = kPanelHdl;
  } else {
    category = Text(kTextTg) + u"[MF]";
    // The derived values are stored as computed, even when HDL 0 makes a ratio infinite.
    const float tg = record.m_fValue;
    const float vldl = tg / 5.0f;
    const float ldl = m_panelTc - m_panelHdl - vldl;
    const float derived[4] = {vldl, ldl, m_panelTc / m_panelHdl, ldl / m_panelHdl};
    const int32_t categories[4] = {kPanelVldl, kPanelLdl, kPanelRiskFactor1, kPanelRiskFactor2};
    for (int k = 0; k < 4; ++k) {
      TestValue copy = record;
      copy.m_nCategory = categories[k];
      copy.m_fValue = derived[k];
      Store(copy, false);
    }
    record.m_nCategory = kPanelTg;
  }

  Store(record, true);

  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  record.m_dtTest.GetParts(y, mo, d, h, mi, s);
  cells[1] = category;
  cells[2] = Format("%d/%d/%d", y, mo, d);
  cells[3] = Format("%02d:%02d", h, mi);
  cells[4] = ValueText(record.m_nCategory, record.m_fValue, info.m_nTestUnit);
  m_observer.OnInsertRow(row, cells);
  Status(Text(kTextDownload) + u" " + Format("%d", running) + u" " + Text(kDataLabel[index]) + u" (" +
         DateText(m_earliest) + u" ~ " + DateText(m_latest) + u")");
  ++m_result.rows;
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
    m_observer.OnStatus(GetString(kTextAccountMissing + accounts.GetLanguageOffset()));
    return false;
  }
  // The previous worker has cleared the flag; it is at most returning from OnFinished.
  Join();
  m_account = *account;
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
    Run run(m_link, m_store, m_observer, m_account);
    result = run.Execute(bluetoothEnabled);
  }
  m_running = false;
  m_observer.OnFinished(result);
}

}  // namespace tellumar
