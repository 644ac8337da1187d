// tellumar-cli report as a user meets it: the real binary on a store in a temporary folder, its
// lines compared with the table's cells, its files read back by tools we did not write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ReadBack.h"
#include "ReportStore.h"
#include "report/ReportRows.h"
#include "text/StringTable.h"

namespace tellumar::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Wraps the argument in single quotes for the shell; an inner quote closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a command line with a fixed language, capturing both streams.
Outcome Shell(const std::string& folder, const std::string& command) {
  // Both capture files are truncated by the shell's redirection on each call, so one folder serves
  // every run.
  const std::string out = folder + "/stdout", err = folder + "/stderr";
  const std::string line = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE= " + command + " >" + Quoted(out) + " 2>" + Quoted(err);
  Outcome run;
  const int raw = std::system(line.c_str());
  // A shell that did not exit normally gives -1, a status no case expects.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

// getline drops the last newline without adding an empty entry, so "a\nb\n" gives two lines and
// empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// SetUp writes one account with three glucose results across two years and one uric acid result;
// the binary sees only what is on disk.
class CliReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.Info(ann).m_strPatientNo = u"P-9";
    // The first remark holds a tab and double quotes, to check how the table, workbook and CSV
    // each carry them; kValueLow is shown as "Low" and counted in the summary.
    s.Download(ann, {Result(kGlucose, 1, At(2010, 3, 4, 8, 15), 99, u"fasting\tbefore \"run\""),
                     Result(kGlucose, 2, At(2010, 3, 5, 12, 30), kValueLow), Result(kGlucose, 3, At(2011, 1, 2, 7, 0), 140),
                     Result(kUricAcid, 4, At(2010, 3, 6), 5.6f)});
    // The patient number set above reaches the binary only once the accounts are written.
    ASSERT_TRUE(s.store->WriteAccounts(*s.accounts));
  }

  Outcome Report(const std::vector<std::string>& args) {
    std::string command = Quoted(TELLUMAR_CLI_PATH) + " --documents " + Quoted(s.Folder()) + " report";
    for (const std::string& arg : args) command += " " + Quoted(arg);
    // The capture files go to a separate scratch store, so ReadsTheStoreWithoutWritingIt can
    // compare the report store's files byte for byte.
    return Shell(m_scratch.Folder(), command);
  }

  // The table's lines as the report page shows them, tab-separated.
  std::vector<std::string> TableLines(int categorySel, const DateRange& range) {
    const CAccount& account = *s.accounts->FindAccount(ann);
    // The language picks a block of string ids: language 1 gives offset 1000, so the header reads
    // ids 1159 to 1164.
    const int32_t unit = account.Info().m_nTestUnit, offset = account.Info().m_nLanguage * 1000;
    std::vector<std::string> lines;
    std::string header;
    // Six header cells joined by tabs, with no tab before the first.
    for (int32_t id = 159; id <= 164; ++id) header += (id > 159 ? "\t" : "") + ToUtf8(GetString(id + offset));
    lines.push_back(header);
    const auto rows = SelectRows(account, *s.store, categorySel, range, unit);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string line;
      for (const auto& cell : RowCells(rows, i, categorySel, unit, offset)) {
        // The command escapes a tab inside a cell.
        std::string text = ToUtf8(cell);
        // After a tab is replaced by the two characters backslash and t, the search resumes two
        // places on, past the inserted text: "a\tb" finds the tab at 1, becomes "a\\tb", and the
        // next search starts at 3.
        for (size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t', at + 2)) text.replace(at, 1, "\\t");
        line += text + "\t";
      }
      // Each cell added a trailing tab; this removes the one after the last cell.
      line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  ReportStore s;
  ReportStore m_scratch;  // a folder for the command's output files
  // Members are built in declaration order, so s exists before AddUser runs on it here.
  int32_t ann = s.AddUser(u"Ann");
};

TEST_F(CliReportTest, PrintsTheTableAsThePageShowsIt) {
  const Outcome run = Report({"Ann"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Index\tCategory\tDate\tTime\tTest value\tRemark");
  // The newest result comes first, and the uric acid result is left out of the default table.
  EXPECT_EQ(lines[1], "1\tGlucose\t2011/1/2\t7:00\t140\t");
  EXPECT_EQ(lines[2], "2\tGlucose\t2010/3/5\t12:30\tLow\t");
  // A tab in a remark is escaped so the line keeps its six cells.
  EXPECT_EQ(lines[3], "3\tGlucose\t2010/3/4\t8:15\t 99\tfasting\\tbefore \"run\"");

  // Names match without regard to case; a category and dates choose the rows as the page does.
  const Outcome uric = Report({"ann", "--category", "uric", "--from", "2010-03-06", "--to", "2010-03-06"});
  ASSERT_EQ(uric.status, 0) << uric.err;
  // The expected lines come from the same row and cell functions the page uses, with a range from
  // 0:00 to 23:59 of one day.
  EXPECT_EQ(Lines(uric.out), TableLines(kReportUricAcid, DateRange{At(2010, 3, 6, 0, 0), At(2010, 3, 6, 23, 59), false}));
  // The header plus the single uric acid row.
  EXPECT_EQ(Lines(uric.out).size(), 2u);
}

TEST_F(CliReportTest, SpeaksTheAccountsLanguageAndUnit) {
  s.Info(ann).m_nLanguage = 1;
  s.Info(ann).m_nTestUnit = 1;
  // The new language and unit reach the binary only after the accounts file is rewritten.
  ASSERT_TRUE(s.store->WriteAccounts(*s.accounts));
  const Outcome run = Report({"Ann", "--range", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  EXPECT_EQ(lines, TableLines(kReportGlucose, DateRange{CDateTime(), CDateTime(), true}));
  // In the account's other unit, 140 mg/dL is printed as 7.78.
  EXPECT_EQ(lines[1], ToUtf8(u"1\t血糖\t2011/1/2\t7:00\t 7.78\t"));

  const Outcome summary = Report({"Ann", "--summary"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  // The summary labels follow the account's language as well; the count of 3 includes the Low
  // result.
  EXPECT_EQ(Lines(summary.out)[0], ToUtf8(u"結果筆數\t3"));
}

TEST_F(CliReportTest, SummaryLinesAreLabelTabValue) {
  const Outcome run = Report({"Ann", "--summary"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  // 99 and 140: mean 119.5, SD 29.0, CV 24.3 %; the "Low" falls in the lowest band.
  const std::vector<std::string> expected = {
      "Number of results\t3", "Results below the meter's range (Low)\t1", "Results above the meter's range (High)\t0",
      "Mean\t119.5 mg/dL",    "Standard deviation\t29.0 mg/dL",           "Coefficient of variation\t24.3 %",
      "Lowest\t99 mg/dL",     "Highest\t140 mg/dL",                       "Very low (below 54 mg/dL)\t33.3 % (1)",
      "Low (54–69 mg/dL)\t0.0 % (0)", "In range (70–180 mg/dL)\t66.7 % (2)", "High (181–250 mg/dL)\t0.0 % (0)",
      "Very high (above 250 mg/dL)\t0.0 % (0)"};
  EXPECT_EQ(lines, expected);
}

// Command-line mistakes exit with 2 and an unknown account name with 1; either way standard output
// stays empty and standard error holds one line.
TEST_F(CliReportTest, WrongCommandLinesAndUnknownNames) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"Ann", "--range", "6"}, 2},
      {{"Ann", "--range", "1", "--from", "2010-01-01", "--to", "2010-02-01"}, 2},
      {{"Ann", "--from", "2010-01-01"}, 2},
      {{"Ann", "--from", "2010-13-01", "--to", "2010-02-01"}, 2},
      {{"Ann", "--category", "lipids"}, 2},
      {{"Ann", "--xls"}, 2},
      {{}, 2},
      {{"Bob"}, 1},
  };
  for (const Case& c : cases) {
    const Outcome run = Report(c.args);
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    EXPECT_EQ(run.status, c.status) << joined;
    EXPECT_EQ(run.out, "") << joined;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << run.err;
  }
}

TEST_F(CliReportTest, ReadsTheStoreWithoutWritingIt) {
  const std::string yearFile = s.store->YearFilePath(ann, 2010);
  // The 2010 year file and the accounts file are read before two reports, one of them a summary,
  // to show neither is rewritten.
  const std::string before = ReadAll(yearFile), accountsBefore = ReadAll(s.store->AccountFilePath());
  ASSERT_EQ(Report({"Ann", "--summary"}).status, 0);
  ASSERT_EQ(Report({"Ann", "--category", "panel"}).status, 0);
  EXPECT_EQ(ReadAll(yearFile), before);
  EXPECT_EQ(ReadAll(s.store->AccountFilePath()), accountsBefore);
}

TEST_F(CliReportTest, ThePdfCarriesTheTableRows) {
  const std::string pdf = m_scratch.Folder() + "/report.pdf";
  const Outcome run = Report({"Ann", "--pdf", pdf});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // pdftotext writes the extracted text to standard output because its output name is "-"; in the
  // PDF, dates are zero-padded, unlike the printed table.
  const Outcome text = Shell(m_scratch.Folder(), "pdftotext -layout -enc UTF-8 " + Quoted(pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Patient's number : P-9"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Data number : 3"), std::string::npos);
  EXPECT_NE(text.out.find("2011/01/02"), std::string::npos);
  EXPECT_NE(text.out.find("fasting"), std::string::npos);
  EXPECT_NE(text.out.find("Summary"), std::string::npos);

  // A document written over an older one keeps the mode its owner gave it, as the workbook does.
  const std::string shared = m_scratch.Folder() + "/shared.pdf";
  std::ofstream(shared) << "older";
  fs::permissions(shared, fs::perms(0640));
  const Outcome over = Report({"Ann", "--pdf", shared});
  ASSERT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(ReadAll(shared).substr(0, 5), "%PDF-");
  // Masking with perms::all compares only the permission bits; the 0640 given to the older file
  // must survive the rewrite.
  EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, fs::perms(0640));

  // What is not a file we may replace (here a folder of that name) is left as it is.
  const std::string taken = m_scratch.Folder() + "/taken.pdf";
  fs::create_directory(taken);
  std::ofstream(taken + "/inside") << "keep";
  const Outcome refused = Report({"Ann", "--pdf", taken});
  // A folder at the target path makes the command exit with 1, and the file inside it is left
  // unchanged.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
  EXPECT_EQ(ReadAll(taken + "/inside"), "keep");
}

TEST_F(CliReportTest, WritesTheWorkbookAndTheCsvOfTheTable) {
  const std::string xls = m_scratch.Folder() + "/report.xls", csv = m_scratch.Folder() + "/report.csv";
  const Outcome run = Report({"Ann", "--xls", xls, "--csv", csv});
  ASSERT_EQ(run.status, 0) << run.err;
  // Writing files does not stop the table from being printed: a header and three rows.
  EXPECT_EQ(Lines(run.out).size(), 4u);  // the table is printed as well

  // The reader script is passed on the command line as one quoted argument, and the workbook path
  // as the next.
  const Outcome book = Shell(m_scratch.Folder(), std::string(kSystemPython) + " -c " + Quoted(kReadWorkbook) + " " + Quoted(xls));
  ASSERT_EQ(book.status, 0) << book.err;
  EXPECT_NE(book.out.find(R"("sheets": ["Test result table"])"), std::string::npos) << book.out;
  // The third row keeps its date as a date cell with a display format, while the time is stored as
  // text.
  EXPECT_NE(book.out.find(R"(["number", 3.0], ["date", "2010-03-04", "yyyy/mm/dd"], ["text", "08:15"])"), std::string::npos)
      << book.out;
  EXPECT_NE(book.out.find(R"(["text", "fasting\tbefore \"run\""])"), std::string::npos) << book.out;

  const Outcome rows = Shell(m_scratch.Folder(), std::string(kSystemPython) + " -c " + Quoted(kReadCsv) + " " + Quoted(csv));
  ASSERT_EQ(rows.status, 0) << rows.err;
  // The CSV uses its own column order and zero-padded dates, and it keeps the remark's tab as a
  // real tab rather than the backslash escape of the printed table.
  EXPECT_EQ(rows.out,
            "[[\"Index\", \"Date\", \"Time\", \"Category\", \"Value(mg/dL)\", \"Remark\"], "
            "[\"1\", \"2011/01/02\", \"07:00\", \"Glucose\", \"140\", \"\"], "
            "[\"2\", \"2010/03/05\", \"12:30\", \"Glucose\", \"Low\", \"\"], "
            "[\"3\", \"2010/03/04\", \"08:15\", \"Glucose\", \" 99\", \"fasting\\tbefore \\\"run\\\"\"]]\n");
}

}  // namespace
}  // namespace tellumar::test
