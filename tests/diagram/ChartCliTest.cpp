// tellumar-cli chart as a script meets it: the real binary on a temporary store, its figures
// checked against a case worked out by hand, its images read back by ImageMagick's identify.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ChartFixture.h"

extern char** environ;

namespace tellumar {
namespace {

using test::At;
using test::Result;

struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the file as raw bytes, with no newline translation, so the test can compare output byte
// for byte.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs `program` with `args` in the C language, stdout and stderr into files under `folder`.
Output RunProgram(const std::filesystem::path& folder, std::vector<std::string> args) {
  // Copies every inherited entry except the three language variables, then sets all three to C, so
  // the messages matched below are English and numbers use a dot whatever the machine is set to.
  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "LANGUAGE" && name != "LANG" && name != "LC_ALL") envStrings.push_back(text);
  }
  for (const char* setting : {"LANGUAGE=C", "LANG=C", "LC_ALL=C"}) envStrings.emplace_back(setting);
  // The char pointers point into `args` and `envStrings`, so both vectors must stay alive and
  // unchanged until the spawn call returns; each array ends with the null entry posix_spawnp
  // requires.
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The file names are fixed, so two runs sharing one folder at the same time would overwrite each
  // other; both files are removed after they are read.
  const std::string outPath = (folder / "stdout.txt").string(), errPath = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Output output;
  pid_t pid = 0;
  // posix_spawnp searches PATH, which lets callers name a tool such as identify without its full
  // path; if starting fails, status stays -1.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal also reports -1, so a crash never matches an expected status of
    // 0, 1 or 2.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  output.out = ReadText(outPath);
  output.err = ReadText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return output;
}

class ChartCliTest : public test::ChartStoreFixture {
 protected:
  // The base setup runs first; the accounts are written after the results are stored, so the
  // program started later reads both.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // Sunday 6 March 2011: 60 before breakfast (below 70), 100 after breakfast (within 100-180);
    // Monday: 140 before breakfast (above 130) and a "High"; a hemoglobin result on Tuesday.
    Store({Result(At(2011, 3, 6, 7), 60), Result(At(2011, 3, 6, 9), 100), Result(At(2011, 3, 7, 7), 140),
           Result(At(2011, 3, 7, 9), kValueHigh), Result(At(2011, 3, 8, 7), 13.5f, kHemoglobin)});
    ASSERT_TRUE(m_store->WriteAccounts(*m_accounts));
  }

  Output Chart(std::vector<std::string> args) {
    // The binary, the store folder and the chart command come before the caller's arguments, so
    // each case begins with the account name.
    args.insert(args.begin(), {TELLUMAR_CLI_PATH, "--documents", (m_root / "Documents").string(), "chart"});
    return RunProgram(m_root, args);
  }

  std::string Path(const std::string& name) const { return (m_root / name).string(); }
};

TEST_F(ChartCliTest, PrintsTheFiguresEveryChartDraws) {
  const Output all = Chart({"Ann"});
  ASSERT_EQ(all.status, 0) << all.err;
  // Sunday's 60 and 100 average 80. Slot 0 holds 60 (below) and 140 (above), giving 50%, 0%, 50%.
  // The "High" counts in neither slot 1 nor Monday's weekday total. The weekday axis is 140 × 1.1
  // = 154.
  EXPECT_EQ(all.out,
            "point\t2011/03/06\t80.00\n"
            "point\t2011/03/07\t140.00\n"
            "axis\tperdate\t322.67\t50.00\n"  // (240 + 160 / 3) x 1.1
            "slot\t0\t50%\t0%\t50%\n"
            "slot\t1\t0%\t100%\t0%\n"
            "slot\t2\tNo data\n"
            "slot\t3\tNo data\n"
            "slot\t4\tNo data\n"
            "slot\t5\tNo data\n"
            "slot\t6\tNo data\n"
            "weekday\t0\t2\t80.00\n"
            "weekday\t1\t1\t140.00\n"
            "weekday\t2\t0\t-\n"
            "weekday\t3\t0\t-\n"
            "weekday\t4\t0\t-\n"
            "weekday\t5\t0\t-\n"
            "weekday\t6\t0\t-\n"
            "axis\tweekday\t154.00\t20.00\n");

  // The lowercase "ann" still finds the account. The axis stays 322.67, the same as over all
  // dates, though only Monday is shown.
  const Output monday = Chart({"ann", "--kind", "perdate", "--from", "2011-03-07", "--to", "2011-03-07"});
  ASSERT_EQ(monday.status, 0) << monday.err;
  EXPECT_EQ(monday.out, "point\t2011/03/07\t140.00\naxis\tperdate\t322.67\t50.00\n");

  // Other categories have the per-date chart only; "Last one month" reaches nowhere near 2011.
  const Output hemoglobin = Chart({"Ann", "--category", "hemoglobin", "--kind", "all"});
  // 13.5 × 1.1 gives the 14.85 axis top.
  EXPECT_EQ(hemoglobin.out, "point\t2011/03/08\t13.50\naxis\tperdate\t14.85\t1.00\n");
  const Output recent = Chart({"Ann", "--kind", "weekday", "--range", "0"});
  // With no results in range, every weekday shows 0 and a dash, and the axis falls to 0.00.
  EXPECT_EQ(recent.out.find("weekday\t0\t0\t-\n"), 0u) << recent.out;
  EXPECT_NE(recent.out.find("axis\tweekday\t0.00\t0.00\n"), std::string::npos);
}

TEST_F(ChartCliTest, WritesTheExportsPagesNamedByTheFile) {
  const Output all = Chart({"Ann", "--out", Path("chart.jpeg")});
  ASSERT_EQ(all.status, 0) << all.err;
  // A chart of more than one page gets -1, -2 inserted before the extension, and each written path
  // is printed on its own line.
  EXPECT_EQ(all.out, Path("chart-1.jpeg") + "\n" + Path("chart-2.jpeg") + "\n");
  for (const char* page : {"chart-1.jpeg", "chart-2.jpeg"}) {
    const Output found = RunProgram(m_root, {"identify", "-format", "%m %w %h", Path(page)});
    EXPECT_EQ(found.out, "JPEG 794 1122") << page;
  }
  // The extension is matched regardless of case, and the single pie page keeps the file name as
  // given.
  const Output pie = Chart({"Ann", "--kind", "pie", "--out", Path("pie.TIFF")});
  ASSERT_EQ(pie.status, 0) << pie.err;
  EXPECT_EQ(RunProgram(m_root, {"identify", "-format", "%m %w %h", Path("pie.TIFF")}).out, "TIFF 794 1122");
}

TEST_F(ChartCliTest, RefusesWrongCommandLinesAndReportsFailures) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Bad command lines exit with 2. A missing account or an unwritable file exits with 1. In each
  // case stderr holds exactly one line.
  const Case cases[] = {
      {{"Ann", "--category", "lipids"}, 2, "unknown category"},
      {{"Ann", "--kind", "line"}, 2, "unknown kind"},
      {{"Ann", "--range", "6"}, 2, "--range must be 0 to 5"},
      {{"Ann", "--range", "1", "--from", "2011-01-01", "--to", "2011-02-01"}, 2, "exclude each other"},
      {{"Ann", "--from", "2011-01-01"}, 2, "go together"},
      {{"Ann", "--from", "2011-02-30", "--to", "2011-03-01"}, 2, "YYYY-MM-DD"},
      {{"Ann", "--out", "chart.pdf"}, 2, "--out needs"},
      {{"Bob"}, 1, "no account named 'Bob'"},
      {{"Ann", "--kind", "pie", "--out", "/nonexistent-folder/chart.png"}, 1, "could not write /nonexistent-folder/chart.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Output result = Chart(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
}  // namespace tellumar
