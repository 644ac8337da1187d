// tellumar-cli chart: an account's charts as the diagram page draws them, either as the figures
// behind them (tab-separated lines) or, with --out, as the image pages the page's export writes.
// Reads only; the record files are never written here.

#include <cstring>
#include <memory>
#include <ostream>

#include "CliSupport.h"
#include "Commands.h"
#include "diagram/ChartListing.h"
#include "diagram/ChartStats.h"
#include "report/DateRange.h"

#ifdef TELLUMAR_CLI_IMAGES
#include <QDateTime>
#include <QGuiApplication>
#include <QThreadPool>
#include <cstdio>

#include "diagram/widgets/ChartPages.h"
#include "diagram/widgets/ImageExport.h"
#include "uikit/Skin.h"
#endif

namespace tellumar::cli {
namespace {

// Maps a command-line word to the constant the diagram page uses for the same choice.
struct Choice {
  const char* name;
  int32_t value;
};
constexpr Choice kCategories[] = {{"glucose", kGlucose}, {"uric", kUricAcid}, {"cholesterol", kCholesterol},
                                  {"hdl", kHdl},         {"tg", kTg},         {"hemoglobin", kHemoglobin}};
constexpr Choice kKinds[] = {
    {"perdate", kChartPerDate}, {"pie", kChartSlotPie}, {"weekday", kChartWeekday}, {"all", kChartAll}};

template <size_t N>
bool Pick(const Choice (&choices)[N], const std::string& text, int32_t& value) {
  // A linear, case-sensitive search on the whole word; on no match value is left untouched and
  // false is returned.
  for (const Choice& choice : choices) {
    if (text == choice.name) {
      value = choice.value;
      return true;
    }
  }
  return false;
}

// The range controls the options stand for: "All date" unless told otherwise.
int ParseRange(Context& context, const ParsedArgs& parsed, RangeControls& controls) {
  const std::string* range = parsed.Value("--range");
  const std::string* from = parsed.Value("--from");
  const std::string* to = parsed.Value("--to");
  // A preset range and explicit dates are two ways of setting the same controls, so giving both is
  // a usage error.
  if (range && (from || to)) return Fail(context, "chart: --range and --from/--to exclude each other", kExitUsage);
  // Exactly one of the two dates fails here, since a half-open interval has no control to stand
  // for it.
  if ((from == nullptr) != (to == nullptr)) return Fail(context, "chart: --from and --to go together", kExitUsage);
  // "All date" stays selected unless --range picks another preset.
  controls.m_nRangeSel = kRangeAllDates;
  if (range) {
    int64_t index = 0;
    // Only indices between the two range constants are accepted, inclusive.
    if (!ParseInteger(*range, kRangeOneMonth, kRangeAllDates, index))
      return Fail(context, "chart: --range must be 0 to 5, not '" + *range + "'", kExitUsage);
    controls.m_nRangeSel = static_cast<int>(index);
  }
  if (from) {
    // Both dates must parse. m_bSelectDate marks the explicit dates as chosen over the preset.
    if (!ParseDate(*from, controls.m_dtStartPicker) || !ParseDate(*to, controls.m_dtEndPicker))
      return Fail(context, "chart: dates are YYYY-MM-DD", kExitUsage);
    controls.m_bSelectDate = true;
  }
  return kExitOk;
}

#ifdef TELLUMAR_CLI_IMAGES
// Drawing text needs a GUI application; the offscreen platform needs no display.
class ImageOutput {
 public:
  ImageOutput() {
    // Only an unset or empty variable is replaced, so a caller's platform choice is kept. It must
    // be set before the QGuiApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes on the platform (a missing XDG_RUNTIME_DIR) are not the command's output: stderr
    // carries one line about what went wrong, or nothing.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      // Warnings, info and debug messages are dropped; only critical and fatal ones reach stderr.
      if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Qt requires argc and argv to stay valid while the application lives, hence the members.
    m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    // The fonts are installed after the application exists, so text drawn in the pages uses them.
    InstallFonts();
  }
  ~ImageOutput() {
    // Large images are drawn by pool threads; they end here, not while the process exits.
    QThreadPool::globalInstance()->waitForDone();
  }

  int Write(Context& context, const QString& path, const ImageFileType& type, const ChartSelection& selection,
            const ChartRecords& records, const AccountInfo& account) {
    // ChartData holds pointers, so selection, records and account must outlive the rendering.
    const ChartData data{&selection, &records, &account};
    const std::vector<QImage> pages = RenderExportPages(data, QDateTime::currentDateTime());
    // One file name is made for each rendered page.
    const QStringList names = PageFileNames(path, static_cast<int>(pages.size()));
    int status = kExitOk;
    for (size_t i = 0; i < pages.size(); ++i) {
      const QString& file = names[static_cast<int>(i)];
      QString error;
      // A page that fails is reported and skipped while later pages are still written; status
      // keeps the result of the last failure.
      if (!SaveImageFile(pages[i], file, type, error)) {
        status = Fail(context, "could not write " + file.toStdString() + ": " + error.toStdString());
        continue;
      }
      context.out << file.toStdString() << '\n';
    }
    return status;
  }

 private:
  int m_argc = 1;
  // 13 bytes hold the 12 characters of the name and the terminating NUL.
  char m_name[13] = "tellumar-cli";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QGuiApplication> m_app;
};
#endif

}  // namespace

int RunChart(Context& context) {
  ParsedArgs parsed;
  std::string error;
  const std::vector<OptionSpec> options = {{"--category", true}, {"--kind", true}, {"--range", true},
                                           {"--from", true},     {"--to", true},   {"--out", true}};
  if (!ParseArgs(context.args, options, 1, parsed, error)) return Fail(context, "chart: " + error, kExitUsage);
  std::u16string name;
  if (int status = AccountNameArgument(context, parsed.positional[0], name)) return status;

  ChartSelection current;
  // Without options the chart is every kind for glucose.
  current.m_nChartKind = kChartAll;
  current.m_nChartCategory = kGlucose;
  if (const std::string* text = parsed.Value("--category"); text && !Pick(kCategories, *text, current.m_nChartCategory))
    return Fail(context, "chart: unknown category '" + *text + "'", kExitUsage);
  if (const std::string* text = parsed.Value("--kind"); text && !Pick(kKinds, *text, current.m_nChartKind))
    return Fail(context, "chart: unknown kind '" + *text + "'", kExitUsage);
  RangeControls controls;
  if (int status = ParseRange(context, parsed, controls)) return status;
  const std::string* out = parsed.Value("--out");
  // An empty --out is refused before any store or application is opened.
  if (out && out->empty()) return Fail(context, "chart: --out needs a file name", kExitUsage);
#ifdef TELLUMAR_CLI_IMAGES
  std::unique_ptr<ImageOutput> images;
  const ImageFileType* type = nullptr;
  if (out) {
    // The application is created before the extension check; on a bad extension the unique_ptr
    // destroys it on return.
    images = std::make_unique<ImageOutput>();
    type = ImageFileTypeForPath(QString::fromStdString(*out));
    if (type == nullptr)
      return Fail(context, "chart: --out needs a .bmp, .jpg, .gif, .tif or .png file name", kExitUsage);
  }
#else
  // In this build any --out fails after the other arguments have been validated.
  if (out) return Fail(context, "chart: this build writes no images (it was built without the desktop program)");
#endif

  OpenedStore opened = OpenStore(context);
  const CAccount* account = FindUserAccount(*opened.accounts, name);
  // The account is looked up only after every argument has been checked, so a usage error never
  // opens the store.
  if (account == nullptr) return Fail(context, "no account named '" + parsed.positional[0] + "'");
  const AccountInfo& info = account->Info();

  // As the diagram page does: other categories than glucose have the per-date chart only.
  current.m_nChartKind = EffectiveChartKind(current.m_nChartKind, current.m_nChartCategory);
  current.m_nAccount = info.m_nAccountId;
  DateRange range;
  // The controls resolve to concrete dates against today, or to the all-dates flag.
  ComputeDateRange(controls, LocalToday(), range);
  current.m_dtStart = range.m_dtStart;
  current.m_dtEnd = range.m_dtEnd;
  current.m_bAllDates = range.m_bAllDates;

  ChartRecords records;
  ChartSelection applied;
  int damaged = 0;
  // applied receives the selection actually loaded, and damaged counts the record files that could
  // not be read.
  LoadSelection(*opened.store, *account, current, records, applied, &damaged);
  // Unit and language come from the account after loading, so the listing and images use that
  // account's settings.
  applied.m_nUnit = info.m_nTestUnit;
  applied.m_nLang = info.m_nLanguage;
  // The damage is reported but the command goes on, charting what was read; Fail's result is not
  // used here.
  if (damaged > 0) Fail(context, std::to_string(damaged) + " record file(s) are damaged; only what could be read is charted");

  // Damage in either the account file or the record files makes the exit a failure even though
  // output is produced.
  int status = opened.damaged || damaged > 0 ? kExitFailure : kExitOk;
  if (out) {
#ifdef TELLUMAR_CLI_IMAGES
    // A nonzero status from Write replaces the damage status; a clean write keeps it.
    if (int written = images->Write(context, QString::fromStdString(*out), *type, applied, records, info))
      status = written;
#endif
  } else {
    // Without --out the figures are printed one tab-separated line each.
    for (const std::string& line : ChartListing(records, applied, info)) context.out << line << '\n';
  }
  context.out.flush();
  return status;
}

}  // namespace tellumar::cli
