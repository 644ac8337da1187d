// The text protocol: the ENQ/ACK handshake and a whole session on a pty; header and line decoding
// through a socket pair standing in for the port (the same read path, without line settings).

#include <gtest/gtest.h>

#include "MeterScript.h"
#include "meter/MeterLink.h"

namespace tellumar {
namespace {

using test::Bytes;
using test::Concat;
using test::PtyMeter;
using test::SocketMeter;
using test::Step;
using test::Text;

constexpr uint8_t kEnq = 0x05, kAck = 0x06, kSoh = 0x01, kEtx = 0x03, kNak = 0x15;

TEST(TextLink, VariantOneSessionOnTheCable) {
  PtyMeter meter;
  meter.Play({{1, Concat({Bytes{kAck, kSoh, '0', ' '}, Text("0123456789"),
                          Text("1,2010,3,4,7,30,99\r\n"), Text("2,2009,12,31,23,59,250\r\n"), Bytes{kEtx, 0}})}});
  CMeterLink link;
  link.SetFixedPort(meter.SlavePath());
  link.SetSilentReadLimit(1);
  ASSERT_TRUE(link.FindCablePort());
  link.OpenPort(9600);
  ASSERT_TRUE(link.IsPortOpen());
  ASSERT_TRUE(link.HandshakeText());
  EXPECT_EQ(link.Mode(), LinkCableText);
  EXPECT_EQ(link.QueryCategoryMask(), 0xFFFF);
  EXPECT_EQ(link.QueryRecordCount(0), -1);
  ASSERT_EQ(link.IdentifyData(), 1);
  EXPECT_EQ(link.TextVariant(), 1);

  TestValue a, b, c;
  ASSERT_TRUE(link.ReadRecord(0, a));
  ASSERT_TRUE(link.ReadRecord(0, b));
  EXPECT_FALSE(link.ReadRecord(0, c)) << "ETX ends the records";
  EXPECT_EQ(a.m_nRecordNo, 1);
  EXPECT_EQ(a.m_dtTest, CDateTime::FromParts(2010, 3, 4, 7, 30));
  EXPECT_EQ(a.m_fValue, 99.0f);
  EXPECT_EQ(b.m_nRecordNo, 2);
  EXPECT_EQ(b.m_dtTest, CDateTime::FromParts(2009, 12, 31, 23, 59));
  EXPECT_EQ(b.m_fValue, 250.0f);
  link.Close();
  EXPECT_FALSE(link.IsPortOpen());
  EXPECT_EQ(meter.Finish(), Bytes{kEnq});
}

TEST(TextLink, HandshakeEchoesWhatTheMeterSent) {
  PtyMeter meter;
  meter.Play({{1, {'x'}}, {1, {kAck}}});
  CMeterLink link;
  link.SetFixedPort(meter.SlavePath());
  ASSERT_TRUE(link.FindCablePort());
  link.OpenPort(9600);
  EXPECT_TRUE(link.HandshakeText());
  EXPECT_EQ(meter.Finish(), (Bytes{kEnq, 'x'}));
}

TEST(TextLink, HandshakeGivesUpAfterFiveReads) {
  PtyMeter meter;
  meter.Play({{1, {kNak}}, {1, {kNak}}, {1, {kNak}}, {1, {kNak}}, {1, {kNak}}, {1, {kAck}}});
  CMeterLink link;
  link.SetFixedPort(meter.SlavePath());
  ASSERT_TRUE(link.FindCablePort());
  link.OpenPort(9600);
  EXPECT_FALSE(link.HandshakeText());
  EXPECT_EQ(link.Mode(), LinkClosed);
  EXPECT_EQ(meter.Finish(), (Bytes{kEnq, kNak, kNak, kNak, kNak}));
}

// A text meter past its handshake, on a socket pair.
struct TextMeter {
  explicit TextMeter(const Bytes& bytes, bool end = true) {
    meter.Send(bytes);
    if (end) meter.EndOfReplies();
    link.SetSilentReadLimit(1);
    link.AdoptPort(meter.TakeProgramEnd(), LinkCableText);
  }
  SocketMeter meter;
  CMeterLink link;
};

TEST(TextHeader, VariantsAndAnalytes) {
  const Bytes kLine = Text("4,2011,5,6,8,9,77,mg_dl\r\n");
  struct Case {
    const char* name;
    Bytes header;
    int identified;
    int variant;
    int analyte;
  } cases[] = {
      {"variant 1 glucose, space: ten bytes", Concat({Text("\x01" "0 "), Text("abcdefghij")}), 1, 1, 0},
      {"variant 1 cholesterol, no space: four bytes", Text("\x01" "2Xabcd"), 3, 1, 0},
      {"variant 2 glucose in capitals", Text("\x01" "GLUCOSE\r\n?"), 1, 2, 0},
      {"variant 2 uric acid", Text("\x01" "Uric Acid\r\n?"), 2, 2, 1},
      {"variant 2 cholesterol", Text("\x01" "cholesterol\r\n?"), 3, 2, 2},
      {"variant 2 unknown analyte", Text("\x01" "Ketone\r\n?"), -1, 2, 0},
      {"no SOH", Text("X0 abcdefghij"), -1, 0, 0},
      {"type below '0'", Text("\x01" "/Xabcd"), -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextMeter m(Concat({c.header, kLine}));
    EXPECT_EQ(m.link.IdentifyData(), c.identified);
    EXPECT_EQ(m.link.TextVariant(), c.variant);
    EXPECT_EQ(m.link.Analyte(), c.analyte);
    if (c.identified > 0) {
      // The header was consumed exactly: the first record line follows intact.
      TestValue record;
      ASSERT_TRUE(m.link.ReadRecord(c.identified - 1, record));
      EXPECT_EQ(record.m_nRecordNo, 4);
      EXPECT_EQ(record.m_nCategory, c.identified - 1);
    }
  }
}

TEST(TextHeader, SilentMeterGivesNothingToDownloadAndSaysWhy) {
  TextMeter m(Bytes{}, /*end=*/false);
  EXPECT_EQ(m.link.IdentifyData(), -1);
  EXPECT_EQ(m.link.LastFailure(), LinkFailure::Silence);
}

TEST(TextRecord, VariantTwoLines) {
  const float kNone = 0;
  const LinkFailure kRead = LinkFailure::None;
  struct Case {
    const char* header;
    const char* line;
    LinkFailure failure;  // None: the record is read
    float value;
    bool validDate;
  } cases[] = {
      {"Glucose", "12,2010,3,4,7,30,Lo.\r\n", kRead, -1.0f, true},
      {"Glucose", "12,2010,3,4,7,30,hi.\r\n", kRead, -2.0f, true},
      {"Glucose", "12,2010,3,4,7,30,5.5,mmol_l\r\n", kRead, 99.0f, true},
      {"Glucose", "12,2010,3,4,7,30,99,MG_DL\r\n", kRead, 99.0f, true},
      {"Glucose", "12,2010,3,4,7,30,99.7,mg_dl\r\n", kRead, 99.0f, true},
      {"Uric Acid", "12,2010,3,4,7,30,0.35,mmol_l\r\n", kRead, static_cast<float>(0.35 * 168.1), true},
      {"Cholesterol", "12,2010,3,4,7,30,5.2,mmol_l\r\n", kRead, static_cast<float>(5.2 * 38.66), true},
      {"Glucose", "12,2010,2,30,7,30,Lo.\r\n", kRead, -1.0f, false},
      {"Glucose", "12,2010,3,4,7,30,5.5\r\n", LinkFailure::BadLine, kNone, false},
      {"Glucose", "12,2010,3,4,7\r\n", LinkFailure::BadLine, kNone, false},
      // No finite number a float can hold is a result, whatever the unit.
      {"Glucose", "12,2010,3,4,7,30,nan,mmol_l\r\n", LinkFailure::BadValue, kNone, false},
      {"Glucose", "12,2010,3,4,7,30,NAN,mg_dl\r\n", LinkFailure::BadValue, kNone, false},
      {"Glucose", "12,2010,3,4,7,30,inf,mmol_l\r\n", LinkFailure::BadValue, kNone, false},
      {"Glucose", "12,2010,3,4,7,30,-Infinity,mg_dl\r\n", LinkFailure::BadValue, kNone, false},
      {"Glucose", "12,2010,3,4,7,30,1e999,mmol_l\r\n", LinkFailure::BadValue, kNone, false},
      {"Glucose", "12,2010,3,4,7,30,1e39,mg_dl\r\n", LinkFailure::BadValue, kNone, false},
      // Within a float's range as sent, beyond it once converted to mg/dL.
      {"Glucose", "12,2010,3,4,7,30,3e38,mmol_l\r\n", LinkFailure::BadValue, kNone, false},
      {"Glucose", "12,2010,3,4,7,30,1e37,mmol_l\r\n", kRead, static_cast<float>(1e37 * 18.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TextMeter m(Concat({Text("\x01"), Text(c.header), Text("\r\n?"), Text(c.line)}));
    const int identified = m.link.IdentifyData();
    ASSERT_GT(identified, 0);
    TestValue record;
    ASSERT_EQ(m.link.ReadRecord(identified - 1, record), c.failure == kRead);
    EXPECT_EQ(m.link.LastFailure(), c.failure);
    if (c.failure != kRead) continue;
    EXPECT_EQ(record.m_nRecordNo, 12);
    EXPECT_EQ(record.m_fValue, c.value);
    EXPECT_EQ(record.m_dtTest.IsValid(), c.validDate);
    if (c.validDate) {
      EXPECT_EQ(record.m_dtTest, CDateTime::FromParts(2010, 3, 4, 7, 30));
    }
  }
}

TEST(TextRecord, VariantOneValueThatIsNoNumberIsNoResult) {
  TextMeter m(Concat({Text("\x01" "0 0123456789"), Text("1,2010,3,4,7,30,nan\r\n")}));
  ASSERT_EQ(m.link.IdentifyData(), 1);
  TestValue record;
  EXPECT_FALSE(m.link.ReadRecord(0, record));
  EXPECT_EQ(m.link.LastFailure(), LinkFailure::BadValue);
}

TEST(TextRecord, LineFraming) {
  // A CR without LF starts a new line with the byte after it; a 256-byte line without an end
  // is complete at that length; ETX ends the records.
  std::string longLine = "8,2012,1,2,3,4,55,";
  longLine.resize(256, 'z');
  TextMeter m(Concat({Text("\x01" "1 0123456789"), Text("junk,1,2\r"), Text("5,2010,3,4,7,30,80\r\n"),
                      Text(longLine), Text("\r\n"), Bytes{kEtx, 0}, Text("6,2010,3,4,7,30,81\r\n")}));
  ASSERT_EQ(m.link.IdentifyData(), 2);
  TestValue record;
  ASSERT_TRUE(m.link.ReadRecord(1, record));
  EXPECT_EQ(record.m_nRecordNo, 5);
  EXPECT_EQ(record.m_fValue, 80.0f);
  ASSERT_TRUE(m.link.ReadRecord(1, record));
  EXPECT_EQ(record.m_nRecordNo, 8);
  EXPECT_EQ(record.m_fValue, 55.0f);
  // The CR LF after the long line reads as an empty line, which has no fields; what followed it
  // (ETX, a line) is discarded with it, and the meter has hung up since.
  EXPECT_FALSE(m.link.ReadRecord(1, record));
  EXPECT_EQ(m.link.LastFailure(), LinkFailure::BadLine);
  EXPECT_FALSE(m.link.ReadRecord(1, record));
  EXPECT_EQ(m.link.LastFailure(), LinkFailure::Disconnected);
}

TEST(TextRecord, ByteAfterALoneCrIsTheNextLinesFirstCharacter) {
  // A doubled CR drops the line it ends; the second CR and the LF open the next line, whose
  // record still arrives (white space before a number is no digit). Then ETX.
  TextMeter m(Concat({Text("\x01" "0 0123456789"), Text("1,2010,3,4,7,30,80\r\r\n"), Text("2,2010,3,5,8,15,81\r\n"),
                      Bytes{kEtx, 0}}));
  ASSERT_EQ(m.link.IdentifyData(), 1);
  TestValue record;
  ASSERT_TRUE(m.link.ReadRecord(0, record));
  EXPECT_EQ(record.m_nRecordNo, 2);
  EXPECT_EQ(record.m_dtTest, CDateTime::FromParts(2010, 3, 5, 8, 15));
  EXPECT_EQ(record.m_fValue, 81.0f);
  EXPECT_FALSE(m.link.ReadRecord(0, record)) << "ETX";
  EXPECT_EQ(m.link.LastFailure(), LinkFailure::None) << "ETX is the meter's own end";
}

TEST(TextRecord, SilenceEndsTheRecords) {
  TextMeter m(Text("\x01" "0 0123456789" "1,2010,3,4,7,30,"), /*end=*/false);
  ASSERT_EQ(m.link.IdentifyData(), 1);
  TestValue record;
  EXPECT_FALSE(m.link.ReadRecord(0, record));
  EXPECT_EQ(m.link.LastFailure(), LinkFailure::CutShort);
}

}  // namespace
}  // namespace tellumar
