// tellumar-cli report: the report page's table for an account, one tab-separated line per row
// with the cells exactly as the table shows them, or its summary; the same workbook, CSV and
// printed pages as the desktop program. Reads the store only; writes just the files it is given.

#include <ostream>

#include "CliSupport.h"
#include "Commands.h"
#include "report/ReportExport.h"
#include "report/ReportRows.h"
#include "report/ReportSummary.h"
#include "settings/SettingsRules.h"
#include "text/StringIds.h"
#include "text/StringTable.h"

#ifdef TELLUMAR_CLI_PDF
#include <QApplication>

#include "report/widgets/ReportPrint.h"
#include "uikit/Skin.h"
#endif

namespace tellumar::cli {
namespace {

// --category values, in the order of the page's category list.
constexpr const char* kCategoryNames[kReportCategoryCount] = {"glucose", "uric", "cholesterol", "hdl",
                                                              "tg",      "panel", "hemoglobin"};

// The index of the matching name is the category selection, so kCategoryNames must follow the
// page's category order.
bool ParseCategory(const std::string& text, int& categorySel) {
  for (int sel = 0; sel < kReportCategoryCount; ++sel) {
    if (text == kCategoryNames[sel]) {
      categorySel = sel;
      return true;
    }
  }
  return false;
}

// One line for a file that was not written, saying whether something at its place had to stay.
void FailToWrite(Context& context, const std::string& path, const std::string& error, WriteFileFailure failure) {
  // kCannotReplace gets its own wording, since then something already at that path stayed in
  // place.
  Fail(context, (failure == WriteFileFailure::kCannotReplace ? "can not overwrite " : "could not write ") + path + ": " +
                    error);
}

// Cells go through OutputText, so a tab or line break inside a cell cannot split a row or shift
// its columns.
void PrintLine(std::ostream& out, const std::vector<std::u16string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) out << (i ? "\t" : "") << OutputText(cells[i]);
  out << '\n';
}

#ifdef TELLUMAR_CLI_PDF
bool WritePdf(const std::string& path, const ReportPrintInput& input, std::string& error, WriteFileFailure& failure) {
  // Drawing text needs a GUI application; it never opens a window, so no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so they are static and outlive the application
  // object.
  static int argc = 1;
  static char name[] = "tellumar-cli";
  static char* argv[] = {name, nullptr};
  // Qt's notes about the session (no runtime folder and the like) are not this command's output:
  // its errors are the one line it writes itself.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // The application exists only for this call and is destroyed before WritePdf returns.
  QApplication app(argc, argv);
  InstallFonts();
  return WriteReportPdf(path, input, error, failure);
}
#endif

}  // namespace

// Every command-line check comes before the store is opened, so a usage error (status 2) reads and
// writes nothing. Data is printed first, then the requested files are written.
int RunReport(Context& context) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(context.args,
                 {{"--category", true}, {"--range", true}, {"--from", true}, {"--to", true}, {"--xls", true},
                  {"--csv", true}, {"--pdf", true}, {"--summary", false}},
                 1, parsed, error))
    return Fail(context, "report: " + error, kExitUsage);
  std::u16string name;
  if (int status = AccountNameArgument(context, parsed.positional[0], name)) return status;

  // Without --category, the report shows the glucose category.
  int categorySel = kReportGlucose;
  if (const std::string* text = parsed.Value("--category"); text && !ParseCategory(*text, categorySel))
    return Fail(context, "--category must be glucose, uric, cholesterol, hdl, tg, panel or hemoglobin, not '" + *text + "'",
                kExitUsage);

  RangeControls controls;
  // A fixed range and picked dates rule each other out.
  if (parsed.Has("--range") && (parsed.Has("--from") || parsed.Has("--to")))
    return Fail(context, "give either --range or --from and --to", kExitUsage);
  // After this check --from and --to are either both present or both absent, so the dereference of
  // Value("--to") below never sees nullptr.
  if (parsed.Has("--from") != parsed.Has("--to")) return Fail(context, "--from and --to go together", kExitUsage);
  if (const std::string* text = parsed.Value("--range")) {
    int64_t range = 0;
    // The accepted range runs from kRangeOneMonth to kRangeAllDates. The number becomes the page's
    // range selection directly.
    if (!ParseInteger(*text, kRangeOneMonth, kRangeAllDates, range))
      return Fail(context, "--range must be 0 to 5, not '" + *text + "'", kExitUsage);
    controls.m_nRangeSel = static_cast<int>(range);
  }
  if (parsed.Has("--from")) {
    controls.m_bSelectDate = true;
    if (!ParseDate(*parsed.Value("--from"), controls.m_dtStartPicker))
      return Fail(context, "--from must be a date YYYY-MM-DD, not '" + *parsed.Value("--from") + "'", kExitUsage);
    if (!ParseDate(*parsed.Value("--to"), controls.m_dtEndPicker))
      return Fail(context, "--to must be a date YYYY-MM-DD, not '" + *parsed.Value("--to") + "'", kExitUsage);
  }
#ifndef TELLUMAR_CLI_PDF
  // Without PDF support, --pdf is refused as a usage error before anything is read.
  if (parsed.Has("--pdf")) return Fail(context, "--pdf needs the desktop build of tellumar-cli", kExitUsage);
#endif
  // "--xls=" and similar options give an empty value, which is refused here instead of failing
  // later at write time.
  for (const char* option : {"--xls", "--csv", "--pdf"}) {
    if (const std::string* path = parsed.Value(option); path && path->empty())
      return Fail(context, std::string(option) + " needs a file name", kExitUsage);
  }

  OpenedStore opened = OpenStore(context);
  const CAccount* account = FindUserAccount(*opened.accounts, name);
  if (account == nullptr) return Fail(context, "no account named '" + parsed.positional[0] + "'");
  const AccountInfo& info = account->Info();
  const int32_t unit = info.m_nTestUnit;
  // String ids are looked up as id + offset. So an account with language 1 reads ids 1000 above
  // the base ones, in both the headers and the cells.
  const int32_t offset = info.m_nLanguage * 1000;

  DateRange range;
  // Ranges are counted back from the local date of today, so the same command can select different
  // rows on another day.
  ComputeDateRange(controls, LocalToday(), range);
  std::vector<LoadProblem> problems;
  const std::vector<CReportDataMapping> rows = SelectRows(*account, *opened.store, categorySel, range, unit, &problems);
  // Every damaged year file is reported, but its rows still appear in the output.
  for (const LoadProblem& problem : problems) ReportProblem(context, problem);

  if (parsed.Has("--summary")) {
    for (const SummaryLine& line : SummaryLines(Summarize(rows, unit), unit, categorySel, offset))
      PrintLine(context.out, {line.m_strLabel, line.m_strValue});
  } else {
    std::vector<std::u16string> header;
    for (int32_t id = kStrColIndex; id <= kStrColRemark; ++id) header.push_back(GetString(id + offset));
    PrintLine(context.out, header);
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto cells = RowCells(rows, i, categorySel, unit, offset);
      PrintLine(context.out, std::vector<std::u16string>(cells.begin(), cells.end()));
    }
  }
  // The table is flushed before any file is written, so its lines are complete before a write
  // error reaches stderr.
  context.out.flush();

  // Damage does not stop the export: the files are still written from what was read, but the exit
  // status is 1.
  bool failed = opened.damaged || !problems.empty();
  const SheetTable table = BuildReportTable(rows, unit, categorySel, offset);
  // The workbook and the CSV come from the same table. A failure in one is reported and the loop
  // goes on to the other.
  for (auto [option, format] : {std::pair{"--xls", ReportFileFormat::kXls}, {"--csv", ReportFileFormat::kCsv}}) {
    const std::string* path = parsed.Value(option);
    if (path == nullptr) continue;
    WriteFileFailure failure = WriteFileFailure::kNone;
    if (!WriteReportFile(table, format, *path, error, failure)) {
      failed = true;
      FailToWrite(context, *path, error, failure);
    }
  }
#ifdef TELLUMAR_CLI_PDF
  if (const std::string* path = parsed.Value("--pdf")) {
    ReportPrintInput input;
    // The PDF uses the rows directly, not the table. The pointer stays valid because `rows` lives
    // until the function returns.
    input.m_pRows = &rows;
    input.m_nUnit = unit;
    input.m_nCategorySel = categorySel;
    input.m_bAllDates = range.m_bAllDates;
    input.m_dtStart = range.m_dtStart;
    input.m_dtEnd = range.m_dtEnd;
    input.m_account = info;
    WriteFileFailure failure = WriteFileFailure::kNone;
    if (!WritePdf(*path, input, error, failure)) {
      failed = true;
      FailToWrite(context, *path, error, failure);
    }
  }
#endif
  // Status 1 covers a damaged account or year file as well as any file that could not be written.
  return failed ? kExitFailure : kExitOk;
}

}  // namespace tellumar::cli
