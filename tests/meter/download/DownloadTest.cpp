// The download procedure end to end: the real termios link against a simulated meter on a pty,
// results stored in a temporary store.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "DownloadFixture.h"
#include "text/StringTable.h"

namespace tellumar::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::FaultTarget;
using sim::SimModel;
using Cells = std::array<std::u16string, 5>;

// Results of 2009 and 2010 interleaved, every category, two panels (the second with HDL 0).
// Record numbers differ from the positions, so the index column and the running number of the
// status line cannot be mistaken for each other.
constexpr const char* kFramedMeter =
    "0,7,2009-12-31 23:59,99\n"
    "0,9,2010-01-01 00:00,120\n"
    "1,1,2010-03-04 07:30,56\n"
    "2,1,2009-05-05 10:10,200\n"
    "3,1,2010-06-01 08:00,50\n"
    "4,1,2010-06-01 08:05,150\n"
    "5,1,2010-07-07 07:07,200/50/150\n"
    "5,7,2009-07-07 07:07,180/0/100\n"
    "6,1,2010-08-08 08:08,14\n";
constexpr int kFramedRows = 13;

struct Expected {
  int32_t category;
  int32_t recordNo;
  const char* when;  // yyyy-mm-dd hh:mm
  float value;
};

std::string When(const CDateTime& dt) {
  int y, mo, d, h, mi, s;
  if (!dt.GetParts(y, mo, d, h, mi, s)) return "invalid";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
  return text;
}

void ExpectRecords(const std::vector<TestValue>& stored, const std::vector<Expected>& expected) {
  ASSERT_EQ(stored.size(), expected.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(stored[i].m_nCategory, expected[i].category);
    EXPECT_EQ(stored[i].m_nRecordNo, expected[i].recordNo);
    EXPECT_EQ(When(stored[i].m_dtTest), expected[i].when);
    EXPECT_EQ(stored[i].m_fValue, expected[i].value);
    EXPECT_TRUE(stored[i].m_strRemark.empty());
  }
}

const float kInf = INFINITY;

class DownloadTest : public DownloadFixture {};

TEST_F(DownloadTest, FramedMeterEndToEnd) {
  const CDateTime before = Account().m_dtLastUpdate;
  RecordingObserver run = Download(Meter(SimModel::Orlanth, kFramedMeter));
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->outcome, DownloadOutcome::Completed);
  EXPECT_EQ(run.result->model, kModelOrlanth);
  EXPECT_FALSE(run.runningAtFinish);

  EXPECT_EQ(run.Frame(), (std::vector<std::string>{"clear", "model -1", "start off", "marquee on", "model 1",
                                                    "write-back", "marquee off", "start on", "finished"}));
  ASSERT_GE(run.statuses.size(), 4u);
  EXPECT_EQ(std::vector<std::u16string>(run.statuses.begin(), run.statuses.begin() + 4),
            (std::vector<std::u16string>{u"Detecting bluetooth function...", u"Bluetooth function is not ready",
                                         u"Detecting USB data transfer line", u"Connecting to meter..."}));
  // One status line per row, after it.
  EXPECT_EQ(run.statuses.size(), 4u + kFramedRows);
  EXPECT_EQ(run.statuses[4], u"Download 1 Glucose data (2009/12/31 ~ 2009/12/31)");
  EXPECT_EQ(run.statuses[5], u"Download 2 Glucose data (2009/12/31 ~ 2010/01/01)");
  EXPECT_EQ(run.statuses[4 + 3], u"Download 1 Cholesterol data (2009/05/05 ~ 2010/03/04)");  // earlier date
  EXPECT_EQ(run.statuses.back(), u"Download 1 Hemoglobin data (2009/05/05 ~ 2010/08/08)");
  EXPECT_EQ(run.statuses[4 + 9], u"Download 2 Multi-function data (2009/05/05 ~ 2010/07/07)");
  EXPECT_EQ(run.statuses[4 + 11], u"Download 2 Multi-function data (2009/05/05 ~ 2010/07/07)");
  // Each row comes first, then its status line.
  const auto firstRow = std::find(run.log.begin(), run.log.end(), "row");
  ASSERT_GE(run.log.end() - firstRow, 2 * kFramedRows);
  for (int k = 0; k < kFramedRows; ++k) {
    EXPECT_EQ(firstRow[2 * k], "row") << k;
    EXPECT_EQ(firstRow[2 * k + 1], "status") << k;
  }

  ASSERT_EQ(run.rows.size(), static_cast<size_t>(kFramedRows));
  EXPECT_EQ(run.rows[0], (Cells{u"      7", u"Glucose", u"2009/12/31", u"23:59", u" 99"}));
  EXPECT_EQ(run.rows[1][0], u"      9");
  EXPECT_EQ(run.rows[2], (Cells{u"      1", u"Uric Acid", u"2010/3/4", u"07:30", u"5.6"}));
  EXPECT_EQ(run.rows[6], (Cells{u"      1", u"Cholesterol[MF]", u"2010/7/7", u"07:07", u"200"}));
  EXPECT_EQ(run.rows[7], (Cells{u"      1", u"HDL[MF]", u"2010/7/7", u"07:07", u" 50"}));
  EXPECT_EQ(run.rows[8], (Cells{u"      1", u"TG[MF]", u"2010/7/7", u"07:07", u"150"}));
  // The second panel carries record number 7: (7 - 1) / 3 + 1 = 3 in the index column, while its
  // status lines count it as the second panel read.
  EXPECT_EQ(run.rows[9][0], u"      3");
  EXPECT_EQ(run.rows[10], (Cells{u"      3", u"HDL[MF]", u"2009/7/7", u"07:07", u"  0"}));
  EXPECT_EQ(run.rows[11][0], u"      3");
  EXPECT_EQ(run.rows[12], (Cells{u"      1", u"Hemoglobin", u"2010/8/8", u"08:08", u" 14"}));

  ExpectRecords(Stored(2009), {{2, 1, "2009-05-05 10:10", 200},
                               {7, 7, "2009-07-07 07:07", 180},
                               {9, 7, "2009-07-07 07:07", 0},
                               {10, 7, "2009-07-07 07:07", 20},
                               {11, 7, "2009-07-07 07:07", 160},
                               {12, 7, "2009-07-07 07:07", kInf},
                               {13, 7, "2009-07-07 07:07", kInf},
                               {8, 7, "2009-07-07 07:07", 100},
                               {0, 7, "2009-12-31 23:59", 99}});
  ExpectRecords(Stored(2010), {{0, 9, "2010-01-01 00:00", 120},
                               {1, 1, "2010-03-04 07:30", 56.0f / 10.0f},
                               {3, 1, "2010-06-01 08:00", 50},
                               {4, 1, "2010-06-01 08:05", 150},
                               {7, 1, "2010-07-07 07:07", 200},
                               {9, 1, "2010-07-07 07:07", 50},
                               {10, 1, "2010-07-07 07:07", 30},
                               {11, 1, "2010-07-07 07:07", 120},
                               {12, 1, "2010-07-07 07:07", 4},
                               {13, 1, "2010-07-07 07:07", 2.4f},
                               {8, 1, "2010-07-07 07:07", 150},
                               {6, 1, "2010-08-08 08:08", 14}});

  EXPECT_EQ(Account().m_nFirstYear, 2009);
  EXPECT_EQ(Account().m_nLastYear, 2010);
  EXPECT_TRUE(Account().m_dtLastUpdate > before);
  EXPECT_EQ(run.result->stored, kFramedRows + 8);

  // Handshake, faster line, model name; the mask and the first count with results; the mask
  // again and every category in order, count then transfer; link control 20 last.
  using R = sim::SimRequest;
  EXPECT_EQ(m_requests, (std::vector<R>{{0x01, 0},  {0x10, 22}, {0x31, 0}, {0x30, 0}, {0x40, 0}, {0x30, 0},
                                        {0x40, 0},  {0x41, 0},  {0x50, 0}, {0x51, 0}, {0x60, 0}, {0x61, 0},
                                        {0x70, 0},  {0x71, 0},  {0xB0, 0}, {0xB1, 0}, {0xC0, 0}, {0xC1, 0},
                                        {0xE0, 0},  {0xE1, 0},  {0x10, 20}}));
  EXPECT_EQ(run.result->duplicates, 0);
}

// Each change of year saves the year left behind before the next is loaded, not at the end.
TEST_F(DownloadTest, YearSwitchSavesThePreviousYear) {
  std::vector<std::pair<int, size_t>> seen;  // row, records of the year left behind on disk
  m_onRow = [&](int row) {
    if (row == 1) seen.emplace_back(row, Stored(2009).size());  // 2009 -> 2010
    if (row == 3) seen.emplace_back(row, Stored(2010).size());  // 2010 -> 2009
  };
  RecordingObserver run = Download(Meter(SimModel::Orlanth, kFramedMeter));
  ASSERT_EQ(run.rows.size(), static_cast<size_t>(kFramedRows));
  EXPECT_EQ(seen, (std::vector<std::pair<int, size_t>>{{1, 1u}, {3, 2u}}));
}

TEST_F(DownloadTest, SecondDownloadStoresNothingNewAndKeepsTheStamp) {
  Download(Meter(SimModel::Veskari, kFramedMeter));
  const CDateTime stamp = Account().m_dtLastUpdate;
  const size_t stored2009 = Stored(2009).size(), stored2010 = Stored(2010).size();

  Account().m_nTestUnit = 1;  // the rows follow the account's unit; the store does not
  RecordingObserver again = Download(Meter(SimModel::Veskari, kFramedMeter));
  ASSERT_TRUE(again.result);
  EXPECT_EQ(again.result->model, kModelVeskari);
  EXPECT_EQ(again.rows.size(), static_cast<size_t>(kFramedRows));  // duplicates are still shown
  EXPECT_EQ(again.result->stored, 0);
  EXPECT_EQ(again.result->duplicates, kFramedRows);
  EXPECT_EQ(Account().m_dtLastUpdate, stamp);
  EXPECT_EQ(Stored(2009).size(), stored2009);
  EXPECT_EQ(Stored(2010).size(), stored2010);
  EXPECT_EQ(again.rows[0][4], u" 5.50");  // glucose 99 in mmol/L
  EXPECT_EQ(again.rows[2][4], u" 0.33");  // uric acid 5.6
}

TEST_F(DownloadTest, TextMeterVariant2WithMarkersAndInvalidDate) {
  RecordingObserver run = Download(Meter(SimModel::Dovr,
                                         "1,1,2010-03-04 07:30,56\n"
                                         "1,2,2010-03-05 08:00,Lo.\n"
                                         "1,3,2008-02-30 10:00,70\n"
                                         "1,4,2011-01-02 09:15,Hi.\n"
                                         "1,5,2011-05-06 10:00,80\n"));
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->outcome, DownloadOutcome::Completed);
  EXPECT_EQ(run.result->model, kModelGlucoseDovr);
  EXPECT_EQ(run.result->skipped, 1);
  ASSERT_EQ(run.rows.size(), 4u);
  EXPECT_EQ(run.rows[0], (Cells{u"      1", u"Uric Acid", u"2010/3/4", u"07:30", u"5.6"}));
  EXPECT_EQ(run.rows[1][4], u"Low");
  EXPECT_EQ(run.rows[2][4], u"High");
  EXPECT_EQ(run.rows[3][0], u"      5");
  EXPECT_EQ(run.statuses.back(), u"Download 5 Uric acid data (2010/03/04 ~ 2011/05/06)");
  ExpectRecords(Stored(2010), {{1, 1, "2010-03-04 07:30", 5.6f}, {1, 2, "2010-03-05 08:00", -1}});
  ExpectRecords(Stored(2011), {{1, 4, "2011-01-02 09:15", -2}, {1, 5, "2011-05-06 10:00", 8}});
  EXPECT_TRUE(Stored(2008).empty());
  // The invalid date moved neither year.
  EXPECT_EQ(Account().m_nFirstYear, 2010);
  EXPECT_EQ(Account().m_nLastYear, 2011);
}

TEST_F(DownloadTest, TextMeterVariant1AndMmolNumbers) {
  RecordingObserver glucose = Download(Meter(SimModel::Glucose, "0,1,2012-02-29 06:00,99\n0,2,2012-03-01 07:00,126\n"));
  ASSERT_EQ(glucose.rows.size(), 2u);
  EXPECT_EQ(glucose.result->model, kModelGlucoseDovr);
  ExpectRecords(Stored(2012), {{0, 1, "2012-02-29 06:00", 99}, {0, 2, "2012-03-01 07:00", 126}});

  // The Dovr meter in mmol/L: 5.50 and 7.00 mmol/L are 99 and 126 mg/dL again, so nothing is new.
  sim::SimOptions dovr = Meter(SimModel::Dovr, "0,1,2012-02-29 06:00,99\n0,2,2012-03-01 07:00,126\n");
  dovr.mmolUnits = true;
  RecordingObserver again = Download(dovr);
  ASSERT_EQ(again.rows.size(), 2u);
  EXPECT_EQ(again.result->duplicates, 2);
  EXPECT_EQ(Stored(2012).size(), 2u);
}

struct FaultCase {
  const char* name;
  SimModel meter;
  std::vector<Fault> faults;
  bool lowerCaseName;
  DownloadOutcome outcome;
  int detected;
  int rows;
  const char16_t* lastCategory;  // category text of the last row (nullptr: not checked)
  int unread = 0;                // Incomplete: results the meter counted but that were not read; -1 uncounted
};

class DownloadFaultTest : public DownloadFixture, public ::testing::WithParamInterface<FaultCase> {};

constexpr const char* kTextMeter =
    "1,1,2010-03-04 07:30,56\n"
    "1,2,2010-03-05 08:00,60\n"
    "1,3,2010-03-06 09:00,64\n";

// Whatever goes wrong, either everything arrives or the last status line says what is missing;
// what was read is stored, and one bad exchange never spoils the ones after it.
TEST_P(DownloadFaultTest, SpoilsOnlyItsExchangeAndSaysWhatIsMissing) {
  const FaultCase& c = GetParam();
  sim::SimOptions options = Meter(c.meter, sim::IsFramed(c.meter) ? kFramedMeter : kTextMeter);
  options.faults = c.faults;
  options.lowerCaseName = c.lowerCaseName;
  RecordingObserver run = Download(options);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->outcome, c.outcome);
  EXPECT_EQ(run.result->model, c.detected);
  EXPECT_EQ(static_cast<int>(run.rows.size()), c.rows);
  if (c.lastCategory && !run.rows.empty()) {
    EXPECT_EQ(run.rows.back()[1], c.lastCategory);
  }
  ASSERT_FALSE(run.statuses.empty());
  switch (c.outcome) {
    case DownloadOutcome::Completed:
      EXPECT_TRUE(run.result->failures.empty());
      EXPECT_EQ(run.statuses.back().rfind(u"Download ", 0), 0u) << ToUtf8(run.statuses.back());
      break;
    case DownloadOutcome::Incomplete:
      EXPECT_FALSE(run.result->failures.empty());
      if (c.unread < 0) {
        EXPECT_TRUE(run.result->unreadUncounted);
        EXPECT_EQ(run.statuses.back(), u"Download incomplete: some results could not be read");
      } else {
        EXPECT_FALSE(run.result->unreadUncounted);
        EXPECT_EQ(run.result->unread, c.unread);
        EXPECT_EQ(run.statuses.back(),
                  u"Download incomplete: " + FromUtf8(std::to_string(c.unread)) + u" results could not be read");
      }
      break;
    case DownloadOutcome::NotConnected:
      EXPECT_EQ(run.statuses.back(), u"Connect to meter fail");
      EXPECT_EQ(run.warning, u"Meter is not correctly connected");
      break;
    default:
      ADD_FAILURE() << "no such case";
  }
  // Every row read was stored (the fixture's results are all new and all of valid dates).
  EXPECT_EQ(run.result->duplicates, 0);
  // The account is written back whenever results were being read; a framed cable meter still
  // plugged in hears link control 20 at the end either way.
  EXPECT_EQ(run.writeBack.has_value(), c.outcome != DownloadOutcome::NotConnected);
  const bool unplugged = std::any_of(c.faults.begin(), c.faults.end(),
                                     [](const Fault& f) { return f.kind == FaultKind::Unplug; });
  if (sim::IsFramed(c.meter) && !unplugged) {
    ASSERT_FALSE(m_requests.empty());
    EXPECT_EQ(m_requests.back(), (sim::SimRequest{0x10, 20}));
  }
  EXPECT_FALSE(run.runningAtFinish);
  EXPECT_EQ(run.Frame().back(), "finished");
}

const Fault kNoiseEverywhereButHandshake[] = {
    {FaultKind::Noise, FaultTarget::LinkControl}, {FaultKind::Noise, FaultTarget::Mask},
    {FaultKind::Noise, FaultTarget::ModelName},   {FaultKind::Noise, FaultTarget::Count},
    {FaultKind::Noise, FaultTarget::Record}};

// The framed meter holds 2 glucose frames, 1 each of uric acid, cholesterol, HDL and TG, two
// panels (6 frames) and 1 hemoglobin: 13 rows. A fault in a frame ends its category; the
// categories after it are read in full.
INSTANTIATE_TEST_SUITE_P(
    Meters, DownloadFaultTest,
    ::testing::Values(
        FaultCase{"NoiseBeforeEveryReply", SimModel::Orlanth,
                  std::vector<Fault>(std::begin(kNoiseEverywhereButHandshake), std::end(kNoiseEverywhereButHandshake)),
                  false, DownloadOutcome::Completed, kModelOrlanth, kFramedRows, u"Hemoglobin"},
        FaultCase{"SilentModelName", SimModel::Orlanth, {{FaultKind::Silence, FaultTarget::ModelName}}, false,
                  DownloadOutcome::Completed, kModelNone, kFramedRows, u"Hemoglobin"},
        FaultCase{"OversizeModelName", SimModel::Veskari, {{FaultKind::Oversize, FaultTarget::ModelName}}, false,
                  DownloadOutcome::Completed, kModelNone, kFramedRows, u"Hemoglobin"},
        FaultCase{"ModelNameInSmallLetters", SimModel::Orlanth, {}, true, DownloadOutcome::Completed, kModelNone,
                  kFramedRows, u"Hemoglobin"},
        FaultCase{"VeskariNameInSmallLetters", SimModel::Veskari, {}, true, DownloadOutcome::Completed,
                  kModelVeskari, kFramedRows, u"Hemoglobin"},
        FaultCase{"NoisyLinkControl", SimModel::Orlanth, {{FaultKind::BadChecksum, FaultTarget::LinkControl, -1, -1, 1}},
                  false, DownloadOutcome::Completed, kModelOrlanth, kFramedRows, u"Hemoglobin"},
        // The rest of the glucose transfer is still on the line after the spoiled first frame.
        FaultCase{"BadChecksumOnFirstFrame", SimModel::Orlanth, {{FaultKind::BadChecksum, FaultTarget::Record, 0, 0}},
                  false, DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows - 2, u"Hemoglobin", 2},
        FaultCase{"BadChecksumOnMiddlePanelFrame", SimModel::Orlanth,
                  {{FaultKind::BadChecksum, FaultTarget::Record, 5, 1}}, false, DownloadOutcome::Incomplete,
                  kModelOrlanth, kFramedRows - 5, u"Hemoglobin", 5},
        FaultCase{"BadChecksumOnLastRecord", SimModel::Orlanth, {{FaultKind::BadChecksum, FaultTarget::Record, 6, 0}},
                  false, DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows - 1, u"TG[MF]", 1},
        FaultCase{"OversizeFirstFrame", SimModel::Orlanth, {{FaultKind::Oversize, FaultTarget::Record, 0, 0}}, false,
                  DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows - 2, u"Hemoglobin", 2},
        FaultCase{"OversizeRecordEndsItsCategoryOnly", SimModel::Orlanth,
                  {{FaultKind::Oversize, FaultTarget::Record, 4, 0}}, false, DownloadOutcome::Incomplete,
                  kModelOrlanth, kFramedRows - 1, u"Hemoglobin", 1},
        FaultCase{"ReplyStopsHalfWayInFirstPanelFrame", SimModel::Orlanth,
                  {{FaultKind::StopHalfWay, FaultTarget::Record, 5, 0}}, false, DownloadOutcome::Incomplete,
                  kModelOrlanth, kFramedRows - 6, u"Hemoglobin", 6},
        FaultCase{"ReplyStopsHalfWay", SimModel::Orlanth, {{FaultKind::StopHalfWay, FaultTarget::Record, 6, 0}}, false,
                  DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows - 1, u"TG[MF]", 1},
        FaultCase{"MeterFallsSilentMidPanel", SimModel::Orlanth, {{FaultKind::Silence, FaultTarget::Record, 5, 3}},
                  false, DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows - 3, u"Hemoglobin", 3},
        FaultCase{"FFMinuteEndsTheCategory", SimModel::Orlanth, {{FaultKind::FFDate, FaultTarget::Record, 0, 1}},
                  false, DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows - 1, u"Hemoglobin", 1},
        // Without a count the glucose records are read until the line goes quiet: all arrive,
        // but nobody can tell, and the status says so.
        FaultCase{"OversizeCount", SimModel::Orlanth, {{FaultKind::Oversize, FaultTarget::Count, 0}}, false,
                  DownloadOutcome::Incomplete, kModelOrlanth, kFramedRows, u"Hemoglobin", -1},
        FaultCase{"CablePulledAfterTheFirstFrame", SimModel::Orlanth, {{FaultKind::Unplug, FaultTarget::Record, 0, 1}},
                  false, DownloadOutcome::Incomplete, kModelOrlanth, 1, u"Glucose", -1},
        // A meter that cannot be reached at the faster rate cannot be read at all.
        FaultCase{"CablePulledBeforeTheFasterRate", SimModel::Orlanth, {{FaultKind::Unplug, FaultTarget::LinkControl}},
                  false, DownloadOutcome::NotConnected, kModelNone, 0, nullptr},
        // The meter would not say which categories hold results: not an empty meter.
        FaultCase{"BadChecksumOnMask", SimModel::Orlanth, {{FaultKind::BadChecksum, FaultTarget::Mask}}, false,
                  DownloadOutcome::NotConnected, kModelOrlanth, 0, nullptr},
        // The first ENQ goes unanswered; the handshake asks again.
        FaultCase{"TextAckOnSecondEnq", SimModel::Dovr, {{FaultKind::Silence, FaultTarget::TextAck, -1, -1, 1}},
                  false, DownloadOutcome::Completed, kModelGlucoseDovr, 3, u"Uric Acid"},
        FaultCase{"TextFirstLineWithoutUnit", SimModel::Dovr, {{FaultKind::BadChecksum, FaultTarget::Record, 1, 0}},
                  false, DownloadOutcome::Incomplete, kModelGlucoseDovr, 0, nullptr, -1},
        FaultCase{"TextLineStopsHalfWay", SimModel::Dovr, {{FaultKind::StopHalfWay, FaultTarget::Record, 1, 1}},
                  false, DownloadOutcome::Incomplete, kModelGlucoseDovr, 1, u"Uric Acid", -1},
        FaultCase{"TextMiddleLineWithoutUnit", SimModel::Dovr, {{FaultKind::BadChecksum, FaultTarget::Record, 1, 1}},
                  false, DownloadOutcome::Incomplete, kModelGlucoseDovr, 1, u"Uric Acid", -1},
        FaultCase{"TextLastLineWithoutUnit", SimModel::Dovr, {{FaultKind::BadChecksum, FaultTarget::Record, 1, 2}},
                  false, DownloadOutcome::Incomplete, kModelGlucoseDovr, 2, u"Uric Acid", -1},
        FaultCase{"TextCablePulledMidLine", SimModel::Dovr, {{FaultKind::Unplug, FaultTarget::Record, 1, 1}}, false,
                  DownloadOutcome::Incomplete, kModelGlucoseDovr, 1, u"Uric Acid", -1},
        FaultCase{"NoiseBeforeTextHeader", SimModel::Glucose, {{FaultKind::Noise, FaultTarget::TextHeader}}, false,
                  DownloadOutcome::NotConnected, kModelGlucoseDovr, 0, nullptr},
        FaultCase{"TextHeaderStopsHalfWay", SimModel::Dovr, {{FaultKind::StopHalfWay, FaultTarget::TextHeader}}, false,
                  DownloadOutcome::NotConnected, kModelGlucoseDovr, 0, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, ModelFromTheNameTheMeterReports) {
  struct Case {
    const char* name;
    int model;
  };
  for (const Case& c : {Case{"Orlanth", kModelOrlanth}, Case{"Orlanth BT", kModelNone}, Case{"ORLANTH", kModelNone},
                        Case{"VESKARI", kModelVeskari}, Case{"veskari-E2", kModelVeskari},
                        Case{"Veskar", kModelNone}, Case{"X-Veskari", kModelNone}}) {
    SCOPED_TRACE(c.name);
    sim::SimOptions options = Meter(SimModel::Orlanth, "0,1,2010-01-01 08:00,99\n");
    options.modelName = c.name;
    RecordingObserver run = Download(options);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->model, c.model);
    EXPECT_EQ(run.rows.size(), 1u);  // an unknown model is still read
    EXPECT_EQ(run.Frame()[4], "model " + std::to_string(c.model));
  }
}

// A Bluetooth meter the stack knows but cannot reach: the cable is tried next.
TEST_F(DownloadTest, UnreachableBluetoothMeterFallsBackToTheCable) {
  class KnownMeter : public IBluetoothDirectory {
   public:
    bool ListDevices(std::vector<BluetoothDevice>& devices) override {
      devices = {{"SORVANDIX-BT 0042", {0x42, 0x00, 0x00, 0x00, 0x00, 0x00}}};
      return true;
    }
  };
  m_link.SetBluetoothDirectory(std::make_unique<KnownMeter>());
  RecordingObserver run = Download(Meter(SimModel::Orlanth, kFramedMeter));
  ASSERT_GE(run.statuses.size(), 5u);
  EXPECT_EQ(std::vector<std::u16string>(run.statuses.begin(), run.statuses.begin() + 5),
            (std::vector<std::u16string>{u"Detecting bluetooth function...", u"Connecting to bluetooth meter...",
                                         u"Connect to bluetooth meter fail", u"Detecting USB data transfer line",
                                         u"Connecting to meter..."}));
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->model, kModelOrlanth);
  EXPECT_EQ(run.rows.size(), static_cast<size_t>(kFramedRows));
}

TEST_F(DownloadTest, NotConnected) {
  struct Case {
    const char* name;
    const char* fixedPort;  // nullptr: search the (empty) sysfs tree
    const char16_t* status;
    int error;
  };
  const std::filesystem::path emptySysfs = std::filesystem::path(m_dir) / "sys";
  std::filesystem::create_directories(emptySysfs);
  for (const Case& c : {Case{"no cable", nullptr, u"USB data transfer line is not found", 0},
                        Case{"no port", "/dev/tellumar-no-such-port", u"Connect to meter fail", ENOENT}}) {
    SCOPED_TRACE(c.name);
    CMeterLink& link = m_link;
    link.SetSysfsRoot(emptySysfs.string());
    link.SetFixedPort(c.fixedPort ? c.fixedPort : "");
    RecordingObserver run = DownloadWithoutMeter();
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->outcome, DownloadOutcome::NotConnected);
    EXPECT_EQ(run.statuses.back(), c.status);
    EXPECT_EQ(run.warning, u"Meter is not correctly connected");
    EXPECT_EQ(run.result->portError.error, c.error);
    EXPECT_EQ(run.Frame(), (std::vector<std::string>{"clear", "model -1", "start off", "marquee on", "marquee off",
                                                      "start on", "warning", "finished"}));
    // Start stays refused while the warning is up; the flag is down when the download is over.
    EXPECT_TRUE(run.runningDuringWarning);
    EXPECT_FALSE(run.runningAtFinish);
    EXPECT_EQ(Account().m_nFirstYear, -1);
  }
}

// A cable meter that answers neither protocol: the framed handshake (no hunting for "$", so noise
// spoils it), then the text handshake, which an Orlanth never answers. The slow path: about six
// seconds of silent reads.
TEST_F(DownloadTest, MeterAnsweringNeitherProtocol) {
  sim::SimOptions options = Meter(SimModel::Orlanth, kFramedMeter);
  options.faults = {{FaultKind::Noise, FaultTarget::Handshake}};
  RecordingObserver run = Download(options);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->outcome, DownloadOutcome::NotConnected);
  EXPECT_EQ(run.statuses.back(), u"Connect to meter fail");
  EXPECT_EQ(run.warning, u"Meter is not correctly connected");
  EXPECT_EQ(run.result->portError.error, 0);
  EXPECT_TRUE(run.rows.empty());
  EXPECT_FALSE(run.writeBack);
}

TEST_F(DownloadTest, TextsFollowTheAccountLanguage) {
  Account().m_nLanguage = 2;
  m_link.SetFixedPort("/dev/tellumar-no-such-port");
  RecordingObserver run = DownloadWithoutMeter();
  EXPECT_EQ(run.statuses.front(), GetString(2223));
  EXPECT_EQ(run.statuses.back(), GetString(2229));
  EXPECT_EQ(run.warning, GetString(2219));
}

TEST_F(DownloadTest, MissingAccountOnlyShowsTheStatus) {
  RecordingObserver observer;
  CDownloadEngine engine(m_link, *m_store, observer);
  EXPECT_FALSE(engine.Start(*m_accounts, 4711));
  EXPECT_FALSE(engine.IsRunning());
  engine.Join();
  EXPECT_EQ(observer.log, std::vector<std::string>{"status"});
  EXPECT_EQ(observer.statuses, std::vector<std::u16string>{u"Get account information fail"});
}

TEST_F(DownloadTest, StartWhileRunningDoesNothing) {
  sim::SimOptions options = Meter(SimModel::Orlanth, kFramedMeter);
  options.faults = {{FaultKind::Silence, FaultTarget::Mask}};  // keeps the download busy for a second
  std::unique_ptr<sim::CMeterSim> meter = StartMeter(options);

  RecordingObserver observer;
  CDownloadEngine engine(m_link, *m_store, observer);
  ASSERT_TRUE(engine.Start(*m_accounts, m_accountId));
  EXPECT_TRUE(engine.IsRunning());  // set before the worker runs
  EXPECT_FALSE(engine.Start(*m_accounts, m_accountId));
  engine.Join();
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_EQ(std::count(observer.log.begin(), observer.log.end(), "finished"), 1);
  EXPECT_EQ(std::count(observer.log.begin(), observer.log.end(), "clear"), 1);
}

// The program is ending: the download stops before its next exchange, and what it read is saved
// and written back as at any other end.
TEST_F(DownloadTest, StopRequestEndsAtTheNextExchangeAndKeepsWhatWasRead) {
  std::unique_ptr<sim::CMeterSim> meter = StartMeter(Meter(SimModel::Orlanth, kFramedMeter));

  RecordingObserver observer;
  CDownloadEngine engine(m_link, *m_store, observer);
  observer.onRow = [&](int row) {
    if (row == 2) engine.RequestStop();  // the uric acid row; cholesterol is never asked for
  };
  ASSERT_TRUE(engine.Start(*m_accounts, m_accountId));
  engine.Join();
  meter->Stop();

  ASSERT_TRUE(observer.result);
  EXPECT_EQ(observer.result->outcome, DownloadOutcome::Stopped);
  EXPECT_EQ(observer.rows.size(), 3u);
  EXPECT_EQ(observer.statuses.back(), u"Download stopped: the results not read yet stay in the meter");
  ASSERT_TRUE(observer.writeBack);
  EXPECT_EQ(observer.writeBack->firstYear, 2009);
  EXPECT_EQ(observer.writeBack->lastYear, 2010);
  EXPECT_TRUE(observer.writeBack->lastUpdate.IsValid());
  EXPECT_EQ(Stored(2009).size(), 1u);
  EXPECT_EQ(Stored(2010).size(), 2u);
  const std::vector<sim::SimRequest> requests = meter->Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), sim::SimRequest{0x60, 0}), 0);
  EXPECT_EQ(requests.back(), (sim::SimRequest{0x10, 20}));

  // The next download starts afresh: the stop was for that one only.
  RecordingObserver again = Download(Meter(SimModel::Orlanth, kFramedMeter));
  ASSERT_TRUE(again.result);
  EXPECT_EQ(again.result->outcome, DownloadOutcome::Completed);
  EXPECT_EQ(again.result->duplicates, 3);
}

TEST_F(DownloadTest, YearThatCannotBeSavedIsReportedAndTheOthersAreStored) {
  // A plain file where the 2010 folder belongs: nothing can be written there.
  const std::string blocked = m_store->YearFolder(2010);
  std::filesystem::create_directories(std::filesystem::path(blocked).parent_path());
  std::ofstream(blocked) << "in the way";

  RecordingObserver run = Download(Meter(SimModel::Orlanth, kFramedMeter));
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.result->outcome, DownloadOutcome::Completed);
  EXPECT_EQ(run.result->unsavedYears, std::vector<int>{2010});
  EXPECT_NE(run.statuses.back().find(u"could not save the results of 2010"), std::u16string::npos);
  EXPECT_EQ(run.rows.size(), static_cast<size_t>(kFramedRows));
  EXPECT_EQ(Stored(2009).size(), 9u);
  std::ifstream in(blocked);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "in the way");
}

TEST(PortPermissionHintTest, NamesDeviceGroupAndRemedy) {
  const std::string hint = PortPermissionHint(PortOpenError{EACCES, "/dev/ttyUSB0", "dialout"});
  EXPECT_NE(hint.find("/dev/ttyUSB0"), std::string::npos);
  EXPECT_NE(hint.find("'dialout'"), std::string::npos);
  EXPECT_NE(hint.find("sudo usermod -aG dialout $USER"), std::string::npos);
  EXPECT_TRUE(PortPermissionHint(PortOpenError{ENOENT, "/dev/ttyUSB0", "dialout"}).empty());
}

}  // namespace
}  // namespace tellumar::test
