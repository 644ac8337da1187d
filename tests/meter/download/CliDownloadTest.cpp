// tellumar-cli download against tellumar-meter-sim, both as the user runs them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "DownloadFixture.h"
#include "text/StringTable.h"

namespace tellumar::test {
namespace {

struct ProcessResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

pid_t Spawn(const std::vector<std::string>& argv, int outFd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(outFd, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = Spawn(argv, fds[1]);
  close(fds[1]);
  ProcessResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// tellumar-meter-sim running in the background; its first line is the device to use.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {TELLUMAR_METER_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    m_pid = Spawn(argv, fds[1]);
    close(fds[1]);
    m_out = fds[0];
    std::string line;
    char c;
    pollfd p{m_out, POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(m_out, &c, 1) == 1 && c != '\n') line += c;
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
    char pattern[] = "/tmp/tellumar-cli-download-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {TELLUMAR_CLI_PATH, "--documents", m_dir});
    return RunProcess(args);
  }
  std::string m_dir;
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
    const std::string data = m_dir + "/" + name + ".csv";
    std::ofstream(data) << sim::FormatResults(options.results);

    ASSERT_EQ(Cli({"add-account", name}).status, 0);
    SimProcess meter({"--model", name, "--data", data});
    ASSERT_FALSE(meter.port.empty());
    const ProcessResult download = Cli({"download", name, "--port", meter.port});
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
  SimProcess meter({"--model", "orlanth"});
  ASSERT_EQ(chmod(meter.port.c_str(), 0), 0);
  const ProcessResult download = Cli({"download", "Ann", "--port", meter.port});
  EXPECT_NE(download.status, 0);
  EXPECT_NE(download.output.find("You may not open " + meter.port), std::string::npos) << download.output;
  EXPECT_NE(download.output.find("sudo usermod -aG"), std::string::npos);
}

}  // namespace
}  // namespace tellumar::test
