// Writers killed with SIGKILL at random moments, as a power cut or an impatient user would: after
// every kill each store file reads whole, nothing stored before the kill is missing, and once
// the next writer has run no temporary file is left.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Programs.h"
#include "store/Store.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;
using test::MeterSim;
using test::Program;
using Clock = std::chrono::steady_clock;

// Kills of each kind of writer; each lands at a random moment of the writer's run.
constexpr int kKillsPerWriter = 12;

struct Content {
  std::map<int32_t, std::u16string> accounts;  // id -> name (users only)
  // account id, year, category, record number, time, value bits
  std::set<std::tuple<int32_t, int, int32_t, int32_t, double, uint32_t>> records;
};

class Crash : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_temp.Valid()); }

  std::unique_ptr<Program> Start(std::vector<std::string> args) {
    args.insert(args.begin(), {TELLUMAR_CLI_PATH, "--documents", m_temp.Path().string()});
    return std::make_unique<Program>(args, m_temp.Path() / "cli.out", m_temp.Path() / "cli.err");
  }
  void RunToEnd(const std::vector<std::string>& args) {
    auto program = Start(args);
    ASSERT_EQ(program->Wait(), 0) << args[0] << ": " << program->Err();
  }

  CStore Store() const { return CStore(m_temp.Path().string()); }

  // Everything the store holds; every file must read to its end.
  Content Read() const {
    Content content;
    CStore store = Store();
    LoadProblem problem;
    auto accounts = store.LoadAccounts(0, &problem);
    EXPECT_FALSE(problem.damaged) << problem.path << ": " << problem.reason;
    for (const auto& account : *accounts)
      if (account->Info().m_nAccountId != 0) content.accounts[account->Info().m_nAccountId] = account->Info().m_strName;
    for (const auto& folder : fs::directory_iterator(store.DataFolder())) {
      if (!folder.is_directory()) continue;
      const int year = std::stoi(folder.path().filename().string());
      for (const auto& file : fs::directory_iterator(folder.path())) {
        const std::string name = file.path().filename().string();
        EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
        if (name.size() != 14 || name.rfind("TD", 0) != 0) continue;
        CAccount owner;
        owner.Info().m_nAccountId = std::stoi(name.substr(2, 8));
        std::unique_ptr<CTestDataList> list;
        store.LoadYear(&owner, year, list, &problem);
        EXPECT_FALSE(problem.damaged) << problem.path << ": " << problem.reason;
        for (const auto& record : *list) {
          const TestValue& v = record->Value();
          uint32_t bits;
          std::memcpy(&bits, &v.m_fValue, sizeof bits);
          content.records.emplace(owner.Info().m_nAccountId, year, v.m_nCategory, v.m_nRecordNo, v.m_dtTest.m_dt, bits);
        }
      }
    }
    return content;
  }

  // What was stored before stays, but for the account `going` that a deletion may take away.
  static void ExpectKept(const Content& before, const Content& after, int32_t going) {
    for (const auto& [id, name] : before.accounts) {
      if (id == going) continue;
      auto found = after.accounts.find(id);
      ASSERT_NE(found, after.accounts.end()) << "account " << id << " is missing";
      EXPECT_EQ(found->second, name);
    }
    size_t missing = 0;
    for (const auto& record : before.records)
      if (std::get<0>(record) != going && !after.records.count(record)) ++missing;
    EXPECT_EQ(missing, 0u);
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(Store().DataFolder()))
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(entry.path());
    return found;
  }

  // Runs `args`, kills it after a random part of `longest`, and checks the store the kill left;
  // then a writer that runs to its end must leave no leftover behind.
  void KillAtRandom(const std::vector<std::string>& args, Clock::duration longest, int32_t going) {
    const Content before = Read();
    auto program = Start(args);
    std::uniform_int_distribution<int64_t> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(longest).count());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(m_random)));
    program->Kill(SIGKILL);
    ExpectKept(before, Read(), going);

    RunToEnd({"add-account", "Probe" + std::to_string(m_probes++)});
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }

  // How long a writer takes when nobody stops it.
  Clock::duration TimeOf(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    RunToEnd(args);
    return Clock::now() - start;
  }

  // Record files for the account `id` in five years, written as a download would.
  void GiveRecords(int32_t id) {
    CStore store = Store();
    CAccount owner;
    owner.Info().m_nAccountId = id;
    for (int year = 2010; year <= 2014; ++year) {
      auto list = std::make_unique<CTestDataList>();
      for (int i = 0; i < 200; ++i)
        list->AddTail(std::make_unique<CTestData>(TestValue{0, i, 90.0f + i, CDateTime::FromParts(year, 1, 1, 8), u""}));
      ASSERT_TRUE(store.SaveYear(&owner, year, std::move(list)));
    }
  }

  test::TempFolder m_temp{"tellumar-crash"};
  std::mt19937 m_random{20141231};  // the same moments on every run
  int m_probes = 0;
};

TEST_F(Crash, KilledDownloadsLoseNothingAndLeaveNothingBehind) {
  RunToEnd({"add-account", "Ann"});
  Clock::duration longest{};
  for (int kill = 0; kill <= kKillsPerWriter; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // A meter with other results each time, so that every download has new records to save.
    MeterSim sim(m_temp.Path() / "sim", {"--model", "orlanth", "--seed", std::to_string(kill + 1), "--count", "120"});
    ASSERT_FALSE(sim.Port().empty());
    const std::vector<std::string> download = {"download", "Ann", "--port", sim.Port()};
    if (kill == 0) {
      longest = TimeOf(download);  // the first runs whole, to learn how long one takes
      continue;
    }
    KillAtRandom(download, longest, -1);
  }
  // Whatever was saved before a kill is reached through the account's years.
  const Content content = Read();
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  const AccountInfo& ann = accounts->FindAccount(1)->Info();
  for (const auto& record : content.records) {
    EXPECT_GE(std::get<1>(record), ann.m_nFirstYear);
    EXPECT_LE(std::get<1>(record), ann.m_nLastYear);
  }
}

TEST_F(Crash, KilledAccountCommandsLoseNothingAndLeaveNothingBehind) {
  RunToEnd({"add-account", "Ann"});
  GiveRecords(1);
  const Clock::duration adding = TimeOf({"add-account", "Timed"});
  RunToEnd({"add-account", "Doomed"});
  GiveRecords(3);
  const Clock::duration deleting = TimeOf({"delete-account", "Doomed"});
  for (int kill = 0; kill < kKillsPerWriter; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    KillAtRandom({"add-account", "New" + std::to_string(kill)}, adding, -1);

    const std::string name = "Gone" + std::to_string(kill);
    RunToEnd({"add-account", name});
    const int32_t id = Store().LoadAccounts(0)->FindAccountIdByName(std::u16string(name.begin(), name.end()));
    GiveRecords(id);
    KillAtRandom({"delete-account", name}, deleting, id);
  }
  // Ids are never handed out twice, killed or not.
  std::set<int32_t> ids;
  for (const auto& [id, name] : Read().accounts) EXPECT_TRUE(ids.insert(id).second) << id;
}

}  // namespace
}  // namespace tellumar
