// The desktop program holds its store for the whole run; a second one on the same store says so
// and ends without writing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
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

TEST(StoreClaim, ASecondDesktopProgramSaysSoInTheSystemLanguageAndWritesNothing) {
  test::TempFolder temp("tellumar-claim");
  ASSERT_TRUE(temp.Valid());
  const fs::path home = temp.Path() / "home";
  fs::create_directories(home / "Documents");
  const std::map<std::string, std::string> env = {
      {"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"QT_QPA_PLATFORM", "offscreen"}};
  test::Program first({TELLUMAR_DESKTOP_PATH}, temp.Path() / "first.out", temp.Path() / "first.err", env);
  CStore second((home / "Documents").string());
  ASSERT_TRUE(test::WaitUntilHeld(first, second.LockFilePath())) << first.Err();
  const auto before = Tree(temp.Path() / "home");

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
  EXPECT_EQ(Tree(temp.Path() / "home"), before);

  // Once the first program is gone, whatever ended it, the store is free again.
  first.Kill(SIGKILL);
  EXPECT_TRUE(CMainWnd::ClaimStore(second));
  EXPECT_TRUE(second.HoldsStore());
  EXPECT_EQ(warnings.size(), 1u);
  SetWarningHook({});
}

// A logout or kill while the second program shows its warning ends it, rather than leaving it
// waiting for a click nobody will make.
TEST(StoreClaim, ATerminateSignalEndsTheSecondProgramsWarning) {
  test::TempFolder temp("tellumar-claim-term");
  ASSERT_TRUE(temp.Valid());
  const fs::path home = temp.Path() / "home";
  fs::create_directories(home / "Documents");
  const std::map<std::string, std::string> env = {
      {"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"QT_QPA_PLATFORM", "offscreen"}};
  test::Program first({TELLUMAR_DESKTOP_PATH}, temp.Path() / "first.out", temp.Path() / "first.err", env);
  CStore store((home / "Documents").string());
  ASSERT_TRUE(test::WaitUntilHeld(first, store.LockFilePath())) << first.Err();
  const auto before = Tree(home);

  test::Program second({TELLUMAR_DESKTOP_PATH}, temp.Path() / "second.out", temp.Path() / "second.err", env);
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
  EXPECT_EQ(Tree(home), before);
  EXPECT_TRUE(first.Running());
}

}  // namespace
}  // namespace tellumar
