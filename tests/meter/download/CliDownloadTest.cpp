// tellumar-cli download against tellumar-meter-sim, both as the user runs them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "DownloadFixture.h"
#include "text/StringIds.h"
#include "text/StringTable.h"

namespace tellumar::test {
namespace {

struct ProcessResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// The environment of every program a test starts: this one's, with the language fixed and no
// system bus to ask, so nothing depends on the machine the tests run on.
std::vector<std::string> ChildEnvironment(const std::string& dir) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view e(*entry);
    if (e.starts_with("LANG=") || e.starts_with("LANGUAGE=") || e.starts_with("LC_") ||
        e.starts_with("DBUS_SYSTEM_BUS_ADDRESS="))
      continue;
    environment.emplace_back(e);
  }
  environment.insert(environment.end(), {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LANGUAGE=",
                                         "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir + "/no-bus"});
  return environment;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the child needs is built before the fork: a test process may have threads.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int outFd) {
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> env = Pointers(environment);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(outFd, STDERR_FILENO);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  return pid;
}

// A program running with its output on a pipe.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    m_pid = Spawn(argv, environment, fds[1]);
    close(fds[1]);
    m_out = fds[0];
  }
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_out >= 0) close(m_out);
  }
  // Reads until `text` has appeared in the output (or the output ends, or waitMs pass); true
  // when it has.
  bool ReadUntil(const std::string& text, int waitMs) {
    char buffer[4096];
    pollfd p{m_out, POLLIN, 0};
    while (m_output.find(text) == std::string::npos) {
      if (poll(&p, 1, waitMs) <= 0) return false;
      const ssize_t got = read(m_out, buffer, sizeof buffer);
      if (got <= 0) return false;
      m_output.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  // Reads to the end of the output and waits for the exit.
  ProcessResult Finish() {
    ReadUntil(std::string(1, '\0'), 60000);
    return {Wait(), m_output};
  }
  void Signal(int signal) { kill(m_pid, signal); }
  const std::string& Output() const { return m_output; }

 private:
  int Wait() {
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_output;
};

// tellumar-meter-sim running in the background; its first line is the device to use.
class SimProcess {
 public:
  SimProcess(const std::vector<std::string>& options, const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {TELLUMAR_METER_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    m_pid = Spawn(argv, environment, fds[1]);
    close(fds[1]);
    m_out = fds[0];
    std::string line;
    char c;
    pollfd p{m_out, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(m_out, &c, 1) == 1 && c != '\n') line += c;
    port = line;
  }
  ~SimProcess() {
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    close(m_out);
  }
  std::string port;

 private:
  pid_t m_pid = -1;
  int m_out = -1;
};

using Key = std::tuple<int32_t, int32_t, std::string, float>;

std::string When(const CDateTime& dt) {
  int y, mo, d, h, mi, s;
  dt.GetParts(y, mo, d, h, mi, s);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
  return text;
}

// What the store must hold from the meter's own records (the derived panel values aside).
std::vector<Key> ExpectedRecords(const std::vector<sim::SimResult>& sent) {
  std::vector<Key> keys;
  for (const sim::SimResult& r : sent) {
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", r.year, r.month, r.day, r.hour, r.minute);
    if (r.category == 5) {
      keys.emplace_back(kPanelCholesterol, r.recordNo, when, static_cast<float>(r.value));
      keys.emplace_back(kPanelHdl, r.recordNo, when, static_cast<float>(r.hdl));
      keys.emplace_back(kPanelTg, r.recordNo, when, static_cast<float>(r.tg));
    } else {
      float value = static_cast<float>(r.value);
      if (r.category == kUricAcid && value >= 0) value /= 10.0f;
      keys.emplace_back(r.category, r.recordNo, when, value);
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

class CliDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellumar-cli-download-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  std::vector<std::string> CliCommand(std::vector<std::string> args) const {
    args.insert(args.begin(), {TELLUMAR_CLI_PATH, "--documents", m_dir});
    return args;
  }
  ProcessResult Cli(const std::vector<std::string>& args) { return Child(CliCommand(args), Environment()).Finish(); }
  std::vector<std::string> Environment() const { return ChildEnvironment(m_dir); }
  // The meter as the user starts it, serving `results` with `options` added.
  std::unique_ptr<SimProcess> Meter(const std::string& model, const std::vector<sim::SimResult>& results,
                                    std::vector<std::string> options = {}) {
    const std::string data = m_dir + "/meter-" + std::to_string(++m_meters) + ".csv";
    std::ofstream(data) << sim::FormatResults(results);
    options.insert(options.begin(), {"--model", model, "--data", data});
    return std::make_unique<SimProcess>(options, Environment());
  }
  // The account's years and its records as a later run finds them on disk.
  struct Stored {
    int firstYear = -1;
    int lastYear = -1;
    size_t records = 0;
  };
  Stored StoredFor(const std::string& name) {
    Stored stored;
    CStore store(m_dir);
    std::unique_ptr<CAccountList> accounts = store.LoadAccounts(0);
    const CAccount* account = accounts->FindAccount(accounts->FindAccountIdByName(FromUtf8(name)));
    if (account == nullptr) return stored;
    stored.firstYear = account->Info().m_nFirstYear;
    stored.lastYear = account->Info().m_nLastYear;
    for (int year = stored.firstYear; year != -1 && year <= stored.lastYear; ++year) {
      std::unique_ptr<CTestDataList> list;
      if (store.LoadYear(account, year, list) && list) stored.records += list->GetCount();
    }
    return stored;
  }
  std::string m_dir;
  int m_meters = 0;
};

TEST_F(CliDownloadTest, EveryResultOfEachModelReachesTheStore) {
  struct Case {
    sim::SimModel model;
    int count;
    int analyte;
    int expectedModel;
  };
  for (const Case& c : {Case{sim::SimModel::Glucose, 9, 0, kModelGlucoseDovr},
                        Case{sim::SimModel::Dovr, 30, 1, kModelGlucoseDovr},
                        Case{sim::SimModel::Orlanth, 28, 0, kModelOrlanth},
                        Case{sim::SimModel::Veskari, 28, 0, kModelVeskari}}) {
    const std::string name = sim::ModelKey(c.model);
    SCOPED_TRACE(name);
    sim::SimOptions options;
    options.model = c.model;
    options.results = sim::GenerateResults(c.model, 11, c.count, c.analyte);
    const std::vector<sim::SimResult> sent = sim::CMeterSim(options).SentResults();
    ASSERT_EQ(sent.size(), options.results.size());
    ASSERT_EQ(Cli({"add-account", name}).status, 0);
    auto meter = Meter(name, options.results);
    ASSERT_FALSE(meter->port.empty());
    const ProcessResult download = Cli({"download", name, "--port", meter->port});
    EXPECT_EQ(download.status, 0) << download.output;
    EXPECT_NE(download.output.find(std::string("Meter: ") + MeterModelName(c.expectedModel)), std::string::npos)
        << download.output;
    EXPECT_EQ(download.output.find("Bluetooth"), std::string::npos);  // --port skips it

    // Read back what the account file and the year files now hold.
    CStore store(m_dir);
    std::unique_ptr<CAccountList> accounts = store.LoadAccounts(0);
    const CAccount* account = accounts->FindAccount(accounts->FindAccountIdByName(FromUtf8(name)));
    ASSERT_NE(account, nullptr);
    const AccountInfo& info = account->Info();
    ASSERT_GE(info.m_nFirstYear, 2009);
    ASSERT_LE(info.m_nLastYear, 2012);
    EXPECT_TRUE(info.m_dtLastUpdate.IsValid());
    std::vector<Key> stored;
    size_t derived = 0;
    for (int year = info.m_nFirstYear; year <= info.m_nLastYear; ++year) {
      std::unique_ptr<CTestDataList> list;
      ASSERT_TRUE(store.LoadYear(account, year, list));
      for (const auto& record : *list) {
        const TestValue& v = record->Value();
        if (v.m_nCategory >= kPanelVldl) {
          ++derived;
          continue;
        }
        stored.emplace_back(v.m_nCategory, v.m_nRecordNo, When(v.m_dtTest), v.m_fValue);
      }
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, ExpectedRecords(sent));
    EXPECT_EQ(derived, 4 * static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const sim::SimResult& r) {
                                                 return r.category == 5;
                                               })));
  }
}

// `count` glucose results, one a day from 2010-01-01 on (all of one year).
std::vector<sim::SimResult> GlucoseResults(int count) {
  std::vector<sim::SimResult> results;
  for (int k = 0; k < count; ++k)
    results.push_back({kGlucose, k + 1, 2010, 1 + k / 28, 1 + k % 28, 8, 0, 90 + k});
  return results;
}

// A fault in the first, a middle or the last frame: the results read are stored and the account
// learns their year, the status line says what is missing (in the account's language) and the
// command fails, with the reason on stderr.
TEST_F(CliDownloadTest, IncompleteDownloadStoresWhatWasReadAndFails) {
  struct Case {
    const char* name;
    const char* model;
    const char* fault;
    int results;
    int read;
    int language;          // of the account: the status line follows it
    const char* unread;    // the number in the status line, or nullptr: uncounted
  } cases[] = {
      {"first of 21 frames spoiled", "orlanth", "checksum:record.0.0", 21, 0, 0, "21"},
      {"reply stops half-way in the middle", "veskari", "stop:record.0.13", 27, 13, 1, "14"},
      {"last frame's date is empty", "orlanth", "ff-date:record.0.9", 10, 9, 2, "1"},
      {"cable pulled", "orlanth", "unplug:record.0.5", 10, 5, 0, "5"},
      {"text line without its unit", "dovr", "checksum:record.0.3", 8, 3, 0, nullptr},
  };
  int account = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "user" + std::to_string(++account);
    ASSERT_EQ(Cli({"add-account", name, "--language", std::to_string(c.language)}).status, 0);
    auto meter = Meter(c.model, GlucoseResults(c.results), {"--fault", c.fault});
    const ProcessResult download = Cli({"download", name, "--port", meter->port});
    EXPECT_EQ(download.status, 1) << download.output;
    const int offset = c.language * 1000;
    std::string status = ToUtf8(GetString((c.unread ? kStrDownloadIncomplete : kStrDownloadIncompleteUncounted) + offset));
    if (c.unread) status.replace(status.find("%d"), 2, c.unread);
    EXPECT_NE(download.output.find(status + "\n"), std::string::npos) << download.output;
    EXPECT_NE(download.output.find(std::to_string(c.read) + " results read, " + std::to_string(c.read) +
                                   " records stored"),
              std::string::npos)
        << download.output;
    EXPECT_NE(download.output.find("tellumar-cli: the download is incomplete"), std::string::npos);

    const Stored stored = StoredFor(name);
    EXPECT_EQ(stored.records, static_cast<size_t>(c.read));
    EXPECT_EQ(stored.firstYear, c.read > 0 ? 2010 : -1);
  }
}

// A kill (or Ctrl+C) during the download stops it at its next exchange: every result read so
// far is in the store and the account file knows its year.
TEST_F(CliDownloadTest, TerminatedDownloadKeepsWhatItRead) {
  ASSERT_EQ(Cli({"add-account", "Ann"}).status, 0);
  // The line meter at 9600 baud, paced: a few seconds for its 150 lines.
  auto meter = Meter("glucose", GlucoseResults(150), {"--pace"});
  Child download(CliCommand({"download", "Ann", "--port", meter->port}), Environment());
  ASSERT_TRUE(download.ReadUntil("Download 3 Glucose data", 60000)) << download.Output();
  download.Signal(SIGTERM);
  const ProcessResult result = download.Finish();
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("Download stopped: the results not read yet stay in the meter\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("tellumar-cli: the download was stopped before its end"), std::string::npos);

  // As many records stored as rows printed, fewer than the meter holds.
  size_t rows = 0;
  for (size_t at = result.output.find("  Glucose"); at != std::string::npos; at = result.output.find("  Glucose", at + 1))
    ++rows;
  const Stored stored = StoredFor("Ann");
  EXPECT_GE(rows, 3u);
  EXPECT_LT(rows, 150u);
  EXPECT_EQ(stored.records, rows);
  EXPECT_EQ(stored.firstYear, 2010);
  EXPECT_EQ(stored.lastYear, 2010);
}

TEST_F(CliDownloadTest, MeterNotConnectedFails) {
  ASSERT_EQ(Cli({"add-account", "Ann"}).status, 0);
  const ProcessResult download = Cli({"download", "Ann", "--port", "/dev/tellumar-no-such-port"});
  EXPECT_NE(download.status, 0);
  EXPECT_NE(download.output.find("Connect to meter fail"), std::string::npos) << download.output;
  EXPECT_NE(download.output.find("Meter is not correctly connected"), std::string::npos);
  EXPECT_NE(download.output.find("/dev/tellumar-no-such-port"), std::string::npos);
}

TEST_F(CliDownloadTest, UnknownAccountFails) {
  const ProcessResult download = Cli({"download", "Nobody", "--port", "/dev/null"});
  EXPECT_NE(download.status, 0);
  EXPECT_NE(download.output.find("Get account information fail"), std::string::npos) << download.output;
}

TEST_F(CliDownloadTest, PortWithoutPermissionNamesTheGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open any port";
  ASSERT_EQ(Cli({"add-account", "Ann"}).status, 0);
  SimProcess meter({"--model", "orlanth"}, Environment());
  ASSERT_EQ(chmod(meter.port.c_str(), 0), 0);
  const ProcessResult download = Cli({"download", "Ann", "--port", meter.port});
  EXPECT_NE(download.status, 0);
  EXPECT_NE(download.output.find("You may not open " + meter.port), std::string::npos) << download.output;
  EXPECT_NE(download.output.find("sudo usermod -aG"), std::string::npos);
}

}  // namespace
}  // namespace tellumar::test
