// The desktop program holds its store for the whole run; a second one on the same store says so
// and ends without writing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <memory>
#include <optional>

#include "Programs.h"
#include "app/widgets/MainWnd.h"
#include "text/StringTable.h"
#include "text/StringIds.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back afterwards.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value, 1);
  }
  ~EnvScope() {
    if (m_old) ::setenv(m_name, m_old->c_str(), 1);
    else ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    tree[entry.path().string()] = entry.is_directory() ? "<dir>" : test::ReadWholeFile(entry.path());
  return tree;
}

// Whether process `pid` has a handler of its own for `signal` (the SigCgt mask of /proc).
bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
  }
  return false;
}

// A desktop program of ours, started in a home of its own, that holds its store.
class StoreClaim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.Valid());
    fs::create_directories(m_home / "Documents");
    m_first = Start("first");
    ASSERT_TRUE(test::WaitUntilHeld(*m_first, m_store.LockFilePath())) << m_first->Err();
  }

  std::unique_ptr<test::Program> Start(const std::string& name) {
    const std::map<std::string, std::string> env = {
        {"HOME", m_home.string()}, {"XDG_CONFIG_HOME", (m_home / ".config").string()}, {"QT_QPA_PLATFORM", "offscreen"}};
    return std::make_unique<test::Program>(std::vector<std::string>{TELLUMAR_DESKTOP_PATH},
                                           m_temp.Path() / (name + ".out"), m_temp.Path() / (name + ".err"), env);
  }

  test::TempFolder m_temp{"tellumar-claim"};
  fs::path m_home = m_temp.Path() / "home";
  CStore m_store{(m_home / "Documents").string()};
  std::unique_ptr<test::Program> m_first;
};

TEST_F(StoreClaim, ASecondDesktopProgramSaysSoInTheSystemLanguageAndWritesNothing) {
  CStore& second = m_store;
  test::Program& first = *m_first;
  const auto before = Tree(m_home);

  std::vector<QString> warnings;
  SetWarningHook([&warnings](int, const QString& message) {
    warnings.push_back(message);
    return kWarnOk;
  });
  {
    EnvScope language("LANGUAGE", "zh_TW");
    EXPECT_FALSE(CMainWnd::ClaimStore(second));
  }
  EXPECT_FALSE(second.HoldsStore());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], Text(kStrStoreInUse + kLanguageTraditionalChinese));
  EXPECT_EQ(Tree(m_home), before);

  // Once the first program is gone, whatever ended it, the store is free again.
  first.Kill(SIGKILL);
  EXPECT_TRUE(CMainWnd::ClaimStore(second));
  EXPECT_TRUE(second.HoldsStore());
  EXPECT_EQ(warnings.size(), 1u);
  SetWarningHook({});
}

// A logout or kill while the second program shows its warning ends it, rather than leaving it
// waiting for a click nobody will make.
TEST_F(StoreClaim, ATerminateSignalEndsTheSecondProgramsWarning) {
  const auto before = Tree(m_home);
  const std::unique_ptr<test::Program> started = Start("second");
  test::Program& second = *started;
  // Once it catches the signal (before that the signal's default ends it anyway), the signal may
  // come while it still waits for the store or once its warning is up: either way it ends. A
  // minute leaves room for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (second.Running() && !CatchesSignal(second.Pid(), SIGTERM) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  while (second.Running() && std::chrono::steady_clock::now() < deadline) {
    ::kill(second.Pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_FALSE(second.Running()) << "the warning outlived the terminate signal";
  EXPECT_EQ(second.Wait(), 1) << second.Err();
  EXPECT_EQ(Tree(m_home), before);
  EXPECT_TRUE(m_first->Running());
}

}  // namespace
}  // namespace tellumar
