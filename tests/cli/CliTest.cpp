// tellumar-cli as a user meets it: the real binary on a temporary documents folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Programs.h"
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "store/Store.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;
using test::Program;
using test::ReadWholeFile;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Counts newline characters rather than lines of text, so "a\nb" and "a\n" both give 1 and a
// message without a final newline gives 0; the tests' checks against 1 therefore demand exactly
// one newline-ended line.
size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Each test gets a fresh temporary folder with an empty docs subfolder; Run passes that folder to
// the binary, while Snapshot and Store look at the same folder, so a test can compare the files
// before and after a command.
class Cli : public ::testing::Test {
 protected:
  // If the temporary folder could not be made, the ASSERT stops the test before any command runs
  // against a path that was never set up.
  void SetUp() override {
    ASSERT_TRUE(m_temp.Valid());
    m_root = m_temp.Path();
    m_documents = m_root / "docs";
    fs::create_directories(m_documents);
  }

  // Runs tellumar-cli with `args`; `env` entries replace or add environment variables. The
  // documents folder is passed unless `withDocuments` is false.
  Result Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}, bool withDocuments = true,
             const std::string& stdoutPath = "") {
    // Both inserts go at the front, so the order ends up as binary, --documents, folder, then the
    // caller's args: {"accounts"} becomes TELLUMAR_CLI_PATH --documents <docs> accounts.
    if (withDocuments) args.insert(args.begin(), {"--documents", m_documents.string()});
    args.insert(args.begin(), TELLUMAR_CLI_PATH);
    // A caller-chosen stdoutPath such as /dev/full is written to by the binary but is neither read
    // back into Result nor removed.
    const fs::path outPath = stdoutPath.empty() ? m_root / "out.txt" : fs::path(stdoutPath);
    const fs::path errPath = m_root / "err.txt";
    // Wait blocks until the process ends and gives its exit status; only after that are Err and
    // Out read, so the captured text is complete.
    Program program(args, outPath, errPath, env);
    Result result;
    result.status = program.Wait();
    result.err = program.Err();
    // The output and error files are removed after each run, so the next Run, which reuses the
    // same paths, does not find files from an earlier run.
    if (stdoutPath.empty()) {
      result.out = program.Out();
      fs::remove(outPath);
    }
    fs::remove(errPath);
    return result;
  }

  // Every folder and file under the documents folder with the file's bytes.
  std::map<std::string, std::string> Snapshot() const {
    // Keys are full path strings and folders map to "<dir>", so an added empty folder also changes
    // the snapshot; std::map sorts the keys, so equality does not depend on directory iteration
    // order.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(m_documents))
      tree[entry.path().string()] = entry.is_directory() ? "<dir>" : ReadWholeFile(entry.path());
    return tree;
  }

  // A CStore on the docs folder that reads and writes directly, without the binary; tests use it
  // to seed data or to check what the binary wrote.
  CStore Store() const { return CStore(m_documents.string()); }
  fs::path AccountFile() const { return Store().AccountFilePath(); }

  // Add({"Bob"}) runs add-account Bob; a nonzero exit fails the test and shows stderr, though
  // ASSERT in a helper returns only from the helper and the test goes on.
  void Add(std::vector<std::string> args) {
    args.insert(args.begin(), "add-account");
    const Result result = Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  test::TempFolder m_temp{"tellumar-cli"};
  fs::path m_root;
  fs::path m_documents;
};

TEST_F(Cli, AddListAndDeleteAccounts) {
  Result listed = Run({"accounts"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "id\tname\tpatient\tlanguage\tunit\tfirst\tlast\tupdated\n");
  EXPECT_FALSE(fs::exists(AccountFile()));  // listing never writes the account file

  // Ann gets language 1 and unit 1, listed as mmol/L; Bob, given no options, is listed with
  // language 0 and mg/dL.
  Result added = Run({"add-account", "Ann", "--patient", "P-1", "--birthdate", "1980-02-29", "--female",
                      "--language", "1", "--unit", "1"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "created account 1: Ann\n");
  EXPECT_EQ(added.err, "");
  Add({"Bob"});

  listed = Run({"accounts"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "id\tname\tpatient\tlanguage\tunit\tfirst\tlast\tupdated\n"
            "1\tAnn\tP-1\t1\tmmol/L\t-\t-\t1899-12-30 00:00:00\n"
            "2\tBob\t\t0\tmg/dL\t-\t-\t1899-12-30 00:00:00\n");

  {
    // LoadAccounts reads back what the binary stored; after two adds the next id is 3.
    auto accounts = Store().LoadAccounts(0);
    EXPECT_EQ(accounts->m_nNextAccountId, 3);
    const AccountInfo& ann = accounts->FindAccount(1)->Info();
    EXPECT_EQ(ann.m_dtBirthdate, CDateTime::FromParts(1980, 2, 29));
    EXPECT_FALSE(ann.m_bMale);
    EXPECT_EQ(ann.m_nTestUnit, 1);
    EXPECT_DOUBLE_EQ(ann.m_dPreMealHigh, 7.22);  // the default targets converted with the unit
    EXPECT_DOUBLE_EQ(ann.m_dHyperglycemia, 13.33);
    const AccountInfo& bob = accounts->FindAccount(2)->Info();
    EXPECT_TRUE(bob.m_bMale);
    // Without --birthdate the stored birthdate is the current date, and without --female the
    // account is male.
    EXPECT_EQ(bob.m_dtBirthdate, CDateTime::Now().DatePart());
    EXPECT_DOUBLE_EQ(bob.m_dPreMealHigh, 130.0);
    EXPECT_EQ(bob.m_nSlotTime, kDefaultSlotTime);
  }

  // Accounts are deleted by name; the output names the id that went.
  Result deleted = Run({"delete-account", "Ann"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "deleted account 1: Ann\n");
  Add({"Carl"});  // ids are never reused
  listed = Run({"accounts"});
  EXPECT_EQ(listed.out,
            "id\tname\tpatient\tlanguage\tunit\tfirst\tlast\tupdated\n"
            "2\tBob\t\t0\tmg/dL\t-\t-\t1899-12-30 00:00:00\n"
            "3\tCarl\t\t0\tmg/dL\t-\t-\t1899-12-30 00:00:00\n");
}

// Each refusal must leave every byte under the documents folder as it was; "åSA" and "ÅSA" both
// collide with "Åsa", so the name match folds case beyond ASCII.
TEST_F(Cli, NameRefusalsLeaveTheStoreAsItWas) {
  Add({"Åsa"});
  const auto before = Snapshot();
  const struct { std::string name; int status; std::string message; } cases[] = {
      {"", 2, "Name field can't be empty."},
      {"åSA", 1, "The same name is already in database."},
      {"ÅSA", 1, "The same name is already in database."},
      {"   ", 2, "Name field can't be empty."},  // blanks alone are no name
      {" åsa  ", 1, "The same name is already in database."},
  };
  for (const auto& c : cases) {
    const Result result = Run({"add-account", c.name});
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.err, "tellumar-cli: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
  // Deleting a name that is not there exits 1 with a single error line.
  const Result missing = Run({"delete-account", "Bob"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(LineCount(missing.err), 1u);
  EXPECT_EQ(Snapshot(), before);

  // A name that is not there stays one line of error, whatever characters it holds.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"delete-account", "Bob\nCarl"}, {"records", "Bob\r\nCarl\x1b"}}) {
    // In the error, the newline appears as the two characters backslash and n, and no raw carriage
    // return or escape byte reaches stderr, so the message stays one line.
    const Result odd = Run(args);
    EXPECT_EQ(odd.status, 1) << args[0];
    EXPECT_EQ(LineCount(odd.err), 1u) << odd.err;
    EXPECT_NE(odd.err.find("\\nCarl"), std::string::npos) << odd.err;
    EXPECT_EQ(odd.err.find('\r'), std::string::npos) << odd.err;
    EXPECT_EQ(odd.err.find('\x1b'), std::string::npos) << odd.err;
  }
  EXPECT_EQ(Snapshot(), before);

  // Blanks around a name are trimmed before it is stored, as on the settings page.
  const Result trimmed = Run({"add-account", "  Carl "});
  // The stored name is "Carl", without the blanks that were typed around it.
  EXPECT_EQ(trimmed.status, 0) << trimmed.err;
  EXPECT_NE(trimmed.out.find(": Carl\n"), std::string::npos) << trimmed.out;
  // The name is found again the way it was typed, blanks and all.
  EXPECT_EQ(Run({"records", " carl  "}).status, 0);
  // A name of blanks alone exits 2 for delete-account as it does for add-account.
  const Result blank = Run({"delete-account", "   "});
  EXPECT_EQ(blank.status, 2);
  // "Carl " still matches the stored Carl; the later records run exits 1, which shows the account
  // is gone.
  EXPECT_EQ(Run({"delete-account", "Carl "}).status, 0);
  EXPECT_EQ(Run({"records", "Carl"}).status, 1);
}

// Every case must exit 2, print nothing on stdout, give one stderr line and change no file; the
// 256-character name and patient sit one past the 255 that LongestNameIsAccepted allows, and the
// cases also cover 2023-02-29, a repeated --unit, a newline and a 0xff byte.
TEST_F(Cli, BadArgumentsTouchNothing) {
  Add({"Ann"});
  const auto before = Snapshot();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"accounts", "extra"},
      {"accounts", "--verbose"},
      {"add-account"},
      {"add-account", "Bob", "Carl"},
      {"add-account", "Bob", "--language", "3"},
      {"add-account", "Bob", "--language", "-1"},
      {"add-account", "Bob", "--language", "1x"},
      {"add-account", "Bob", "--unit", "2"},
      {"add-account", "Bob", "--unit", ""},
      {"add-account", "Bob", "--unit", "0", "--unit", "1"},
      {"add-account", "Bob", "--birthdate", "2023-02-29"},
      {"add-account", "Bob", "--birthdate", "1980/01/01"},
      {"add-account", "Bob", "--birthdate", "1980-1-1"},
      {"add-account", "Bob", "--female=yes"},
      {"add-account", "Bob", "--patient"},
      {"add-account", "Bob", "--patient", std::string(256, 'x')},
      {"add-account", std::string(256, 'b')},
      {"add-account", "Bob\nCarl"},
      {"add-account", "Bob\xff"},
      {"delete-account"},
      {"delete-account", "Ann", "Bob"},
      {"delete-account", "Ann", "--force"},
      {"delete-account", ""},
      {"delete-account", "Ann\xff"},
      {"records", ""},
      {"records", "Ann\xff"},
      {"records", "Ann", "--year", "abc"},
      {"records", "Ann", "--year", "99999"},
      {"records", "Ann", "--year"},
      {"records"},
  };
  for (const auto& args : cases) {
    std::string shown;
    // Each argument is cut to 20 characters, so the 256-character cases stay readable in failure
    // messages; the trailing space separates the arguments.
    for (const auto& arg : args) shown += arg.substr(0, 20) + " ";
    const Result result = Run(args);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(LineCount(result.err), 1u) << shown << result.err;
    EXPECT_EQ(Snapshot(), before) << shown;
  }

  // A missing documents folder is not created.
  const Result result = Run({"--documents", (m_root / "nowhere").string(), "add-account", "Bob"}, {}, false);
  // withDocuments is false, so the only --documents option is the one naming the missing folder.
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(fs::exists(m_root / "nowhere"));
}

// 255 characters is the longest name and patient accepted; 256 is refused in
// BadArgumentsTouchNothing.
TEST_F(Cli, LongestNameIsAccepted) {
  const std::string name(255, 'n');
  Add({name, "--patient", std::string(255, '7')});
  const Result listed = Run({"accounts"});
  EXPECT_NE(listed.out.find("1\t" + name + "\t"), std::string::npos);
}

// Ann (unit 1) is seeded through CStore with files for 2013 and 2014 and a year range that reaches
// 2015; the missing 2015 file still lets records exit 0.
TEST_F(Cli, RecordsInTheAccountsUnit) {
  Add({"Ann", "--unit", "1"});
  Add({"Bob"});
  {
    CStore store = Store();
    auto accounts = store.LoadAccounts(0);
    CAccount* ann = accounts->FindAccount(1);
    ann->Info().m_nFirstYear = 2013;
    ann->Info().m_nLastYear = 2015;  // no file for 2015
    // put wraps one TestValue in a CTestData and appends it to the given year list.
    auto put = [](CTestDataList& list, int32_t category, int32_t recordNo, float value, CDateTime when,
                  std::u16string remark = u"") {
      TestValue v{category, recordNo, value, when, remark};
      list.AddTail(std::make_unique<CTestData>(v));
    };
    auto y2013 = std::make_unique<CTestDataList>();
    // Ann's unit is 1, so the stored 99.0 is printed as " 5.50", and the tab in the remark is
    // printed as backslash-t, so the tab-separated columns stay aligned.
    put(*y2013, 0, 7, 99.0f, CDateTime::FromParts(2013, 12, 31, 23, 15, 0), u"after\tdinner");
    auto y2014 = std::make_unique<CTestDataList>();
    put(*y2014, 1, 8, 5.6f, CDateTime::FromParts(2014, 1, 2, 7, 5, 0));
    // The stored -1.0 is printed as "Low" rather than as a number.
    put(*y2014, 0, 9, -1.0f, CDateTime::FromParts(2014, 1, 3, 8, 30, 0), u"王小明");
    put(*y2014, 12, 10, 4.2f, CDateTime::FromParts(2014, 1, 4, 9, 0, 0));
    // SaveYear takes each list by unique_ptr; SaveAccounts then stores the changed first and last
    // years.
    ASSERT_TRUE(store.SaveYear(ann, 2013, std::move(y2013)));
    ASSERT_TRUE(store.SaveYear(ann, 2014, std::move(y2014)));
    ASSERT_TRUE(store.SaveAccounts(*accounts));
  }
  // Every records output starts with this header, even when no rows follow.
  const std::string header = "year\tpos\tcategory\trecord\ttime\tvalue\tremark\n";
  const std::string rows2014 =
      "2014\t0\tUric Acid\t8\t2014-01-02 07:05:00\t 0.33\t\n"
      "2014\t1\tGlucose\t9\t2014-01-03 08:30:00\tLow\t王小明\n"
      "2014\t2\tRisk Factor 1\t10\t2014-01-04 09:00:00\t 4.20\t\n";

  Result result = Run({"records", "ann"});  // names are matched without regard to case
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, header + "2013\t0\tGlucose\t7\t2013-12-31 23:15:00\t 5.50\tafter\\tdinner\n" + rows2014);
  EXPECT_EQ(result.err, "");

  result = Run({"records", "Ann", "--year", "2014"});
  EXPECT_EQ(result.out, header + rows2014);
  // The --year=2012 form is accepted as well; a year with no records gives the header alone and
  // exit 0, as Bob with no records does.
  result = Run({"records", "Ann", "--year=2012"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, header);
  result = Run({"records", "Bob"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, header);

  // An unknown name exits 1 and the message quotes the name.
  result = Run({"records", "Carl"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tellumar-cli: no account named 'Carl'\n");

  // Deleting the account takes its record files with it.
  const CStore store = Store();
  // The year file paths come from a CStore made before the delete, so they can be checked after
  // Ann's entry is gone.
  ASSERT_EQ(Run({"delete-account", "Ann"}).status, 0);
  EXPECT_FALSE(fs::exists(store.YearFilePath(1, 2013)));
  EXPECT_FALSE(fs::exists(store.YearFilePath(1, 2014)));
}

// Two glucose records are saved for 2014 and the file then loses its last 10 bytes; the first
// record is still printed, and the run exits 1 with one error line naming the file.
TEST_F(Cli, DamagedRecordFileShowsWhatWasReadBeforeTheDamage) {
  Add({"Ann"});
  CStore store = Store();
  {
    auto accounts = store.LoadAccounts(0);
    CAccount* ann = accounts->FindAccount(1);
    ann->Info().m_nFirstYear = ann->Info().m_nLastYear = 2014;
    auto list = std::make_unique<CTestDataList>();
    for (int day = 1; day <= 2; ++day) {
      TestValue v{kGlucose, day, 100.0f + day, CDateTime::FromParts(2014, 3, day, 7, 0, 0), u""};
      list->AddTail(std::make_unique<CTestData>(v));
    }
    ASSERT_TRUE(store.SaveYear(ann, 2014, std::move(list)));
    ASSERT_TRUE(store.SaveAccounts(*accounts));
  }
  const std::string whole = ReadWholeFile(store.YearFilePath(1, 2014));
  {
    std::ofstream cut(store.YearFilePath(1, 2014), std::ios::binary | std::ios::trunc);
    cut << whole.substr(0, whole.size() - 10);  // the second record is cut short
  }
  const Result result = Run({"records", "Ann"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "year\tpos\tcategory\trecord\ttime\tvalue\tremark\n"
                        "2014\t0\tGlucose\t1\t2014-03-01 07:00:00\t101\t\n");
  EXPECT_EQ(LineCount(result.err), 1u);
  EXPECT_NE(result.err.find("TD00000001.pld is damaged"), std::string::npos) << result.err;
}

TEST_F(Cli, DamagedAccountFileIsReportedAndNotRewritten) {
  Add({"Ann"});
  Add({"Bob"});
  const std::string whole = ReadWholeFile(AccountFile());
  const std::string damaged = whole.substr(0, whole.size() - 40);  // Bob's account is cut short
  {
    std::ofstream cut(AccountFile(), std::ios::binary | std::ios::trunc);
    cut << damaged;
  }

  Result result = Run({"accounts"});
  // Ann, read before the damage, is still listed, yet the exit is nonzero; the second run fails
  // the same way, so the first run did not repair the file.
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.out.find("1\tAnn\t"), std::string::npos);
  EXPECT_EQ(LineCount(result.err), 1u);
  EXPECT_NE(result.err.find("Account.pld is damaged"), std::string::npos) << result.err;
  result = Run({"accounts"});
  EXPECT_NE(result.status, 0);

  // Writing commands refuse to work on a damaged account file and say that nothing was changed.
  result = Run({"add-account", "Carl"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;
  result = Run({"delete-account", "Ann"});
  EXPECT_NE(result.status, 0);

  // Nothing is written: neither the account file nor a copy of it on every look (the writing
  // commands only made the lock file).
  EXPECT_EQ(ReadWholeFile(AccountFile()), damaged);
  // Only Account.pld and the lock file may exist in that folder, so any backup or temporary copy
  // would fail here.
  for (const auto& entry : fs::directory_iterator(AccountFile().parent_path()))
    EXPECT_TRUE(entry.path().filename() == "Account.pld" || entry.path().filename() == kStoreLockName)
        << entry.path();
}

// Ann has an empty 2013 file, and her 2014 path is made a folder with content, which unlinking
// cannot remove.
TEST_F(Cli, DeletingKeepsTheAccountWhileAnyOfItsFilesRemains) {
  Add({"Ann"});
  Add({"Bob"});
  CStore store = Store();
  {
    auto accounts = store.LoadAccounts(0);
    ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2013, std::make_unique<CTestDataList>()));
  }
  // Something in the record file's place that no unlink removes, whoever runs the test.
  const fs::path stuck = store.YearFilePath(1, 2014);
  fs::create_directories(stuck / "inside");
  Result result = Run({"delete-account", "Ann"});
  // The delete exits 1, names the path that stayed, prints nothing on stdout and keeps Ann listed.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tellumar-cli: the account was not deleted: these record files could not be removed: " +
                            stuck.string() + "\n");
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_NE(Run({"accounts"}).out.find("1\tAnn\t"), std::string::npos);

  // Once the file can go, so does the account, and its id is not handed out again.
  fs::remove_all(stuck);
  // With the folder gone the delete succeeds and removes the 2013 file too; Carl then gets id 3,
  // not a reused 1.
  result = Run({"delete-account", "Ann"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(store.YearFilePath(1, 2013)));
  Add({"Carl"});
  EXPECT_NE(Run({"accounts"}).out.find("3\tCarl\t"), std::string::npos);
}

// Ann's id and the next id are both set to INT32_MAX, so add-account has no free id; it must exit
// 1 and change no file.
TEST_F(Cli, NoAccountWhenEveryIdIsTaken) {
  Add({"Ann"});
  {
    CStore store = Store();
    auto accounts = store.LoadAccounts(0);
    accounts->FindAccount(1)->Info().m_nAccountId = INT32_MAX;
    accounts->m_nNextAccountId = INT32_MAX;
    ASSERT_TRUE(store.SaveAccounts(*accounts));
  }
  const auto before = Snapshot();
  const Result result = Run({"add-account", "Bob"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tellumar-cli: No account number is left for a new user.\n");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Cli, ADamagedRecordFileIsCopiedOnceWhenADownloadReplacesItAndSaidInTheAccountsLanguage) {
  Add({"Ann", "--language", "1"});
  // An empty port means the simulated meter did not start, so the test stops there.
  test::MeterSim sim(m_root / "sim", {"--model", "orlanth", "--seed", "7", "--count", "20"});
  ASSERT_FALSE(sim.Port().empty());
  Result download = Run({"download", "Ann", "--port", sim.Port()});
  ASSERT_EQ(download.status, 0) << download.err;

  CStore store = Store();
  const AccountInfo ann = store.LoadAccounts(0)->FindAccount(1)->Info();
  // The year is read back after the download because the simulated records decide which year file
  // exists.
  const int year = ann.m_nLastYear;
  const fs::path file = store.YearFilePath(1, year);
  const std::string whole = ReadWholeFile(file);
  const std::string damaged = whole.substr(0, whole.size() - 10);
  // The unnamed ofstream writes and closes at the end of this statement, before any run reads the
  // file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
  // Lists each file in the record folder whose name contains ".damaged-".
  auto copies = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
      if (entry.path().filename().string().find(".damaged-") != std::string::npos) found.push_back(entry.path());
    return found;
  };

  // Three records runs on the damaged file each exit 1 and create no copy.
  for (int look = 0; look < 3; ++look) EXPECT_EQ(Run({"records", "Ann"}).status, 1);
  EXPECT_TRUE(copies().empty());  // looking copies nothing

  download = Run({"download", "Ann", "--port", sim.Port()});
  EXPECT_EQ(download.status, 0) << download.err;
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_EQ(ReadWholeFile(copies()[0]), damaged);
  // The expected note is built from the Traditional Chinese string for language 1, with %1
  // replaced by the year and %2 by the copy's file name.
  std::u16string note = GetString(kStrDamagedYearCopied + kLanguageTraditionalChinese);
  note.replace(note.find(u"%1"), 2, FromUtf8(std::to_string(year)));
  note.replace(note.find(u"%2"), 2, FromUtf8(copies()[0].filename().string()));
  EXPECT_NE(download.out.find(ToUtf8(note)), std::string::npos) << download.out;
  EXPECT_EQ(download.out.find("(the record file"), std::string::npos) << download.out;  // no English note

  // The file is whole again: the next download copies nothing and notes nothing.
  download = Run({"download", "Ann", "--port", sim.Port()});
  EXPECT_EQ(download.status, 0) << download.err;
  EXPECT_EQ(copies().size(), 1u);
  // The Traditional Chinese note text does not appear in this download's output.
  EXPECT_EQ(download.out.find("已損壞"), std::string::npos) << download.out;
  // records succeeds once the download has rewritten the file whole.
  EXPECT_EQ(Run({"records", "Ann"}).status, 0);
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAnError) {
  Add({"Ann"});
  // On Linux every write to /dev/full fails, so the binary must report that its output could not
  // be written and exit 1.
  const Result result = Run({"accounts"}, {}, true, "/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tellumar-cli: could not write the output\n");
}

// HOME and XDG_CONFIG_HOME point at a temporary home, and no --documents is passed, so the binary
// falls back to its default folder under home/Documents; LANGUAGE zh_TW gives new accounts
// language 1.
TEST_F(Cli, DefaultDocumentsFolderAndSystemLanguage) {
  const fs::path home = m_root / "home";
  fs::create_directories(home / "Documents");
  const std::map<std::string, std::string> env = {
      {"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"LANGUAGE", "zh_TW"}};
  Result result = Run({"add-account", "王小明"}, env, false);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "created account 1: 王小明\n");
  EXPECT_TRUE(fs::exists(home / "Documents/QVR/Sorvandix R-Ezazev Udazov/Account.pld"));
  result = Run({"accounts"}, env, false);
  EXPECT_NE(result.out.find("1\t王小明\t\t1\tmg/dL\t"), std::string::npos) << result.out;  // Traditional Chinese
}

TEST_F(Cli, HelpListsEveryCommand) {
  // --help needs no documents folder; it must exit 0 and name each of the four commands.
  const Result result = Run({"--help"}, {}, false);
  EXPECT_EQ(result.status, 0);
  for (const char* command : {"accounts", "add-account", "delete-account", "records"})
    EXPECT_NE(result.out.find(command), std::string::npos) << command;
}

}  // namespace
}  // namespace tellumar
