/*
 * Tests a store that keeps an account file and per-year record files under a documents folder. The
 * fixture makes a fresh temporary root for each test and removes it afterwards. Helpers read and
 * write raw bytes so tests can build, cut or compare files byte by byte. The tests cover the
 * folder and file modes the store sets, how damaged files are read up to the damage, the one-time
 * copy kept before a damaged file is replaced, account id rules, the store lock, and how the
 * documents folder is found from the user-dirs settings.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "ByteBuilder.h"
#include "store/Archive.h"
#include "store/Store.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;
using test::ByteBuilder;

// Reads the whole file as raw bytes. If the file cannot be opened, the stream reads nothing and
// the result is empty.
std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's contents with exactly these bytes, because of trunc. Tests use it to plant
// hand-built files or to write back a copy cut short.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lists the names in one folder, without going into subfolders. They are sorted so that
// comparisons with expected vectors do not depend on the order the directory is read in.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Finds every entry whose name contains ".damaged-". The result is unsorted, so callers only count
// the copies or search them by content.
std::vector<fs::path> DamagedCopies(const fs::path& folder) {
  std::vector<fs::path> copies;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) copies.push_back(e.path());
  return copies;
}

// Masks st_mode with 07777 to keep the permission, setuid, setgid and sticky bits and drop the
// file type. A failing stat is recorded as a test failure, but the function still returns, giving
// 0 from the zeroed struct.
mode_t Mode(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Fixture giving each test its own unique root. The Documents folder inside the root is not
// created here, so the first load in a test is what creates the store's folders.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer. Afterwards
    // tmpl holds the path of the folder it created.
    std::string tmpl = (fs::temp_directory_path() / "tellumar-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    m_docs = m_root / "Documents";
  }
  // Removes the whole root, including any folders a test made. It relies on the test having
  // restored write permission wherever it took it away.
  void TearDown() override { fs::remove_all(m_root); }

  // Each call builds a new CStore over the same folder. Tests use a second instance to act as a
  // separate reader or holder.
  CStore Store() const { return CStore(m_docs.string()); }
  // The folder under Documents where the store keeps Account.pld and the year folders. Tests check
  // for this exact path.
  fs::path Data() const { return m_docs / "QVR" / "Sorvandix R-Ezazev Udazov"; }

  // Builds an account from MakeDefaultAccountInfo(0, false) with only the name changed. The id is
  // given later by AddAccount.
  static std::unique_ptr<CAccount> User(const std::u16string& name) {
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_strName = name;
    return std::make_unique<CAccount>(info);
  }

  // Builds a sorted list with one record per number n, with value 100 + n and a date value of the
  // base date plus n/1440. For example, n = 2 gives value 102 and adds 2/1440 to m_dt, so the
  // records keep distinct, ordered dates.
  static std::unique_ptr<CTestDataList> Records(std::initializer_list<int32_t> recordNos) {
    auto list = std::make_unique<CTestDataList>();
    for (int32_t n : recordNos) {
      TestValue v;
      v.m_nRecordNo = n;
      v.m_fValue = 100.0f + static_cast<float>(n);
      v.m_dtTest = CDateTime::FromParts(2014, 3, 1, 8) ;
      v.m_dtTest.m_dt += n / 1440.0;
      list->InsertSorted(std::make_unique<CTestData>(v));
    }
    return list;
  }

  // Returns the record numbers in list order, so tests can see which records survived a damaged
  // read.
  static std::vector<int32_t> RecordNos(const CTestDataList& list) {
    std::vector<int32_t> out;
    for (const auto& r : list) out.push_back(r->Value().m_nRecordNo);
    return out;
  }

  fs::path m_root;
  fs::path m_docs;
};

// The account file of a new store: the placeholder alone, English, born today (UTC).
std::vector<uint8_t> NewStoreAccountFile() {
  // Expected bytes of the account file of a new store. The date field is taken from the clock when
  // this runs, so the comparison assumes the save and this call fall on the same UTC day.
  ByteBuilder b;
  b.i32(1).u16(1).classDesc("CAccount");
  b.i32(0).i32(-1).i32(-1).date(0, 0.0).wstr(u"").wstr(u"").i32(0).date(0, CDateTime::TodayUtc().m_dt);
  b.raw({1}).i32(0).wstr(u"").i32(0).wstr(u"").i32(0).i32(0);
  // Fourteen slot values, one for each entry of m_nSlotTime, which the validation test indexes
  // from 0 to 13.
  for (int32_t s : {12, 16, 16, 20, 20, 24, 24, 30, 30, 36, 36, 40, 40, 12}) b.i32(s);
  for (double d : {240.0, 80.0, 70.0, 130.0, 100.0, 180.0}) b.f64(d);
  return b.bytes;
}

// Sets the umask for one test and gives the old one back on every way out of it.
class UmaskScope {
 public:
  // umask returns the previous mask. It is saved here and put back by the destructor, so an ASSERT
  // that leaves the test early still restores it.
  explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
  ~UmaskScope() { ::umask(m_old); }

 private:
  mode_t m_old;
};

TEST_F(StoreTest, FirstStartMakesTheFoldersAndThe197ByteAccountFile) {
  // With a umask of 0, the modes checked below are exactly what the store asks for. They are not
  // narrowed by the process mask.
  UmaskScope mask(0);
  CStore store = Store();
  LoadProblem problem;
  // With no account file, the load gives only the placeholder: id 0, next id 1 and no current
  // account (-1).
  auto list = store.LoadAccounts(0, &problem);
  EXPECT_FALSE(problem.damaged);
  EXPECT_TRUE(fs::is_directory(Data()));
  EXPECT_FALSE(fs::exists(Data() / "Account.pld"));  // nothing is written before exit
  EXPECT_EQ(Mode(m_docs / "QVR"), 0700u);
  EXPECT_EQ(Mode(Data()), 0700u);
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->m_nNextAccountId, 1);
  EXPECT_EQ(list->m_nCurrentAccountId, -1);
  EXPECT_EQ(list->GetAt(0).Info().m_nAccountId, 0);

  // SaveAccounts empties the list in memory once it has written it, which the count of 0 checks.
  // WriteAccounts, by contrast, keeps the accounts.
  EXPECT_TRUE(store.SaveAccounts(*list));
  EXPECT_EQ(list->GetCount(), 0u);
  const auto bytes = FileBytes(Data() / "Account.pld");
  EXPECT_EQ(bytes.size(), 197u);
  EXPECT_EQ(bytes, NewStoreAccountFile());
  EXPECT_EQ(Mode(Data() / "Account.pld"), 0600u);
  // Only the account file remains, so whatever the save wrote to first has been renamed or
  // removed.
  EXPECT_EQ(Names(Data()), std::vector<std::string>{"Account.pld"});  // no temporary file left
}

TEST_F(StoreTest, PlaceholderFollowsTheSystemLanguage) {
  // For 1000 and 2000, the placeholder's language is system / 1000, giving 1 and 2. The test unit
  // is 1 only for 2000, and the offset reported is the system value itself.
  for (int32_t system : {1000, 2000}) {
    auto list = Store().LoadAccounts(system);
    const AccountInfo& p = list->GetAt(0).Info();
    EXPECT_EQ(list->m_nSystemLanguage, system);
    EXPECT_EQ(p.m_nLanguage, system / 1000);
    EXPECT_EQ(p.m_nTestUnit, system == 2000 ? 1 : 0);
    EXPECT_EQ(list->GetLanguageOffset(), system);
  }
}

TEST_F(StoreTest, RecordFileIsThe45ByteExample) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  // Adds Ann with the explicit id 3, which names her record file TD00000003.pld.
  accounts->AddAccount(User(u"Ann"), 3);
  const CAccount* ann = accounts->FindAccount(3);

  std::unique_ptr<CTestDataList> list;
  // Loading a year that has no file succeeds and gives an empty list.
  ASSERT_TRUE(store.LoadYear(ann, 2014, list));
  ASSERT_TRUE(list && list->IsEmpty());
  TestValue v;
  v.m_nCategory = kGlucose;
  v.m_nRecordNo = 5;
  v.m_fValue = 105.0f;
  v.m_dtTest = CDateTime::FromParts(2014, 12, 31, 8, 30);
  EXPECT_EQ(list->InsertSorted(std::make_unique<CTestData>(v)), 0);
  // SaveYear takes ownership of the list. The same unique_ptr is filled again by the LoadYear
  // further down.
  ASSERT_TRUE(store.SaveYear(ann, 2014, std::move(list)));

  // The exact 45 bytes the writer must produce for this one record.
  const std::vector<uint8_t> expected = {
      0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C',  'T',  'e',  's',  't',  'D',  'a',
      't',  'a',  0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55,
      0x55, 0x55, 0x55, 0x8B, 0x82, 0xE4, 0x40, 0x00, 0x00, 0xD2, 0x42, 0xFF, 0xFE, 0xFF, 0x00};
  const fs::path file = Data() / "2014" / "TD00000003.pld";
  EXPECT_EQ(FileBytes(file), expected);
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Mode(Data() / "2014"), 0700u);

  ASSERT_TRUE(store.LoadYear(ann, 2014, list));
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->GetAt(0).Value().m_dtTest, v.m_dtTest);
  EXPECT_EQ(list->GetAt(0).Value().m_fValue, 105.0f);

  // An empty list is the two bytes 00 00.
  list->RemoveAll();
  ASSERT_TRUE(store.SaveYear(ann, 2014, std::move(list)));
  EXPECT_EQ(FileBytes(file), (std::vector<uint8_t>{0x00, 0x00}));
}

// A load with no file still creates the year folder, but leaves it empty. A null account, or a
// null list to save, makes the call fail.
TEST_F(StoreTest, LoadYearWithoutAFileLeavesAnEmptyFolder) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  std::unique_ptr<CTestDataList> list;
  LoadProblem problem;
  ASSERT_TRUE(store.LoadYear(accounts->FindAccount(1), 2013, list, &problem));
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_FALSE(problem.damaged);
  EXPECT_TRUE(fs::is_directory(Data() / "2013"));
  EXPECT_TRUE(fs::is_empty(Data() / "2013"));

  EXPECT_FALSE(store.LoadYear(nullptr, 2013, list));
  EXPECT_FALSE(store.SaveYear(nullptr, 2013, Records({1})));
  EXPECT_FALSE(store.SaveYear(accounts->FindAccount(1), 2013, nullptr));
}

// Ann gets id 1 and Bob id 2. Removing Ann and saving stores next id 3, so Carl, added after
// reloading, gets 3 and not Ann's freed 1.
TEST_F(StoreTest, AccountIdsAreNeverReused) {
  {
    CStore store = Store();
    auto list = store.LoadAccounts(0);
    list->AddAccount(User(u"Ann"), -1);
    list->AddAccount(User(u"Bob"), -1);
    EXPECT_EQ(list->FindAccountIdByName(u"Bob"), 2);
    list->RemoveAccount(list->FindAccountIdByName(u"Ann"));
    ASSERT_TRUE(store.SaveAccounts(*list));
  }
  CStore store = Store();
  auto list = store.LoadAccounts(0);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->m_nNextAccountId, 3);
  list->AddAccount(User(u"Carl"), -1);
  EXPECT_EQ(list->FindAccountIdByName(u"Carl"), 3);
  // WriteAccounts keeps the accounts in memory.
  ASSERT_TRUE(store.WriteAccounts(*list));
  EXPECT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(Store().LoadAccounts(0)->FindAccountIdByName(u"Carl"), 3);
}

// Deleting affects only the given account's file for that year. It returns false when that year
// has no file or the account id is unknown, and it leaves the emptied year folder in place.
TEST_F(StoreTest, DeleteYearFileRemovesOnlyThatAccountsFiles) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  accounts->AddAccount(User(u"Bob"), -1);
  const CAccount* ann = accounts->FindAccount(1);
  const CAccount* bob = accounts->FindAccount(2);
  ASSERT_TRUE(store.SaveYear(ann, 2012, Records({1})));
  ASSERT_TRUE(store.SaveYear(ann, 2014, Records({2})));
  ASSERT_TRUE(store.SaveYear(bob, 2013, Records({3})));
  ASSERT_TRUE(store.SaveYear(bob, 2014, Records({4})));

  EXPECT_TRUE(store.DeleteYearFile(*accounts, 1, 2012));
  EXPECT_FALSE(store.DeleteYearFile(*accounts, 1, 2013));  // no file that year: nothing deleted
  EXPECT_TRUE(store.DeleteYearFile(*accounts, 1, 2014));
  EXPECT_FALSE(store.DeleteYearFile(*accounts, 7, 2014));  // no such account
  EXPECT_TRUE(fs::is_directory(Data() / "2012"));
  EXPECT_EQ(Names(Data() / "2013"), std::vector<std::string>{"TD00000002.pld"});
  EXPECT_EQ(Names(Data() / "2014"), std::vector<std::string>{"TD00000002.pld"});
}

// Each case writes accounts, cuts bytes from the end of the file and reloads it. The first case
// keeps ids 0 and 5 and lifts next id from the stored 3 to 6, one above the highest id read. The
// second wrote no placeholder, so an empty-named one is added before 4. The third loses its only
// account to a one-byte cut and falls back to a default placeholder.
TEST_F(StoreTest, DamagedAccountFileKeepsWhatWasReadAndEveryByte) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;  // accounts written, in order
    int32_t storedNextId;
    size_t cut;                // bytes removed from the end
    std::vector<int32_t> expectedIds;
    int32_t expectedNextId;
    bool placeholderRead;
  } cases[] = {
      {"cut in the last account", {0, 5, 7}, 3, 10, {0, 5}, 6, true},
      {"no placeholder before the damage", {4, 9}, 10, 100, {0, 4}, 10, false},
      {"cut in the first account", {0}, 1, 1, {0}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_docs);
    CStore store = Store();
    {
      auto list = store.LoadAccounts(0);
      list->RemoveAll();
      // Names are "U" plus the id's digit; the placeholder with id 0 becomes "U0", which the
      // placeholderRead check looks for.
      for (int32_t id : c.ids) list->AddAccount(User(u"U" + std::u16string(1, char16_t(u'0' + id))), id);
      list->m_nNextAccountId = c.storedNextId;
      ASSERT_TRUE(store.WriteAccounts(*list));
    }
    const fs::path file = Data() / "Account.pld";
    auto damaged = FileBytes(file);
    damaged.resize(damaged.size() - c.cut);
    WriteBytes(file, damaged);

    LoadProblem problem;
    CStore reader = Store();
    auto list = reader.LoadAccounts(0, &problem);
    EXPECT_TRUE(problem.damaged);
    EXPECT_EQ(problem.reason, "unexpected end of file");
    EXPECT_EQ(problem.path, file.string());
    std::vector<int32_t> ids;
    for (const auto& a : *list) ids.push_back(a->Info().m_nAccountId);
    EXPECT_EQ(ids, c.expectedIds);
    EXPECT_EQ(list->GetAt(0).Info().m_strName, c.placeholderRead ? u"U0" : u"");
    EXPECT_EQ(list->m_nNextAccountId, c.expectedNextId);

    // The copy is made for a program that is about to replace the file, once.
    EXPECT_TRUE(problem.keptCopy.empty());
    // The first call makes the copy and records its path. The second call sees keptCopy set and
    // returns the same path without making another copy.
    ASSERT_TRUE(reader.KeepDamagedCopy(problem));
    ASSERT_FALSE(problem.keptCopy.empty());
    const std::string keptCopy = problem.keptCopy;
    ASSERT_TRUE(reader.KeepDamagedCopy(problem));
    EXPECT_EQ(problem.keptCopy, keptCopy);
    EXPECT_EQ(fs::path(problem.keptCopy).parent_path(), Data());
    // rfind with a start position of 0 returns 0 only when the name begins with the prefix.
    EXPECT_EQ(fs::path(problem.keptCopy).filename().string().rfind("Account.pld.damaged-", 0), 0u);
    EXPECT_EQ(FileBytes(problem.keptCopy), damaged);
    EXPECT_EQ(Mode(problem.keptCopy), 0600u);

    // Replacing the file after the copy was kept leaves the copy's bytes alone and adds no second
    // copy. The rewritten file then reads back without damage.
    ASSERT_TRUE(reader.SaveAccounts(*list));
    EXPECT_EQ(FileBytes(problem.keptCopy), damaged);
    EXPECT_EQ(DamagedCopies(Data()).size(), 1u);
    LoadProblem again;
    auto reread = Store().LoadAccounts(0, &again);
    EXPECT_FALSE(again.damaged);
    EXPECT_EQ(reread->GetCount(), c.expectedIds.size());
  }
}

// A two-byte file is damaged. The result is the same as a new store, with only the placeholder and
// next id 1, and the kept copy still holds the two bytes.
TEST_F(StoreTest, ShortAccountFileStartsLikeANewStore) {
  CStore store = Store();
  store.LoadAccounts(0);
  WriteBytes(Data() / "Account.pld", {0x05, 0x00});
  LoadProblem problem;
  auto list = store.LoadAccounts(0, &problem);
  EXPECT_TRUE(problem.damaged);
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->m_nNextAccountId, 1);
  ASSERT_TRUE(store.KeepDamagedCopy(problem));
  EXPECT_EQ(FileBytes(problem.keptCopy), (std::vector<uint8_t>{0x05, 0x00}));
}

// A folder in place of the account file cannot be copied. The save is then refused and the folder
// stays, while the list in memory is still emptied.
TEST_F(StoreTest, AnAccountFileThatCannotBeCopiedIsNeverReplaced) {
  CStore store = Store();
  store.LoadAccounts(0);
  fs::create_directory(Data() / "Account.pld");  // opens, but reads fail
  LoadProblem problem;
  auto list = store.LoadAccounts(0, &problem);
  EXPECT_TRUE(problem.damaged);
  EXPECT_FALSE(store.KeepDamagedCopy(problem));
  EXPECT_TRUE(problem.keptCopy.empty());
  EXPECT_FALSE(store.SaveAccounts(*list));
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_TRUE(fs::is_directory(Data() / "Account.pld"));
}

// Cutting 3 bytes from the end breaks only record 3, so records 1 and 2 are kept.
TEST_F(StoreTest, DamagedRecordFileKeepsEarlierRecordsAndACopy) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  const CAccount* ann = accounts->FindAccount(1);
  ASSERT_TRUE(store.SaveYear(ann, 2014, Records({1, 2, 3})));
  const fs::path file = Data() / "2014" / "TD00000001.pld";
  auto damaged = FileBytes(file);
  damaged.resize(damaged.size() - 3);
  WriteBytes(file, damaged);

  std::unique_ptr<CTestDataList> list;
  LoadProblem problem;
  ASSERT_TRUE(store.LoadYear(ann, 2014, list, &problem));
  EXPECT_EQ(RecordNos(*list), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(problem.damaged);
  EXPECT_EQ(problem.path, file.string());
  EXPECT_TRUE(problem.keptCopy.empty());  // copied when it is replaced, not when it is read

  // Moves the first record out of a temporary list; that list is destroyed at the end of the
  // statement.
  list->InsertSorted(std::move(Records({4})->begin()[0]));
  std::string keptCopy;
  // Replacing the damaged year file keeps a copy first and reports its path through keptCopy.
  ASSERT_TRUE(store.SaveYear(ann, 2014, std::move(list), &keptCopy));
  EXPECT_EQ(FileBytes(keptCopy), damaged);
  EXPECT_EQ(fs::path(keptCopy).filename().string().rfind("TD00000001.pld.damaged-", 0), 0u);
  EXPECT_EQ(Mode(keptCopy), 0600u);
  ASSERT_TRUE(store.LoadYear(ann, 2014, list, &problem));
  EXPECT_FALSE(problem.damaged);
  EXPECT_EQ(RecordNos(*list), (std::vector<int32_t>{1, 2, 4}));
  keptCopy.clear();
  // Once the file was read back whole, saving it makes no copy; keptCopy stays empty and the
  // folder still holds just one copy.
  ASSERT_TRUE(store.SaveYear(ann, 2014, std::move(list), &keptCopy));
  EXPECT_TRUE(keptCopy.empty());
  EXPECT_EQ(DamagedCopies(Data() / "2014").size(), 1u);
}

TEST_F(StoreTest, ReadingADamagedStoreLeavesNothingBehindAndWritingCopiesOnce) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  accounts->AddAccount(User(u"Bob"), -1);  // cut short below; Ann stays readable
  ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2014, Records({1, 2})));
  ASSERT_TRUE(store.WriteAccounts(*accounts));
  const fs::path accountFile = Data() / "Account.pld";
  const fs::path recordFile = Data() / "2014" / "TD00000001.pld";
  std::vector<uint8_t> damagedAccounts = FileBytes(accountFile);
  damagedAccounts.resize(damagedAccounts.size() - 5);
  WriteBytes(accountFile, damagedAccounts);
  std::vector<uint8_t> damagedRecords = FileBytes(recordFile);
  damagedRecords.resize(damagedRecords.size() - 3);
  WriteBytes(recordFile, damagedRecords);
  const auto dataNames = Names(Data());
  const auto yearNames = Names(Data() / "2014");

  CStore reader = Store();
  // Each of the three rounds loads both damaged files. No copy is made and the folder listings
  // stay as they were.
  for (int run = 0; run < 3; ++run) {  // reading again and again adds nothing
    LoadProblem problem;
    auto list = reader.LoadAccounts(0, &problem);
    EXPECT_TRUE(problem.damaged);
    EXPECT_TRUE(problem.keptCopy.empty());
    std::unique_ptr<CTestDataList> records;
    ASSERT_TRUE(reader.LoadYear(list->FindAccount(1), 2014, records, &problem));
    EXPECT_TRUE(problem.damaged);
    // The cut took record 2, so only record 1 is read.
    EXPECT_EQ(RecordNos(*records), (std::vector<int32_t>{1}));
  }
  EXPECT_EQ(Names(Data()), dataNames);
  EXPECT_EQ(Names(Data() / "2014"), yearNames);

  // Replacing a damaged file still keeps its bytes first.
  auto list = reader.LoadAccounts(0);
  std::unique_ptr<CTestDataList> records;
  ASSERT_TRUE(reader.LoadYear(list->FindAccount(1), 2014, records));
  // Each damaged file is replaced twice. Only the first replacement keeps a copy, so two copies
  // exist in the end: one of the accounts file and one of the records file.
  ASSERT_TRUE(reader.SaveYear(list->FindAccount(1), 2014, std::move(records)));
  ASSERT_TRUE(reader.WriteAccounts(*list));
  ASSERT_TRUE(reader.LoadYear(list->FindAccount(1), 2014, records));
  ASSERT_TRUE(reader.SaveYear(list->FindAccount(1), 2014, std::move(records)));
  ASSERT_TRUE(reader.WriteAccounts(*list));
  std::vector<std::vector<uint8_t>> copies;
  for (const fs::path& folder : {Data(), Data() / "2014"})
    for (const fs::path& copy : DamagedCopies(folder)) copies.push_back(FileBytes(copy));
  EXPECT_EQ(copies.size(), 2u);
  EXPECT_NE(std::find(copies.begin(), copies.end(), damagedAccounts), copies.end());
  EXPECT_NE(std::find(copies.begin(), copies.end(), damagedRecords), copies.end());
}

TEST_F(StoreTest, IncompleteWritesFailAndKeepTheOldFile) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  const CAccount* ann = accounts->FindAccount(1);
  ASSERT_TRUE(store.SaveYear(ann, 2014, Records({1, 2})));
  const fs::path file = Data() / "2014" / "TD00000001.pld";
  const auto before = FileBytes(file);

  // A file-size limit stands in for a full disk: writes stop part way.
  std::vector<int32_t> many;
  // A list of 1000 records, far larger than the file-size limit set below.
  for (int32_t i = 0; i < 1000; ++i) many.push_back(i);
  auto big = std::make_unique<CTestDataList>();
  for (int32_t n : many) {
    TestValue v;
    v.m_nRecordNo = n;
    v.m_dtTest = CDateTime(41700.0 + n);
    big->AddTail(std::make_unique<CTestData>(v));
  }
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so that crossing the limit makes the write fail with an error instead of
  // ending the test process.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, to 10000 bytes. The old limit and handler are restored right
  // after the save, before any checks.
  small.rlim_cur = 10000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = store.SaveYear(ann, 2014, std::move(big));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(big, nullptr);  // consumed all the same
  // The failed save leaves the old file's bytes as they were and leaves no other file in the year
  // folder.
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_EQ(Names(Data() / "2014"), std::vector<std::string>{"TD00000001.pld"});

  // A year "folder" that is a file cannot hold the record file.
  WriteBytes(Data() / "2015", {1});
  EXPECT_FALSE(store.SaveYear(ann, 2015, Records({1})));
}

TEST_F(StoreTest, OneByteRemarksReadInTheSystemCodePage) {
  CStore store = Store();
  // System language 1000 decides the code page the reader uses for remarks that carry no marker.
  auto accounts = store.LoadAccounts(1000);
  accounts->AddAccount(User(u"Ann"), -1);
  // A hand-built file with one record whose remark is stored as raw one-byte characters.
  const auto bytes = ByteBuilder()
                         .u16(1)
                         .classDesc("CTestData")
                         .i32(0).i32(1).date(0, 41700.0).f32(90.0f)
                         .raw({0x02, 0xA4, 0xFD})  // Big5, no marker
                         .bytes;
  fs::create_directories(Data() / "2014");
  WriteBytes(Data() / "2014" / "TD00000001.pld", bytes);
  std::unique_ptr<CTestDataList> list;
  ASSERT_TRUE(store.LoadYear(accounts->FindAccount(1), 2014, list));
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->GetAt(0).Value().m_strRemark, u"\u738B");
}

// Writes an account file holding the placeholder and users with the given ids, then lets `spoil`
// change the users' values before the file is written as they are.
void WriteAccountFile(CStore& store, int32_t nextId, std::initializer_list<int32_t> ids,
                      const std::function<void(AccountInfo&)>& spoil = {}) {
  // Starts from the loaded list, which already holds the placeholder with id 0, so the ids given
  // here are added after it.
  auto list = store.LoadAccounts(0);
  for (int32_t id : ids) {
    AccountInfo info = MakeDefaultAccountInfo(0, false);
    info.m_strName = u"U" + std::u16string(1, char16_t(u'0' + id % 10));
    // spoil changes the info before it is added, so the bad values reach the file as they are.
    if (spoil) spoil(info);
    list->AddAccount(std::make_unique<CAccount>(info), id);
  }
  list->m_nNextAccountId = nextId;
  // This ASSERT returns only from this helper, not from the calling test.
  ASSERT_TRUE(store.WriteAccounts(*list));
}

TEST_F(StoreTest, StoredValuesAreCheckedBeforeTheyAreTrusted) {
  const AccountInfo defaults = MakeDefaultAccountInfo(0, false);
  struct Case {
    const char* what;
    int32_t nextId;
    std::initializer_list<int32_t> ids;
    std::function<void(AccountInfo&)> spoil;
    std::vector<int32_t> expectedIds;
    int32_t expectedNextId;
  } cases[] = {
      {"next id 0 would give the placeholder's id again", 0, {}, {}, {0}, 1},
      {"negative next id", -7, {}, {}, {0}, 1},
      {"next id below the ids read", 2, {4}, {}, {0, 4}, 5},
      {"a user with the placeholder's id", 3, {1, 0}, {}, {0, 1, 3}, 4},
      {"a negative id", 3, {-2}, {}, {0, 3}, 4},
      {"an id used twice", 6, {5, 5}, {}, {0, 5, 6}, 7},
      {"language 3", 2, {1}, [](AccountInfo& a) { a.m_nLanguage = 3; }, {0, 1}, 2},
      {"language -1", 2, {1}, [](AccountInfo& a) { a.m_nLanguage = -1; }, {0, 1}, 2},
      {"unit 2", 2, {1}, [](AccountInfo& a) { a.m_nTestUnit = 2; }, {0, 1}, 2},
      {"slot 48", 2, {1}, [](AccountInfo& a) { a.m_nSlotTime[13] = 48; }, {0, 1}, 2},
      {"slot -1", 2, {1}, [](AccountInfo& a) { a.m_nSlotTime[0] = -1; }, {0, 1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_docs);
    CStore store = Store();
    WriteAccountFile(store, c.nextId, c.ids, c.spoil);
    const auto written = FileBytes(Data() / "Account.pld");

    LoadProblem problem;
    auto list = store.LoadAccounts(0, &problem);
    std::vector<int32_t> ids;
    for (const auto& a : *list) ids.push_back(a->Info().m_nAccountId);
    EXPECT_EQ(ids, c.expectedIds);
    EXPECT_EQ(list->m_nNextAccountId, c.expectedNextId);
    // Every case except the low next id marks the file as damaged.
    const bool spoiled = std::string(c.what) != "next id below the ids read";  // that one is no damage
    EXPECT_EQ(problem.damaged, spoiled);
    for (const auto& a : *list) {
      EXPECT_EQ(a->Info().m_nLanguage, defaults.m_nLanguage);
      EXPECT_EQ(a->Info().m_nTestUnit, defaults.m_nTestUnit);
      EXPECT_EQ(a->Info().m_nSlotTime, defaults.m_nSlotTime);
    }
    // The bytes as they were are kept before the file is replaced.
    ASSERT_TRUE(store.WriteAccounts(*list));
    const auto copies = DamagedCopies(Data());
    ASSERT_EQ(copies.size(), spoiled ? 1u : 0u);
    if (spoiled) {
      EXPECT_EQ(FileBytes(copies[0]), written);
    }
  }
}

TEST_F(StoreTest, IdsRunOutInsteadOfWrapping) {
  CStore store = Store();
  // With next id INT32_MAX - 1, Bob gets that id and Carl gets INT32_MAX. After that, no free id
  // is left.
  WriteAccountFile(store, INT32_MAX - 1, {1});
  auto list = store.LoadAccounts(0);
  list->AddAccount(User(u"Bob"), -1);
  list->AddAccount(User(u"Carl"), -1);
  EXPECT_EQ(list->FindAccountIdByName(u"Bob"), INT32_MAX - 1);
  EXPECT_EQ(list->FindAccountIdByName(u"Carl"), INT32_MAX);
  EXPECT_FALSE(list->HasFreeId());
  ASSERT_TRUE(store.WriteAccounts(*list));

  LoadProblem problem;
  auto reread = store.LoadAccounts(0, &problem);
  EXPECT_FALSE(problem.damaged);
  // After a reload, next id stays at INT32_MAX with no free id, instead of going past it; the file
  // is not flagged as damaged.
  EXPECT_EQ(reread->m_nNextAccountId, INT32_MAX);
  EXPECT_FALSE(reread->HasFreeId());
}

TEST_F(StoreTest, AccountYearsCoverEveryRecordFileAndIdsStayAboveThem) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  accounts->AddAccount(User(u"Bob"), -1);
  // Index 2 is Bob, after the placeholder and Ann.
  accounts->GetAt(2).Info().m_nFirstYear = accounts->GetAt(2).Info().m_nLastYear = 2013;
  ASSERT_TRUE(store.WriteAccounts(*accounts));
  // What a first download killed part way leaves: year files its account's years do not name.
  ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2015, Records({1})));
  ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2012, Records({2})));
  ASSERT_TRUE(store.SaveYear(accounts->FindAccount(2), 2011, Records({3})));
  // Files of an account whose entry never reached the account file.
  CAccount lost;
  lost.Info().m_nAccountId = 9;
  ASSERT_TRUE(store.SaveYear(&lost, 2014, Records({4})));
  fs::create_directories(Data() / "2016");  // a year folder with no file of anybody's
  // The 2016 folder holds only a damaged copy. Ann's last year stays 2015 below, so copies do not
  // count as record files.
  WriteBytes(Data() / "2016" / "TD00000001.pld.damaged-20160101-000000", {1});

  auto reread = store.LoadAccounts(0);
  const AccountInfo& ann = reread->FindAccount(1)->Info();
  const AccountInfo& bob = reread->FindAccount(2)->Info();
  // Ann's years widen to cover her files from 2012 to 2015. Bob's stored 2013 widens down to his
  // 2011 file.
  EXPECT_EQ(std::make_pair(ann.m_nFirstYear, ann.m_nLastYear), std::make_pair(2012, 2015));
  EXPECT_EQ(std::make_pair(bob.m_nFirstYear, bob.m_nLastYear), std::make_pair(2011, 2013));
  EXPECT_EQ(reread->m_nNextAccountId, 10);  // 9's files are never taken over
}

TEST_F(StoreTest, HoldingTheStoreRemovesWhatKilledWritersLeftBehind) {
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  ASSERT_TRUE(store.WriteAccounts(*accounts));
  ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2014, Records({1})));
  // Each leftover name ends in ".tmp-" plus six letters or digits. The kept names have no such
  // ending or a different length after ".tmp-".
  const std::vector<std::string> leftovers = {"Account.pld.tmp-a1B2c3", "2014/TD00000001.pld.tmp-Zz9xY0",
                                              "Account.pld.damaged-20141231-083000.tmp-000000"};
  const std::vector<std::string> kept = {"Account.pld.damaged-20141231-083000", "notes.tmp-1", "2014/x.tmp-abcdefg",
                                         "2014/TD00000001.pld"};
  for (const std::string& name : leftovers) WriteBytes(Data() / name, {1, 2, 3});
  // Planting only the missing names keeps the real record file's bytes.
  for (const std::string& name : kept)
    if (!fs::exists(Data() / name)) WriteBytes(Data() / name, {4});

  store.LoadAccounts(0);  // reading alone removes nothing
  for (const std::string& name : leftovers) EXPECT_TRUE(fs::exists(Data() / name)) << name;

  std::string error;
  // The leftovers are cleared when the lock is taken; the earlier read alone did not remove them.
  ASSERT_EQ(store.LockStore(std::chrono::milliseconds(0), error), CStoreLock::Outcome::acquired) << error;
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(Data() / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(Data() / name)) << name;
  EXPECT_EQ(Mode(store.LockFilePath()), 0600u);
}

TEST_F(StoreTest, OneHolderAtATime) {
  std::string error;
  auto first = std::make_unique<CStore>(Store());
  ASSERT_EQ(first->LockStore(std::chrono::milliseconds(0), error), CStoreLock::Outcome::acquired) << error;
  EXPECT_TRUE(first->HoldsStore());
  CStore second = Store();
  // Once another instance holds the store, the lock stays busy even with a 150 ms wait.
  EXPECT_EQ(second.LockStore(std::chrono::milliseconds(0), error), CStoreLock::Outcome::busy);
  EXPECT_EQ(second.LockStore(std::chrono::milliseconds(150), error), CStoreLock::Outcome::busy);
  EXPECT_FALSE(second.HoldsStore());
  first.reset();  // ending the holder frees the store
  EXPECT_EQ(second.LockStore(std::chrono::milliseconds(0), error), CStoreLock::Outcome::acquired) << error;

  // A folder nobody may write into has no lock to give.
  if (::geteuid() != 0) {
    const fs::path locked = m_root / "readonly";
    fs::create_directories(locked / "QVR" / "Sorvandix R-Ezazev Udazov");
    fs::permissions(locked / "QVR" / "Sorvandix R-Ezazev Udazov", fs::perms::owner_read | fs::perms::owner_exec);
    CStore readOnly(locked.string());
    EXPECT_EQ(readOnly.LockStore(std::chrono::milliseconds(0), error), CStoreLock::Outcome::failed);
    EXPECT_NE(error.find("Store.lock"), std::string::npos) << error;
    // Write permission is given back so TearDown can remove the folder.
    fs::permissions(locked / "QVR" / "Sorvandix R-Ezazev Udazov", fs::perms::owner_all);
  }
}

TEST_F(StoreTest, FileReaderReadsAYearOfThousandsOfRecordsAcrossItsBufferEdges) {
  // Built here byte by byte, not by the writer: 5000 records with remarks of changing lengths,
  // so that fields of every kind straddle the 4096-byte buffer edges, and one long remark whose
  // six-byte length form is cut by an edge.
  constexpr int kCount = 5000;
  constexpr size_t kLongFormSize = 6;  // FF FE FF FF and a WORD
  ByteBuilder file;
  file.u16(kCount);
  std::vector<std::u16string> remarks;
  bool longFormOnEdge = false;
  for (int i = 0; i < kCount; ++i) {
    // Only the first record carries the class descriptor; later records use a two-byte tag in its
    // place.
    if (i == 0) file.classDesc("CTestData");
    else file.u16(0x8001);
    file.i32(i % 14).i32(i + 1).date(0, 41640.0 + i / 20.0).f32(static_cast<float>(i) / 4.0f);
    // Offset into the current buffer-sized block, just before the remark is written.
    const size_t intoBuffer = file.bytes.size() % CArchive::kBufferSize;
    // Remarks of 0 to 6 characters, with the letter cycling, shift later fields across the edges.
    std::u16string remark(static_cast<size_t>(i % 7), static_cast<char16_t>(u'a' + i % 26));
    // True when the six-byte length form would start within its last six bytes, so a buffer edge
    // splits it. For example, an offset of 4093 with 4096-byte buffers leaves 3 bytes before the
    // edge.
    if (!longFormOnEdge && intoBuffer > CArchive::kBufferSize - kLongFormSize) {
      longFormOnEdge = true;
      remark.assign(300, u'\u8840');
      file.raw({0xFF, 0xFE, 0xFF, 0xFF}).u16(static_cast<uint16_t>(remark.size()));
      for (char16_t c : remark) file.u16(c);
    } else {
      file.wstr(remark);
    }
    remarks.push_back(remark);
  }
  // Makes sure the six-byte form really did land on an edge.
  ASSERT_TRUE(longFormOnEdge);
  CStore store = Store();
  auto accounts = store.LoadAccounts(0);
  accounts->AddAccount(User(u"Ann"), -1);
  fs::create_directories(Data() / "2014");
  WriteBytes(Data() / "2014" / "TD00000001.pld", file.bytes);

  std::unique_ptr<CTestDataList> list;
  LoadProblem problem;
  ASSERT_TRUE(store.LoadYear(accounts->FindAccount(1), 2014, list, &problem));
  EXPECT_FALSE(problem.damaged) << problem.reason;
  ASSERT_EQ(list->GetCount(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    const TestValue& v = list->GetAt(static_cast<size_t>(i)).Value();
    ASSERT_EQ(v.m_nRecordNo, i + 1);
    ASSERT_EQ(v.m_nCategory, i % 14);
    ASSERT_EQ(v.m_dtTest.m_dt, 41640.0 + i / 20.0);
    ASSERT_EQ(v.m_fValue, static_cast<float>(i) / 4.0f);
    ASSERT_EQ(v.m_strRemark, remarks[static_cast<size_t>(i)]) << i;
  }
  // And the writer gives back the same bytes.
  ASSERT_TRUE(store.SaveYear(accounts->FindAccount(1), 2014, std::move(list)));
  // Equal bytes show the writer also uses the six-byte length form for the 300-character remark.
  EXPECT_EQ(FileBytes(Data() / "2014" / "TD00000001.pld"), file.bytes);
}

// Points HOME at the test root and clears XDG_CONFIG_HOME, so GetDocumentsFolder reads only files
// the test writes. The optional tells an unset variable apart from an empty one, so TearDown can
// restore each exactly.
class DocumentsFolderTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("HOME", m_root.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    StoreTest::TearDown();
  }
  // Writes user-dirs.dirs into the given config folder, overwriting the last case's file.
  void UserDirs(const fs::path& config, const std::string& text) {
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << text;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(DocumentsFolderTest, FollowsUserDirs) {
  const std::string home = m_root.string();
  // With no user-dirs file, the folder is HOME plus "/Documents".
  EXPECT_EQ(GetDocumentsFolder(), home + "/Documents");

  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       home + "/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", home + "/My \"Docs\""},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/Spaced\"\n", home + "/Spaced"},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/path\"\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", home + "/Documents"},
  };
  for (const auto& c : cases) {
    UserDirs(m_root / ".config", c.text);
    EXPECT_EQ(GetDocumentsFolder(), c.expected) << c.text;
  }

  // XDG_CONFIG_HOME moves the file.
  UserDirs(m_root / "cfg", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
  ::setenv("XDG_CONFIG_HOME", (m_root / "cfg").c_str(), 1);
  // Once XDG_CONFIG_HOME is set, the file is read from that folder instead of HOME/.config.
  EXPECT_EQ(GetDocumentsFolder(), home + "/Elsewhere");
}

}  // namespace
}  // namespace tellumar
