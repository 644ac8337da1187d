// --help, --version and wrong command lines of the three installed programs, run as a person runs
// them from a terminal: no display, an empty home, an English locale.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kStoreTail[] = "/Documents/QVR/Sorvandix R-Ezazev Udazov";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class ProgramHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    m_home = fs::temp_directory_path() /
             ("tellumar-help-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_home);
    fs::create_directories(m_home);
  }
  void TearDown() override { fs::remove_all(m_home); }

  // The program with nothing of the test's own environment but the sanitizers' settings: no
  // DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, so a program that made its QApplication before
  // answering would fail here.
  Result Run(const std::string& program, std::vector<std::string> args) {
    // The program path doubles as argv[0], and posix_spawn does not search PATH, so each path from
    // Programs() must name the file directly.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // posix_spawn wants non-const char pointers; they point into the strings of args, so args must
    // not change size until the spawn is done.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // HOME and XDG_CONFIG_HOME both point inside m_home, so a settings file or store the program
    // wrote would make ExpectHomeUntouched fail; the fixed locale keeps the English messages the
    // cases compare.
    std::vector<std::string> env = {"HOME=" + m_home.string(), "XDG_CONFIG_HOME=" + (m_home / ".config").string(),
                                    "LANGUAGE=en", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    // Sanitizer settings are the only variables passed on from the test's own environment.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The capture files sit beside the home, not inside it, so they never make the home look used.
    const fs::path outPath = m_home.string() + ".out", errPath = m_home.string() + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that read from it would see end of file at once
    // rather than wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    Result result;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn is reported here and returns a Result whose status stays -1 and whose streams
    // stay empty.
    EXPECT_EQ(spawned, 0) << program;
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal gets 128 plus the signal number, as a shell reports it; SIGSEGV
    // (11) gives 139, which can never pass for the expected 0 or 2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    // TearDown removes only m_home, so the sibling capture files are deleted here.
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
  }

  // Help, version and refusals must leave the home as they found it: no store, no folders.
  void ExpectHomeUntouched() {
    EXPECT_TRUE(fs::is_empty(m_home)) << "something was created under " << m_home;
  }

  fs::path m_home;
};

struct Program {
  const char* name;
  const char* path;
};

// The paths come from build definitions, and the GUI program joins the list only when
// TELLUMAR_GUI_PATH is defined, so the loops cover two or three programs.
std::vector<Program> Programs() {
  std::vector<Program> programs = {{"tellumar-cli", TELLUMAR_CLI_PATH}, {"tellumar-meter-sim", TELLUMAR_METER_SIM_PATH}};
#ifdef TELLUMAR_GUI_PATH
  programs.push_back({"tellumar", TELLUMAR_GUI_PATH});
#endif
  return programs;
}

// An unknown name returns an empty path; posix_spawn then fails and Run reports it.
std::string PathOf(const std::string& name) {
  for (const Program& program : Programs())
    if (program.name == name) return program.path;
  return {};
}

TEST_F(ProgramHelp, VersionIsTheProgramsVersionAndBuildDate) {
  for (const Program& program : Programs()) {
    const Result result = Run(program.path, {"--version"});
    EXPECT_EQ(result.status, 0) << program.name << ": " << result.err;
    // Exactly one line on standard output, ending in a newline, with nothing before or after it.
    EXPECT_EQ(result.out, std::string(program.name) + " 1.2.5.0 (built Dec 31 2014)\n");
    EXPECT_EQ(result.err, "");
  }
  ExpectHomeUntouched();
}

TEST_F(ProgramHelp, HelpShowsUsageOptionsAndTheStore) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> mentions;  // besides "usage: NAME" and --version
  };
  // The default store is the home's Documents folder followed by this tail; with --documents the
  // tail after Documents follows the given folder instead, as the third case shows.
  const std::string store = m_home.string() + kStoreTail;
  const std::vector<Case> cases = {
      {"tellumar-cli", {"--help"}, {"accounts", "add-account", "delete-account", "records", "download", "--documents",
                                    "The store: " + store + "\n"}},
      {"tellumar-cli", {"records", "Ann", "--help"}, {"records NAME [--year Y]"}},
      {"tellumar-cli", {"--documents", "/nowhere", "-h"}, {"The store: /nowhere/QVR/Sorvandix R-Ezazev Udazov\n"}},
      {"tellumar-meter-sim", {"--help"}, {"--model", "--data", "--fault", "--pace", "never reads or writes the store"}},
      {"tellumar-meter-sim", {"-h"}, {"--everyday"}},
#ifdef TELLUMAR_GUI_PATH
      {"tellumar", {"--help"}, {"-platform", "TELLUMAR_METER_PORT", "The store: " + store + "\n"}},
      {"tellumar", {"-style", "fusion", "-h"}, {"--help"}},
#endif
  };
  for (const Case& test : cases) {
    const Result result = Run(PathOf(test.name), test.args);
    // Program names repeat across cases, so the trace adds the last argument to tell the cases
    // apart.
    SCOPED_TRACE(std::string(test.name) + " " + test.args.back());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // rfind with position 0 matches only at the very start; the trailing space means "usage:
    // tellumar " cannot match the output of tellumar-cli.
    EXPECT_EQ(result.out.rfind(std::string("usage: ") + test.name + " ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("--version"), std::string::npos) << result.out;
    for (const std::string& mention : test.mentions)
      EXPECT_NE(result.out.find(mention), std::string::npos) << mention << " missing from\n" << result.out;
  }
  // Checked once after every case has run, so a file left by any of them fails the test.
  ExpectHomeUntouched();
}

TEST_F(ProgramHelp, WrongCommandLineIsOneLineAndStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* mention;
  };
  const std::vector<Case> cases = {
      {"tellumar-cli", {"--bogus"}, "unknown option --bogus"},
      {"tellumar-cli", {"frobnicate"}, "unknown command 'frobnicate'"},
      {"tellumar-cli", {}, "missing command"},
      {"tellumar-meter-sim", {"--bogus"}, "unknown option --bogus"},
      {"tellumar-meter-sim", {"--model"}, "--model needs"},
      {"tellumar-meter-sim", {"--count", "70000"}, "--count needs"},
#ifdef TELLUMAR_GUI_PATH
      {"tellumar", {"--bogus"}, "unknown option --bogus"},
      {"tellumar", {"-platform", "offscreen", "--verbose"}, "unknown option --verbose"},
      {"tellumar", {"report.pdf"}, "unexpected argument report.pdf"},
      {"tellumar", {"--Ann\nBob"}, "unknown option --Ann?Bob"},
      {"tellumar", {"-style"}, "option -style needs a value"},
#endif
  };
  for (const Case& test : cases) {
    const Result result = Run(PathOf(test.name), test.args);
    // The missing-command case has no arguments, so back() is only called when there is one.
    SCOPED_TRACE(std::string(test.name) + " " + (test.args.empty() ? "" : test.args.back()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // LineCount counts newline characters, so the message must end in exactly one; in the
    // "--Ann\nBob" case the program must print the embedded newline as "?" to stay on one line.
    EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    // Every refusal starts with the program's name and a colon, e.g. "tellumar-cli: ".
    EXPECT_EQ(result.err.rfind(std::string(test.name) + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(test.mention), std::string::npos) << result.err;
  }
  ExpectHomeUntouched();
}

}  // namespace
