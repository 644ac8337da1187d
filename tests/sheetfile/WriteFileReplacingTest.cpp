/*
 * Tests WriteFileReplacing on real files in a temporary folder. The cases are a new file, a
 * replaced file, a file reached through a symbolic link, a folder in the way, a missing folder, a
 * write cut short by a size limit, and read-only files and folders. Each case checks the return
 * value, the failure kind, the error text and whether the old bytes survive. Names() confirms that
 * no other file is left in the folder. The fixture sets the umask to 022 for each test and
 * restores it afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFiles.h"
#include "report/SheetFile.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;
using test::FileText;
using test::TempFolder;
using test::WriteText;

// Keeps the permission bits plus the setuid, setgid and sticky bits. A failed stat is reported
// with its path.
mode_t Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Puts the arguments in the order the function takes them: error before failure.
bool Write(const fs::path& p, const std::string& text, WriteFileFailure& failure, std::string& error) {
  return WriteFileReplacing(p.string(), text.data(), text.size(), error, failure);
}

class WriteFileReplacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means mkdtemp failed, so nothing in the test could work.
    ASSERT_FALSE(m_folder.Path().empty());
    // With umask 022 a new file's mode does not depend on the caller's environment, so 0644 can be
    // expected.
    m_oldMask = ::umask(022);
  }
  void TearDown() override { ::umask(m_oldMask); }

  fs::path Target() const { return m_folder.Path() / "report.xls"; }

  TempFolder m_folder;
  mode_t m_oldMask = 0;
  // Starts at kNone so a test can see whether the call set it.
  WriteFileFailure m_failure = WriteFileFailure::kNone;
  std::string m_error;
};

TEST_F(WriteFileReplacingTest, NewFileGetsAllTheBytesAndAnOrdinaryMode) {
  // The explicit length keeps the NUL; the CR LF checks that bytes are written unchanged.
  const std::string bytes("a\0b\r\nc", 6);
  ASSERT_TRUE(Write(Target(), bytes, m_failure, m_error)) << m_error;
  EXPECT_EQ(FileText(Target()), bytes);
  EXPECT_EQ(Mode(Target()), 0644u);
  EXPECT_EQ(m_failure, WriteFileFailure::kNone);
  // A single name means no temporary or backup file was left behind.
  EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"report.xls"});

  std::string error;
  // The overload without a failure argument; zero bytes still make an empty file.
  ASSERT_TRUE(WriteFileReplacing((m_folder.Path() / "empty.csv").string(), "", 0, error)) << error;
  EXPECT_EQ(FileText(m_folder.Path() / "empty.csv"), "");
}

TEST_F(WriteFileReplacingTest, ReplacesAnExistingFileKeepingItsMode) {
  // The old text is longer than the new, so any old tail left behind would show.
  WriteText(Target(), "old contents that are longer than the new");
  // 0640 differs from the 0644 a new file gets, so keeping the mode is visible.
  fs::permissions(Target(), fs::perms(0640));
  ASSERT_TRUE(Write(Target(), "new", m_failure, m_error)) << m_error;
  EXPECT_EQ(FileText(Target()), "new");
  EXPECT_EQ(Mode(Target()), 0640u);
  EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"report.xls"});
}

TEST_F(WriteFileReplacingTest, ThroughASymbolicLinkTheFileItPointsToIsReplaced) {
  WriteText(Target(), "old");
  fs::create_symlink(Target(), m_folder.Path() / "link.xls");
  ASSERT_TRUE(Write(m_folder.Path() / "link.xls", "new", m_failure, m_error)) << m_error;
  // The link is still a link; its target got the bytes.
  EXPECT_TRUE(fs::is_symlink(m_folder.Path() / "link.xls"));
  EXPECT_EQ(FileText(Target()), "new");
  EXPECT_EQ(m_folder.Names(), (std::vector<std::string>{"link.xls", "report.xls"}));
}

TEST_F(WriteFileReplacingTest, AFolderInTheWayCannotBeReplaced) {
  // A non-empty folder, so any removal of it would show in the checks below.
  fs::create_directory(Target());
  WriteText(Target() / "inside", "kept");
  EXPECT_FALSE(Write(Target(), "new", m_failure, m_error));
  EXPECT_EQ(m_failure, WriteFileFailure::kCannotReplace);
  EXPECT_NE(m_error.find("is a folder"), std::string::npos) << m_error;
  EXPECT_EQ(FileText(Target() / "inside"), "kept");
  EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"report.xls"});
}

TEST_F(WriteFileReplacingTest, AMissingFolderIsAWriteFailure) {
  // The parent folder does not exist; this counts as kWriteFailed, not kCannotReplace, and the
  // error carries the system message.
  EXPECT_FALSE(Write(m_folder.Path() / "no such folder" / "x.csv", "new", m_failure, m_error));
  EXPECT_EQ(m_failure, WriteFileFailure::kWriteFailed);
  EXPECT_NE(m_error.find("No such file or directory"), std::string::npos) << m_error;
  // An empty path also fails.
  EXPECT_FALSE(WriteFileReplacing("", "x", 1, m_error));
}

TEST_F(WriteFileReplacingTest, FailingWriteLeavesTheOldBytesAndNoTemporaryFile) {
  const std::string old(1000, 'o');
  WriteText(Target(), old);
  // A file size limit makes the write itself fail, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, which would end the test process; ignored, it makes the
  // write fail with "File too large" instead.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and handler are restored right after the call so later file writes are not cut
  // short.
  const bool ok = Write(Target(), std::string(10000, 'n'), m_failure, m_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(m_failure, WriteFileFailure::kWriteFailed);
  EXPECT_NE(m_error.find("File too large"), std::string::npos) << m_error;
  // The old contents are untouched after the failed write.
  EXPECT_EQ(FileText(Target()), old);
  EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"report.xls"});
}

// Permissions do not stop root, so these cases only mean something for an ordinary user.
TEST_F(WriteFileReplacingTest, ReadOnlyFileOrFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes through any permission";
  WriteText(Target(), "old");
  // A read-only file is refused as kCannotReplace even though its folder is writable.
  fs::permissions(Target(), fs::perms(0444));
  EXPECT_FALSE(Write(Target(), "new", m_failure, m_error));
  EXPECT_EQ(m_failure, WriteFileFailure::kCannotReplace);
  EXPECT_EQ(FileText(Target()), "old");

  fs::permissions(Target(), fs::perms(0644));
  // The file is writable again, but its folder is now read-only.
  fs::permissions(m_folder.Path(), fs::perms(0555));
  EXPECT_FALSE(Write(Target(), "new", m_failure, m_error));
  EXPECT_EQ(m_failure, WriteFileFailure::kCannotReplace);
  EXPECT_NE(m_error.find("Permission denied"), std::string::npos) << m_error;
  // With no existing file, the same folder gives kWriteFailed instead.
  EXPECT_FALSE(Write(m_folder.Path() / "fresh.csv", "new", m_failure, m_error));
  EXPECT_EQ(m_failure, WriteFileFailure::kWriteFailed);
  // Access is restored before reading the folder back; the TempFolder destructor also adds owner
  // permissions before removal.
  fs::permissions(m_folder.Path(), fs::perms(0755));
  EXPECT_EQ(FileText(Target()), "old");
  EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"report.xls"});
}

}  // namespace
}  // namespace tellumar
