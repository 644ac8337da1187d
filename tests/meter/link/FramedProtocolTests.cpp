// The framed protocol over the real termios transport on a pty, and over a socket pair where the
// link must follow the Bluetooth rules.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "MeterScript.h"
#include "meter/MeterLink.h"

namespace tellumar {
namespace {

using test::Bytes;
using test::Concat;
using test::Frame;
using test::PtyMeter;
using test::RecordFrame;
using test::SocketMeter;
using test::Step;

// Expected bytes of three requests as BuildFrame lays them out. A frame is 11 bytes without data
// and 15 with four data bytes.
const Bytes kHandshakeRequest = {0x24, 0x56, 0x52, 0x58, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const Bytes kLinkControl22 = {0x24, 0x56, 0x52, 0x58, 0x10, 0x00, 0x16, 0x00, 0x00, 0x00, 0x26};
const Bytes kGlucoseTransfer5 = {0x24, 0x56, 0x52, 0x58, 0x41, 0x00, 0x00, 0x00,
                                 0x04, 0x00, 0x01, 0x00, 0x05, 0x00, 0x4B};

// The first length bytes of the transmit buffer, where length is BuildFrame's return value.
Bytes TxBytes(const CMeterLink& link, int length) {
  return Bytes(link.TransmitBuffer().begin(), link.TransmitBuffer().begin() + length);
}

// Counts this process's open descriptors through /proc, to detect a handle left open across a
// reopen.
size_t OpenFdCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Command, parameter and optional data go in; the returned length is the frame size, 11 or 15
// here.
TEST(FrameBuilding, RequestsMatchTheMeterBytes) {
  CMeterLink link;
  EXPECT_EQ(TxBytes(link, link.BuildFrame(0x01, 0, nullptr, 0)), kHandshakeRequest);
  EXPECT_EQ(TxBytes(link, link.BuildFrame(0x10, 22, nullptr, 0)), kLinkControl22);
  const uint8_t data[4] = {1, 0, 5, 0};
  EXPECT_EQ(TxBytes(link, link.BuildFrame(0x41, 0, data, 4)), kGlucoseTransfer5);
}

// AdoptPort takes the socket end in cable-framed mode with no handshake. The first bytes the meter
// sees must therefore be RequestRecords(0, 1, 5), equal to BuildFrame's 0x41 frame with data
// {1,0,5,0}.
TEST(FrameBuilding, TransferRequestGoesOutWhole) {
  SocketMeter meter;
  CMeterLink link;
  link.AdoptPort(meter.TakeProgramEnd(), LinkCableFramed);
  EXPECT_TRUE(link.RequestRecords(0, 1, 5));
  EXPECT_EQ(meter.ReadAvailable(), kGlucoseTransfer5);
}

// A meter whose end of the line is gone: the request fails as a write, and the program is not
// killed by SIGPIPE for trying.
TEST(FrameBuilding, RequestToAMeterThatHungUpFails) {
  SocketMeter meter;
  CMeterLink link;
  link.AdoptPort(meter.TakeProgramEnd(), LinkCableFramed);
  meter.HangUp();
  EXPECT_FALSE(link.RequestRecords(0, 1, 5));
  EXPECT_EQ(link.LastFailure(), LinkFailure::WriteFailed);
  EXPECT_EQ(link.QueryRecordCount(0), 0) << "over the cable a failed write reads as an empty category";
  EXPECT_EQ(link.LastFailure(), LinkFailure::WriteFailed);
}

// Count codes are per category index 0..6, each transfer code one above its count code. For
// eligibility, mask 0x0C admits indexes 2..5, 0x08 only 3 and 4, and 0x43 admits 0, 1 and 6. Index
// 7 is out of range even with every bit set.
TEST(CategoryCommands, CodesAndMaskConditions) {
  const uint16_t counts[7] = {0x40, 0x50, 0x60, 0x70, 0xB0, 0xC0, 0xE0};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(CountCommand(i), counts[i]);
    EXPECT_EQ(TransferCommand(i), counts[i] + 1);
  }
  struct Case {
    uint16_t mask;
    bool eligible[7];
  } cases[] = {
      {0x0C, {false, false, true, true, true, true, false}},
      {0x08, {false, false, false, true, true, false, false}},
      {0x43, {true, true, false, false, false, false, true}},
      {0x00, {false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(CategoryInMask(i, c.mask), c.eligible[i]) << c.mask << " index " << i;
  EXPECT_FALSE(CategoryInMask(7, 0xFFFF));
}

// A cable meter on a pty, already past the handshake.
class CableLink : public ::testing::Test {
 protected:
  // Queues the handshake reply ahead of the test's steps, opens the pty at 38400 and handshakes,
  // so each test starts in cable-framed mode. Each step's number is how many request bytes the
  // meter takes before it sends that reply. A silent-read limit of 1 keeps failing exchanges
  // short.
  void Start(std::vector<Step> afterHandshake) {
    std::vector<Step> steps{{kHandshakeRequest.size(), Frame(0x01, 0)}};
    steps.insert(steps.end(), afterHandshake.begin(), afterHandshake.end());
    meter.Play(std::move(steps));
    link.SetFixedPort(meter.SlavePath());
    link.SetSilentReadLimit(1);
    ASSERT_TRUE(link.FindCablePort());
    link.OpenPort(38400);
    ASSERT_TRUE(link.IsPortOpen()) << link.LastOpenError().error;
    ASSERT_TRUE(link.HandshakeFramedCable());
    ASSERT_EQ(link.Mode(), LinkCableFramed);
  }
  PtyMeter meter;
  CMeterLink link;
};

// Dirties the pty settings first so that OpenPort must clear them. Afterwards there is no input
// translation, flow control, stripping or parity check, no canonical mode, echo or signals, no
// output processing, and 8N1. CLOCAL and HUPCL stay as they were. Each reopen sets the asked
// speed; 12345 is not a supported rate and fails with EINVAL.
TEST(CablePort, LineIsRawEightBitsNoParityAtTheAskedSpeed) {
  PtyMeter meter;
  struct termios cooked {};
  ASSERT_EQ(::tcgetattr(meter.SlaveFd(), &cooked), 0);
  cooked.c_iflag |= ICRNL | IXON | ISTRIP | INPCK;
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_cflag |= PARENB;
  ASSERT_EQ(::tcsetattr(meter.SlaveFd(), TCSANOW, &cooked), 0);
  const tcflag_t keptControl = cooked.c_cflag & (CLOCAL | HUPCL);

  CMeterLink link;
  link.SetFixedPort(meter.SlavePath());
  ASSERT_TRUE(link.FindCablePort());
  for (int baud : {38400, 115200, 9600}) {
    link.OpenPort(baud);
    ASSERT_TRUE(link.IsPortOpen());
    struct termios tio {};
    ASSERT_EQ(::tcgetattr(meter.SlaveFd(), &tio), 0);
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (CLOCAL | HUPCL), keptControl);
    const speed_t expected = baud == 38400 ? B38400 : baud == 115200 ? B115200 : B9600;
    EXPECT_EQ(::cfgetospeed(&tio), expected);
  }
  link.OpenPort(12345);
  EXPECT_FALSE(link.IsPortOpen());
  EXPECT_EQ(link.LastOpenError().error, EINVAL);
}

// After link control 22 the port is reopened at 115200 without leaking the old descriptor.
// IdentifyData sends its own mask and count queries, so the later QueryCategoryMask and
// QueryRecordCount use the repeated pair. Noise before the first record frame is skipped. The
// meter's log starts with the handshake request, followed by link control at offset 11.
TEST_F(CableLink, WholeSessionFromHandshakeToRecords) {
  Start({
      {kLinkControl22.size(), Frame(0x10, 22)},
      {11, Frame(0x31, 0, Concat({test::Text("Orlanth"), Bytes{0, 'x'}}))},
      {11, Frame(0x30, 0x41)},        // IdentifyData: mask
      {11, Frame(0x40, 0, {2, 0})},   // IdentifyData: glucose count
      {11, Frame(0x30, 0x41)},
      {11, Frame(0x40, 0, {2, 0})},
      {15, Concat({Bytes{0x00, 0x17, 'V', 0xFF},  // line noise before the first "$"
                   RecordFrame(0x41, 1, 9, 12, 31, 23, 59, 98),
                   RecordFrame(0x41, 2, 10, 1, 2, 7, 5, 412)})},
      {11, Frame(0x10, 22)},
  });
  EXPECT_TRUE(link.SendLinkControl(22));
  const size_t fdsBefore = OpenFdCount();
  link.OpenPort(115200);
  ASSERT_TRUE(link.IsPortOpen());
  EXPECT_EQ(OpenFdCount(), fdsBefore) << "the 38400 handle is closed before the reopen";
  std::string name;
  ASSERT_TRUE(link.QueryModelName(name));
  EXPECT_EQ(name, "Orlanth");
  EXPECT_EQ(link.IdentifyData(), 0);
  EXPECT_EQ(link.QueryCategoryMask(), 0x41);
  EXPECT_EQ(link.QueryRecordCount(0), 2);
  EXPECT_TRUE(link.RequestRecords(0, 1, 2));

  TestValue first, second;
  ASSERT_TRUE(link.ReadRecord(0, first));
  ASSERT_TRUE(link.ReadRecord(0, second));
  EXPECT_EQ(first.m_nRecordNo, 1);
  EXPECT_EQ(first.m_nCategory, 0);
  EXPECT_EQ(first.m_fValue, 98.0f);
  EXPECT_EQ(first.m_dtTest, CDateTime::FromParts(2009, 12, 31, 23, 59));
  EXPECT_TRUE(first.m_strRemark.empty());
  EXPECT_EQ(second.m_nRecordNo, 2);
  EXPECT_EQ(second.m_fValue, 412.0f);
  EXPECT_EQ(second.m_dtTest, CDateTime::FromParts(2010, 1, 2, 7, 5));
  EXPECT_TRUE(link.SendLinkControl(20));

  link.Close();
  EXPECT_EQ(link.Mode(), LinkClosed);
  EXPECT_FALSE(link.IsPortOpen());
  const Bytes sent = meter.Finish();
  ASSERT_GE(sent.size(), 2 * kHandshakeRequest.size());
  EXPECT_TRUE(std::equal(kHandshakeRequest.begin(), kHandshakeRequest.end(), sent.begin()));
  EXPECT_TRUE(std::equal(kLinkControl22.begin(), kLinkControl22.end(), sent.begin() + 11));
}

// Each reply is wrong in one way: the exchange fails, nothing is read past the frame buffer, and
// the link stays usable for the next exchange.
TEST_F(CableLink, MalformedRepliesFailTheirExchangeOnly) {
  Bytes badChecksum = Frame(0x40, 0, {7, 0});
  badChecksum.back() ^= 0x01;
  Bytes tooLong = {'$', 'V', 'R', 'X', 0x40, 0, 0, 0, 22, 0};
  tooLong.insert(tooLong.end(), 23, 0x11);  // 22 data bytes and a checksum would pass the buffer
  Bytes wrongMagic = Frame(0x40, 0, {7, 0});
  wrongMagic[1] = 'W';
  Bytes noCount = Frame(0x40, 0, {7});
  Start({
      {11, badChecksum},
      {11, tooLong},
      {11, Frame(0x41, 0, {7, 0})},  // a reply to another command
      {11, wrongMagic},
      {11, noCount},
      {11, Frame(0x40, 0, {9, 0})},
  });
  // Each of the five replies causes one failure, in order. The link stays in step with the meter,
  // so the sixth reply, a well-formed count of 9, is read and the reason resets to None.
  for (LinkFailure expected : {LinkFailure::BadChecksum, LinkFailure::Oversize, LinkFailure::WrongCommand,
                                LinkFailure::BadMagic, LinkFailure::ShortData}) {
    SCOPED_TRACE(DescribeFailure(expected));
    EXPECT_EQ(link.QueryRecordCount(0), -1);
    EXPECT_EQ(link.LastFailure(), expected);
  }
  EXPECT_EQ(link.QueryRecordCount(0), 9);
  EXPECT_EQ(link.LastFailure(), LinkFailure::None);
}

// What the meter still sends after a failed reply (the rest of a transfer, here two more count
// frames) is discarded, so the next request reads its own answer and not a leftover.
TEST_F(CableLink, FailedExchangeDiscardsTheRestOfTheReply) {
  Bytes badChecksum = Frame(0x40, 0, {7, 0});
  badChecksum.back() ^= 0x01;
  Start({
      {11, Concat({badChecksum, Frame(0x40, 0, {7, 0}), Frame(0x40, 0, {8, 0})})},
      {11, Frame(0x50, 0, {9, 0})},
      {0, Concat({RecordFrame(0x61, 1, 10, 2, 3, 8, 0xFF, 100), RecordFrame(0x61, 2, 10, 2, 4, 8, 0, 101)})},
      {15, Frame(0x30, 0x04)},
  });
  EXPECT_EQ(link.QueryRecordCount(0), -1);
  EXPECT_EQ(link.LastFailure(), LinkFailure::BadChecksum);
  EXPECT_EQ(link.QueryRecordCount(1), 9);
  TestValue record;
  EXPECT_FALSE(link.ReadRecord(2, record)) << "0xFF minute";
  EXPECT_EQ(link.LastFailure(), LinkFailure::BadDate);
  EXPECT_TRUE(link.RequestRecords(2, 1, 2));
  EXPECT_EQ(link.QueryCategoryMask(), 0x04);
}

// The header's length field, 0xFFFF, exceeds the frame buffer. Reading stops there with Oversize,
// and a following CheckReply for 0x41 also fails.
TEST_F(CableLink, OversizeReplyStopsAtTheBufferAndFails) {
  Bytes tooLong = {'$', 'V', 'R', 'X', 0x41, 0, 0, 0, 0xFF, 0xFF};
  tooLong.insert(tooLong.end(), 64, 0x22);
  Start({{0, tooLong}});
  TestValue record;
  EXPECT_FALSE(link.ReadRecord(0, record));
  EXPECT_EQ(link.LastFailure(), LinkFailure::Oversize);
  EXPECT_FALSE(link.CheckReply(0x41));
}

// There is no reply at all; with the limit raised to 2, the mask query returns 0 with Silence.
TEST_F(CableLink, SilentMeterEndsTheExchangeWithinTheBound) {
  Start({});
  link.SetSilentReadLimit(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.QueryCategoryMask(), 0);
  EXPECT_EQ(link.LastFailure(), LinkFailure::Silence);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Two silent one-second reads, then the exchange gives up: bounded, and not before the limit.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1800));
  EXPECT_LT(elapsed, std::chrono::seconds(15));
}

// Only the first six bytes of a mask frame arrive, so the exchange ends with CutShort rather than
// Silence.
TEST_F(CableLink, StoppedReplyFailsAfterTheSilentReads) {
  const Bytes full = Frame(0x30, 0x0C);
  Start({{11, Bytes(full.begin(), full.begin() + 6)}});
  EXPECT_EQ(link.QueryCategoryMask(), 0);
  EXPECT_EQ(link.LastFailure(), LinkFailure::CutShort);
}

// A link-control reply carrying 20 instead of 22 fails with BadParameter even though 20 was sent;
// a reply carrying 22 succeeds.
TEST_F(CableLink, LinkControlNeedsParameter22) {
  Start({{11, Frame(0x10, 20)}, {11, Frame(0x10, 22)}});
  EXPECT_FALSE(link.SendLinkControl(20));
  EXPECT_EQ(link.LastFailure(), LinkFailure::BadParameter);
  EXPECT_TRUE(link.SendLinkControl(20));
}

// Over the cable, mask 0x00FF makes IdentifyData return -1 after only the handshake and the mask
// request, 2 x 11 bytes in all.
TEST_F(CableLink, MaskFFOverTheCableMeansNothingToDownload) {
  Start({{11, Frame(0x30, 0x00FF)}});
  EXPECT_EQ(link.IdentifyData(), -1);
  const Bytes sent = meter.Finish();
  EXPECT_EQ(sent.size(), 2 * 11u) << "no count query after mask 0x00FF";
}

// Mask 0x08 makes indexes 3 and 4 eligible. The first (count code 0x70) has no results, so the
// second (0xB0) is asked and has three. Byte 4 of each 11-byte request holds its command, and
// requests three and four start at offsets 22 and 33.
TEST_F(CableLink, IdentifyAsksOnlyEligibleCategoriesUntilOneHasResults) {
  Start({
      {11, Frame(0x30, 0x08)},
      {11, Frame(0x70, 0, {0, 0})},  // HDL: none
      {11, Frame(0xB0, 0, {3, 0})},  // TG: three
  });
  EXPECT_EQ(link.IdentifyData(), 0);
  const Bytes sent = meter.Finish();
  ASSERT_EQ(sent.size(), 4 * 11u);
  EXPECT_EQ(sent[22 + 4], 0x70);
  EXPECT_EQ(sent[33 + 4], 0xB0);
}

// An impossible date still yields a record, with an invalid time. Over the cable, the 0xFF minute
// fails the read instead.
TEST_F(CableLink, DateChecksOverTheCable) {
  Start({
      {0, Concat({RecordFrame(0x41, 3, 10, 2, 30, 8, 0, 100),     // no such day
                  RecordFrame(0x41, 4, 10, 3, 4, 7, 0xFF, 100)})},  // end marker
  });
  TestValue record;
  ASSERT_TRUE(link.ReadRecord(0, record));
  EXPECT_EQ(record.m_nRecordNo, 3);
  EXPECT_FALSE(record.m_dtTest.IsValid());
  EXPECT_FALSE(link.ReadRecord(0, record));
}

TEST_F(CableLink, HandshakeNeedsElevenBytesAtOnce) {
  // The fixture's handshake passed; a second one answered with a short frame fails.
  Start({{11, Bytes{'$', 'V', 'R', 'X', 1, 0}}});
  EXPECT_FALSE(link.HandshakeFramedCable());
}

// Over Bluetooth the handshake reply may carry data, and AdoptBluetoothSocket sends the handshake
// itself. A 0xFF minute gives a record with an invalid date rather than a failure.
TEST(BluetoothLink, HandshakeThenRecordWithFFDateDecoded) {
  SocketMeter meter;
  meter.Send(Concat({Frame(0x01, 0, {1, 2, 3}), RecordFrame(0x41, 7, 10, 3, 4, 7, 0xFF, 120)}));
  CMeterLink link;
  ASSERT_TRUE(link.AdoptBluetoothSocket(meter.TakeProgramEnd()));
  EXPECT_EQ(link.Mode(), LinkBluetooth);
  EXPECT_EQ(meter.ReadAvailable(), kHandshakeRequest);
  TestValue record;
  ASSERT_TRUE(link.ReadRecord(0, record));
  EXPECT_EQ(record.m_nRecordNo, 7);
  EXPECT_EQ(record.m_fValue, 120.0f);
  EXPECT_FALSE(record.m_dtTest.IsValid());
  EXPECT_FALSE(link.SendLinkControl(20)) << "link control is for the cable only";
  link.Close();
  EXPECT_EQ(link.Mode(), LinkClosed);
}

// The handshake waits about three seconds for an answer, then fails and leaves the link closed.
TEST(BluetoothLink, SilentMeterFailsTheHandshakeAfterThreeSeconds) {
  SocketMeter meter;  // accepts the connection, never answers
  CMeterLink link;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.AdoptBluetoothSocket(meter.TakeProgramEnd()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
  EXPECT_LT(elapsed, std::chrono::seconds(15));
  EXPECT_EQ(link.Mode(), LinkClosed);
}

// Over Bluetooth, 0x00FF does not stop IdentifyData; category 0's count of 1 makes it return 0.
TEST(BluetoothLink, MaskFFIsAnOrdinaryMaskOverBluetooth) {
  SocketMeter meter;
  meter.Send(Concat({Frame(0x01, 0), Frame(0x30, 0x00FF), Frame(0x40, 0, {1, 0})}));
  CMeterLink link;
  ASSERT_TRUE(link.AdoptBluetoothSocket(meter.TakeProgramEnd()));
  EXPECT_EQ(link.IdentifyData(), 0);
}

// A handshake answered with the wrong command fails and leaves the mode closed, but the link still
// owns the descriptor. Close does nothing in that mode, queries fail without sending (mask
// 0xFFFF), and only destroying the link closes the descriptor.
TEST(BluetoothLink, FailedHandshakeKeepsTheSocketUntilTheLinkEnds) {
  SocketMeter meter;
  meter.Send(Frame(0x02, 0));
  meter.EndOfReplies();
  auto link = std::make_unique<CMeterLink>();
  int fd = meter.TakeProgramEnd();
  EXPECT_FALSE(link->AdoptBluetoothSocket(fd));
  EXPECT_EQ(link->Mode(), LinkClosed);
  link->Close();
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "Close in LinkClosed closes nothing";
  EXPECT_EQ(link->QueryCategoryMask(), 0xFFFF);
  link.reset();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the link's end closes the socket";
}

// Eight bytes arrive and then the stream ends, so the read fails with Disconnected rather than a
// silent-read failure.
TEST(BluetoothLink, ReplyCutOffByTheMeterEndsTheFrame) {
  SocketMeter meter;
  meter.Send(Frame(0x01, 0));
  CMeterLink link;
  ASSERT_TRUE(link.AdoptBluetoothSocket(meter.TakeProgramEnd()));
  const Bytes mask = Frame(0x30, 0x01);
  meter.Send(Bytes(mask.begin(), mask.begin() + 8));
  meter.EndOfReplies();
  EXPECT_EQ(link.QueryCategoryMask(), 0);
  EXPECT_EQ(link.LastFailure(), LinkFailure::Disconnected);
}

// With no port, each exchange returns its own failure value: false, 0xFFFF for the mask, and -1
// for the count and for IdentifyData.
TEST(ClosedLink, ExchangesFailWithoutSending) {
  CMeterLink link;
  std::string name;
  TestValue record;
  EXPECT_FALSE(link.HandshakeFramedCable());
  EXPECT_FALSE(link.HandshakeText());
  EXPECT_FALSE(link.SendLinkControl(22));
  EXPECT_EQ(link.QueryCategoryMask(), 0xFFFF);
  EXPECT_FALSE(link.QueryModelName(name));
  EXPECT_EQ(link.QueryRecordCount(0), -1);
  EXPECT_FALSE(link.RequestRecords(0, 1, 5));
  EXPECT_FALSE(link.ReadRecord(0, record));
  EXPECT_EQ(link.IdentifyData(), -1);
  link.Close();
  EXPECT_EQ(link.Mode(), LinkClosed);
}

}  // namespace
}  // namespace tellumar
