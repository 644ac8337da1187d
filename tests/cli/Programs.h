#pragma once
// Our programs as a user starts them: real processes on a store in the system's temporary
// folder, each with its language set, so that no test depends on the machine's settings.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tellumar::test {

namespace fs = std::filesystem;

inline std::string ReadWholeFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A fresh folder under the system's temporary folder, removed again at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return m_path; }
  bool Valid() const { return !m_path.empty(); }

 private:
  fs::path m_path;
};

// The environment of a started program: ours with the language fixed to English (LANGUAGE,
// LC_ALL and LANG all count) and a system bus that does not exist, so that nothing reaches the
// machine's Bluetooth; `changes` on top.
inline std::vector<std::string> ProgramEnvironment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> set = {
      {"LANGUAGE", "en_US"},
      {"LC_ALL", "C.UTF-8"},
      {"LANG", "C.UTF-8"},
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (fs::temp_directory_path() / "tellumar-no-system-bus").string()}};
  for (const auto& [name, value] : changes) set[name] = value;
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!set.count(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : set) entries.push_back(name + "=" + value);
  return entries;
}

// A started program whose standard output and error go to files.
class Program {
 public:
  Program(std::vector<std::string> argv, const fs::path& outFile, const fs::path& errFile,
          const std::map<std::string, std::string>& env = {})
      : m_out(outFile), m_err(errFile) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = ProgramEnvironment(env);
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_NE(m_pid, -1) << argv[0];
  }
  ~Program() {
    if (m_pid > 0 && !m_reaped) Kill(SIGKILL);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    if (m_pid <= 0) return -1;
    if (!m_reaped) {
      int status = 0;
      while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
      }
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      m_reaped = true;
    }
    return m_status;
  }
  void Kill(int signal) {
    if (m_pid > 0 && !m_reaped) ::kill(m_pid, signal);
    Wait();
  }
  bool Running() {
    if (m_pid <= 0 || m_reaped) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == 0) return true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_reaped = true;
    return false;
  }
  pid_t Pid() const { return m_pid; }
  std::string Out() const { return ReadWholeFile(m_out); }
  std::string Err() const { return ReadWholeFile(m_err); }

  // Waits until the program's output holds `text` (false when it ended, or a minute passed).
  bool WaitForOutput(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Out().find(text) != std::string::npos) return true;
      if (!Running()) return Out().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = -1;
  fs::path m_out, m_err;
};

// Whether some process holds the store lock `lockFile`: we try it without waiting and let go
// at once when we got it.
inline bool StoreIsHeld(const fs::path& lockFile) {
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// Waits (up to a minute, for a loaded machine) until `program` holds the store.
inline bool WaitUntilHeld(Program& program, const fs::path& lockFile) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline && program.Running()) {
    if (StoreIsHeld(lockFile)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

#ifdef TELLUMAR_METER_SIM_PATH
// tellumar-meter-sim on a pseudo-terminal; Port() is the device it printed. Its output goes to
// `files` with ".out" and ".err" added.
class MeterSim {
 public:
  MeterSim(const fs::path& files, std::vector<std::string> options) {
    options.insert(options.begin(), TELLUMAR_METER_SIM_PATH);
    m_program = std::make_unique<Program>(options, files.string() + ".out", files.string() + ".err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline && m_program->Running()) {
      const std::string out = m_program->Out();
      if (const size_t end = out.find('\n'); end != std::string::npos) {
        m_port = out.substr(0, end);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~MeterSim() { m_program->Kill(SIGTERM); }
  const std::string& Port() const { return m_port; }

 private:
  std::unique_ptr<Program> m_program;
  std::string m_port;
};
#endif

}  // namespace tellumar::test
