// tellumar-cli download: the download page's procedure for one account, with every status line and
// table row printed as the page shows them; the account's years and change stamp are written
// back to the account file at the end.

#include <cerrno>
#include <cstring>
#include <ostream>

#include "CliSupport.h"
#include "Commands.h"
#include "text/StringTable.h"
#include "meter/Download.h"
#include "meter/MeterLink.h"

namespace tellumar::cli {
namespace {

constexpr const char* kDamagedRefusal = "nothing was downloaded: the account file is damaged";

// Prints what the page would show. Called on the download's worker thread while the command's
// own thread waits in Join, so the two never write at the same time.
class CPrintingObserver : public IDownloadObserver {
 public:
  explicit CPrintingObserver(Context& context) : m_context(context) {}

  void OnClearTable() override {}
  void OnStatus(const std::u16string& text) override { m_context.out << ToUtf8(text) << '\n' << std::flush; }
  void OnInsertRow(int, const std::array<std::u16string, 5>& cells) override {
    // Index is already "%7d"; the other columns are padded so the rows line up.
    std::string line = ToUtf8(cells[0]);
    const size_t widths[4] = {18, 10, 5, 0};
    for (int i = 1; i < 5; ++i) {
      std::string cell = ToUtf8(cells[i]);
      if (cell.size() < widths[i - 1]) cell.resize(widths[i - 1], ' ');
      line += "  " + cell;
    }
    m_context.out << line << '\n';
  }
  void OnSelectModel(int model) override {
    if (model != kModelNone) m_context.out << "Meter: " << MeterModelName(model) << '\n';
    else if (m_selected) m_context.out << "Meter: unknown model\n";
    m_selected = true;
  }
  void OnMarquee(bool) override {}
  void OnStartButtonEnabled(bool) override {}
  void ShowConnectionWarning(const std::u16string& text) override { m_context.err << ToUtf8(text) << '\n'; }
  void OnAccountWriteBack(const AccountWriteBack& writeBack) override {
    m_writeBack = writeBack;
    m_hasWriteBack = true;
  }
  void OnFinished(const DownloadResult& result) override { m_result = result; }

  bool m_hasWriteBack = false;
  AccountWriteBack m_writeBack;
  DownloadResult m_result;

 private:
  Context& m_context;
  bool m_selected = false;  // the first selection is the reset at the start
};

}  // namespace

int RunDownload(Context& context) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(context.args, {{"--port", true}}, 1, parsed, error))
    return Fail(context, "download: " + error, kExitUsage);
  std::u16string name;
  if (!ArgumentText(parsed.positional[0], name)) return Fail(context, "the name is not valid UTF-8", kExitUsage);
  const std::string* port = parsed.Value("--port");
  if (port != nullptr && port->empty()) return Fail(context, "--port needs a device", kExitUsage);

  // The store is held for the whole download: the year files it saves on the way are read,
  // extended and written back, and nobody else may write them in between.
  OpenedStore opened;
  if (int status = OpenStoreForWriting(context, opened)) return status;
  if (opened.damaged) return Fail(context, kDamagedRefusal);
  const CAccount* account = FindUserAccount(*opened.accounts, name);

  CMeterLink link;
  CPrintingObserver observer(context);
  CDownloadEngine engine(link, *opened.store, observer);
  if (port != nullptr) {
    // The cable's port is given: no Bluetooth attempt and no search for the cable.
    link.SetFixedPort(*port);
    engine.SetBluetoothEnabled(false);
  }
  if (!engine.Start(*opened.accounts, account ? account->Info().m_nAccountId : -1)) {
    context.out.flush();
    return Fail(context, "no account named '" + parsed.positional[0] + "'");
  }
  engine.Join();
  const DownloadResult& result = observer.m_result;
  context.out.flush();

  int status = kExitOk;
  if (result.outcome == DownloadOutcome::NotConnected) {
    const PortOpenError& portError = result.portError;
    if (const std::string hint = PortPermissionHint(portError); !hint.empty()) context.err << hint << '\n';
    else if (portError.error != 0 && port != nullptr)
      context.err << "cannot open " << portError.device << ": " << std::strerror(portError.error) << '\n';
    return kExitFailure;
  }
  for (const std::string& file : result.damagedFiles)
    context.err << "tellumar-cli: " << file << " was damaged; the records read from it were kept\n";
  if (!result.unsavedYears.empty()) {
    std::string years;
    for (int year : result.unsavedYears) years += (years.empty() ? "" : ", ") + std::to_string(year);
    Fail(context, "the results of " + years + " could not be saved");
    status = kExitFailure;
  }
  if (observer.m_hasWriteBack) {
    observer.m_writeBack.Apply(*opened.accounts);
    if (!opened.store->WriteAccounts(*opened.accounts)) {
      Fail(context, "the account file could not be written");
      status = kExitFailure;
    }
  }
  if (result.outcome == DownloadOutcome::Completed) {
    context.out << result.rows << " results read, " << result.stored << " records stored, " << result.duplicates
                << " already stored\n";
  }
  return status;
}

}  // namespace tellumar::cli
