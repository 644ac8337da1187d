// Two of our programs on one store at the same time: whatever either of them does, no account
// and no result is lost, and no id is handed out twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Programs.h"
#include "store/Store.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;
using test::MeterSim;
using test::Program;

constexpr const char* kInUse = "the store is in use by another program";

class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_temp.Valid()); }

  std::unique_ptr<Program> Start(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {TELLUMAR_CLI_PATH, "--documents", m_documents.string()});
    const std::string name = "p" + std::to_string(m_started++);
    return std::make_unique<Program>(args, m_temp.Path() / (name + ".out"), m_temp.Path() / (name + ".err"), env);
  }

  // Runs a writing command to its end. Where another program holds the store for longer than
  // the command waits, the command is refused (exit 1, one line) and, as a user would, we try
  // again while `holder` still runs.
  int RunWriter(const std::vector<std::string>& args, Program* holder = nullptr, std::string* err = nullptr) {
    for (int attempt = 0;; ++attempt) {
      auto program = Start(args);
      const int status = program->Wait();
      const std::string text = program->Err();
      if (err) *err = text;
      const bool refused = status == 1 && text.find(kInUse) != std::string::npos;
      if (!refused || attempt == 20 || (holder && !holder->Running() && attempt > 0)) return status;
    }
  }

  CStore Store() const { return CStore(m_documents.string()); }
  fs::path LockFile() const { return Store().LockFilePath(); }

  // The accounts as the store holds them now; the file must read whole.
  std::unique_ptr<CAccountList> Accounts() const {
    LoadProblem problem;
    auto list = Store().LoadAccounts(0, &problem);
    EXPECT_FALSE(problem.damaged) << problem.reason;
    return list;
  }

  // Every stored record of the account named `name`, over all its years; the files must read whole.
  size_t RecordCount(const std::u16string& name) const {
    CStore store = Store();
    auto accounts = store.LoadAccounts(0);
    const CAccount* account = accounts->FindAccount(accounts->FindAccountIdByName(name));
    if (account == nullptr) return 0;
    size_t count = 0;
    int first = 0, last = -1;
    if (!RecordYears(account->Info(), first, last)) return 0;
    for (int year = first; year <= last; ++year) {
      std::unique_ptr<CTestDataList> list;
      LoadProblem problem;
      store.LoadYear(account, year, list, &problem);
      EXPECT_FALSE(problem.damaged) << problem.reason;
      count += list->GetCount();
    }
    return count;
  }

  // The number in "... N records stored, ..." of a download's last line.
  static size_t StoredBy(const Program& download) {
    const std::string out = download.Out();
    const size_t at = out.rfind(" records stored");
    if (at == std::string::npos) return 0;
    const size_t start = out.rfind(' ', at - 1) + 1;
    return std::stoul(out.substr(start, at - start));
  }

  test::TempFolder m_temp{"tellumar-two"};
  fs::path m_documents = m_temp.Path();
  int m_started = 0;
};

TEST_F(TwoPrograms, AnAccountAddedDuringADownloadIsKeptAndSoIsEveryResult) {
  ASSERT_EQ(RunWriter({"add-account", "Ann"}), 0);
  // A paced meter with many results keeps the download busy for a while.
  MeterSim sim(m_temp.Path() / "sim", {"--model", "orlanth", "--seed", "7", "--count", "600", "--pace"});
  ASSERT_FALSE(sim.Port().empty());
  auto download = Start({"download", "Ann", "--port", sim.Port()});
  ASSERT_TRUE(test::WaitUntilHeld(*download, LockFile())) << download->Err();

  std::string err;
  EXPECT_EQ(RunWriter({"add-account", "Bob"}, download.get(), &err), 0) << err;
  ASSERT_EQ(download->Wait(), 0) << download->Err();

  auto accounts = Accounts();
  EXPECT_EQ(accounts->FindAccountIdByName(u"Ann"), 1);
  EXPECT_EQ(accounts->FindAccountIdByName(u"Bob"), 2);
  const AccountInfo& ann = accounts->FindAccount(1)->Info();
  EXPECT_NE(ann.m_nFirstYear, -1);
  EXPECT_GT(ann.m_dtLastUpdate.m_dt, 0.0);
  EXPECT_GT(StoredBy(*download), 0u);
  EXPECT_EQ(RecordCount(u"Ann"), StoredBy(*download));
  EXPECT_EQ(RecordCount(u"Bob"), 0u);
}

TEST_F(TwoPrograms, WritingCommandsAtOnceKeepEveryChangeAndNeverShareAnId) {
  ASSERT_EQ(RunWriter({"add-account", "Zed"}), 0);
  {
    CStore store = Store();
    auto accounts = store.LoadAccounts(0);
    ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2014, std::make_unique<CTestDataList>()));
  }
  std::vector<std::unique_ptr<Program>> programs;
  const std::vector<std::string> names = {"Ann", "Bob", "Carl", "Dora"};
  for (const std::string& name : names) programs.push_back(Start({"add-account", name}));
  programs.push_back(Start({"delete-account", "Zed"}));
  for (auto& program : programs) EXPECT_EQ(program->Wait(), 0) << program->Err();

  auto accounts = Accounts();
  std::set<int32_t> ids;
  for (const std::string& name : names) {
    const int32_t id = accounts->FindAccountIdByName(std::u16string(name.begin(), name.end()));
    EXPECT_GT(id, 1) << name;  // never Zed's
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), names.size());
  EXPECT_EQ(accounts->FindAccountIdByName(u"Zed"), -1);
  EXPECT_FALSE(fs::exists(Store().YearFilePath(1, 2014)));
  EXPECT_EQ(accounts->m_nNextAccountId, 6);
}

TEST_F(TwoPrograms, TwoDownloadsIntoOneAccountStoreEveryResultOfBoth) {
  ASSERT_EQ(RunWriter({"add-account", "Ann"}), 0);
  MeterSim first(m_temp.Path() / "sim1", {"--model", "orlanth", "--seed", "7", "--count", "150"});
  MeterSim second(m_temp.Path() / "sim2", {"--model", "veskari", "--seed", "8", "--count", "150"});
  ASSERT_FALSE(first.Port().empty());
  ASSERT_FALSE(second.Port().empty());
  std::vector<std::unique_ptr<Program>> downloads;
  downloads.push_back(Start({"download", "Ann", "--port", first.Port()}));
  downloads.push_back(Start({"download", "Ann", "--port", second.Port()}));
  size_t stored = 0;
  for (size_t i = 0; i < downloads.size(); ++i) {
    const int status = downloads[i]->Wait();
    // The later one may give up waiting for the first: then it changed nothing and runs again.
    if (status == 1 && downloads[i]->Err().find(kInUse) != std::string::npos && downloads.size() < 6) {
      downloads.push_back(Start({"download", "Ann", "--port", i % 2 == 0 ? first.Port() : second.Port()}));
      continue;
    }
    ASSERT_EQ(status, 0) << downloads[i]->Err();
    EXPECT_GT(StoredBy(*downloads[i]), 0u);
    stored += StoredBy(*downloads[i]);
  }
  EXPECT_EQ(RecordCount(u"Ann"), stored);
}

#ifdef TELLUMAR_DESKTOP_PATH
TEST_F(TwoPrograms, WhileTheDesktopProgramRunsWritersAreRefusedAndReadersAreNot) {
  const fs::path home = m_temp.Path() / "home";
  m_documents = home / "Documents";
  fs::create_directories(m_documents);
  ASSERT_EQ(RunWriter({"add-account", "Ann"}), 0);
  const std::map<std::string, std::string> env = {
      {"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"QT_QPA_PLATFORM", "offscreen"}};
  Program desktop({TELLUMAR_DESKTOP_PATH}, m_temp.Path() / "desktop.out", m_temp.Path() / "desktop.err", env);
  ASSERT_TRUE(test::WaitUntilHeld(desktop, LockFile())) << desktop.Err();
  const std::string accountFile = test::ReadWholeFile(Store().AccountFilePath());

  MeterSim sim(m_temp.Path() / "sim", {"--model", "orlanth", "--seed", "7", "--count", "5"});
  std::vector<std::unique_ptr<Program>> writers;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"add-account", "Bob"}, {"delete-account", "Ann"}, {"download", "Ann", "--port", sim.Port()}})
    writers.push_back(Start(args));
  for (auto& writer : writers) {
    EXPECT_EQ(writer->Wait(), 1);
    const std::string err = writer->Err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(kInUse), std::string::npos) << err;
    EXPECT_EQ(writer->Out(), "");
  }
  EXPECT_EQ(test::ReadWholeFile(Store().AccountFilePath()), accountFile);

  // Reading never waits: the desktop program holds the store for good, and listing still works.
  auto reader = Start({"accounts"});
  EXPECT_EQ(reader->Wait(), 0) << reader->Err();
  EXPECT_NE(reader->Out().find("1\tAnn\t"), std::string::npos);

  // A killed holder blocks nobody.
  desktop.Kill(SIGKILL);
  std::string err;
  EXPECT_EQ(RunWriter({"add-account", "Bob"}, nullptr, &err), 0) << err;
}
#endif

}  // namespace
}  // namespace tellumar
