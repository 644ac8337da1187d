// The framed protocol, byte by byte.

#include "meter/FramedProtocol.h"

#include <cstring>

namespace tellumar {
namespace {

// ---- Frame layout (multi-byte fields little-endian) -------------------------------------------
//
//   offset 0   4 bytes  magic "$VRX"
//   offset 4   2 bytes  command (a reply carries the code of its request)
//   offset 6   2 bytes  parameter (in some replies the result)
//   offset 8   2 bytes  length n of the data
//   offset 10  n bytes  data
//   offset 10+n 1 byte  checksum: the sum of the bytes at offsets 1 to 9+n, modulo 256 (the "$"
//                       is left out)
constexpr char kMagic[4] = {'$', 'V', 'R', 'X'};
constexpr uint8_t kStartByte = '$';
constexpr size_t kCommandOffset = 4;
constexpr size_t kParameterOffset = 6;
constexpr size_t kLengthOffset = 8;
constexpr int kHeaderSize = 10;
constexpr int kChecksumSize = 1;
constexpr int kEmptyFrameSize = kHeaderSize + kChecksumSize;  // 11: a request without data

// ---- Commands ---------------------------------------------------------------------------------
constexpr uint16_t kCmdHandshake = 0x01;
constexpr uint16_t kCmdLinkControl = 0x10;  // parameter 22 before 115200 baud, 20 at the end
constexpr uint16_t kCmdCategoryMask = 0x30;  // reply parameter = the mask
constexpr uint16_t kCmdModelName = 0x31;     // reply data = the name
constexpr uint16_t kLinkControlReply = 22;   // the parameter of every good link-control reply

// ---- Categories -------------------------------------------------------------------------------
// Per category index: the count command (the transfer command is the next code) and the mask
// bits that must all be set for the category to be asked. TG shares HDL's bit; the panel needs
// both the cholesterol and the HDL bit.
constexpr uint16_t kCountCommands[kCategoryCount] = {0x40, 0x50, 0x60, 0x70, 0xB0, 0xC0, 0xE0};
constexpr uint16_t kMaskBits[kCategoryCount] = {0x01, 0x02, 0x04, 0x08, 0x08, 0x0C, 0x40};

// ---- Record reply data ------------------------------------------------------------------------
//   0-1 record number, 2 year - 2000, 3 month, 4 day, 5 hour, 6 minute, 7-8 value
constexpr int kRecordDataSize = 9;
constexpr size_t kRecordNo = 0, kYear = 2, kMonth = 3, kDay = 4, kHour = 5, kMinute = 6, kValue = 7;
constexpr int kYearBase = 2000;
// A date byte of 0xFF is an empty slot of the meter's memory.
constexpr uint8_t kEmptySlot = 0xFF;
// Over the cable a mask of exactly 0x00FF is the meter saying it holds nothing.
constexpr uint16_t kCableEmptyMask = 0x00FF;

// ---- Waits ------------------------------------------------------------------------------------
constexpr int kReplyWaitMs = 1000;
constexpr int kBluetoothHandshakeWaitMs = 3000;  // the radio link may need a moment to settle
constexpr int kLinkControlSilentReads = 2;
// A meter spitting out bytes that never contain "$" must not keep an exchange alive forever.
constexpr int kMaxNoiseBytes = 4096;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// The sum of every byte after "$" up to the end of the data.
uint8_t Checksum(const uint8_t* frame, int dataSize) {
  uint8_t sum = 0;
  for (int i = 1; i < kHeaderSize + dataSize; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  return sum;
}

bool ValidIndex(int index) { return index >= 0 && index < kCategoryCount; }

}  // namespace

uint16_t CountCommand(int index) { return ValidIndex(index) ? kCountCommands[index] : 0; }

uint16_t TransferCommand(int index) {
  return ValidIndex(index) ? static_cast<uint16_t>(kCountCommands[index] + 1) : 0;
}

bool CategoryInMask(int index, uint16_t mask) {
  return ValidIndex(index) && (mask & kMaskBits[index]) == kMaskBits[index];
}

bool CFramedProtocol::Fail(LinkFailure failure) {
  m_failure = failure;
  // What the meter still sends of a reply that failed would be read as the answer to the next
  // request, and every later exchange would fail in turn.
  if (m_line) DiscardUntilQuiet(*m_line, m_quietMs);
  return false;
}

bool CFramedProtocol::Succeed() {
  m_failure = LinkFailure::None;
  return true;
}

int CFramedProtocol::BuildFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n) {
  if (n < 0) n = 0;
  if (n > kMaxFrameData) n = kMaxFrameData;
  m_tx.fill(0);
  std::memcpy(m_tx.data(), kMagic, sizeof kMagic);
  PutLe16(&m_tx[kCommandOffset], command);
  PutLe16(&m_tx[kParameterOffset], parameter);
  PutLe16(&m_tx[kLengthOffset], static_cast<uint16_t>(n));
  if (n > 0 && data) std::memcpy(m_tx.data() + kHeaderSize, data, static_cast<size_t>(n));
  m_tx[static_cast<size_t>(kHeaderSize + n)] = Checksum(m_tx.data(), n);
  return n + kEmptyFrameSize;
}

bool CFramedProtocol::WriteFrame(int length) {
  return m_line && m_line->Write(m_tx.data(), static_cast<size_t>(length));
}

int CFramedProtocol::ReceivedLength() const { return Le16(&m_rx[kLengthOffset]); }

// Hunts for "$", then stores the frame. The buffer holds one frame of at most 21 data bytes: a
// length field announcing more ends the frame at once.
LinkFailure CFramedProtocol::CollectFrame(int waitMs, int silentReads) {
  m_rx.fill(0);
  m_rxCount = 0;
  if (!m_line) return LinkFailure::NotOpen;
  int noise = 0;
  for (;;) {
    uint8_t byte = 0;
    const ByteRead r = WaitByte(*m_line, byte, waitMs, silentReads);
    if (r == ByteRead::Failed) return LinkFailure::Disconnected;
    if (r == ByteRead::Silent) return m_rxCount > 0 ? LinkFailure::CutShort : LinkFailure::Silence;
    if (m_rxCount == 0 && byte != kStartByte) {
      if (++noise > kMaxNoiseBytes) return LinkFailure::NoStartByte;
      continue;
    }
    m_rx[static_cast<size_t>(m_rxCount++)] = byte;
    if (m_rxCount >= kHeaderSize) {
      const int n = ReceivedLength();
      if (n > kMaxFrameData) return LinkFailure::Oversize;
      if (m_rxCount >= n + kEmptyFrameSize) return LinkFailure::None;
    }
  }
}

// Over the cable a silent read is repeated up to the limit; over Bluetooth one wait that
// expires ends the frame.
int CFramedProtocol::SilentReads() const { return m_overCable ? m_silentReadLimit : 1; }

void CFramedProtocol::ReceiveFrame(int waitMs) { CollectFrame(waitMs, SilentReads()); }

LinkFailure CFramedProtocol::CheckFrame(uint16_t expectedCommand) const {
  if (m_rxCount < 4 || std::memcmp(m_rx.data(), kMagic, sizeof kMagic) != 0) return LinkFailure::BadMagic;
  if (m_rxCount < kHeaderSize) return LinkFailure::CutShort;
  const int n = ReceivedLength();
  if (n > kMaxFrameData) return LinkFailure::Oversize;
  if (m_rxCount < n + kEmptyFrameSize) return LinkFailure::CutShort;
  if (Le16(&m_rx[kCommandOffset]) != expectedCommand) return LinkFailure::WrongCommand;
  if (Checksum(m_rx.data(), n) != m_rx[static_cast<size_t>(kHeaderSize + n)]) return LinkFailure::BadChecksum;
  return LinkFailure::None;
}

bool CFramedProtocol::CheckReply(uint16_t expectedCommand) const {
  return CheckFrame(expectedCommand) == LinkFailure::None;
}

bool CFramedProtocol::ReceiveReply(uint16_t command, int waitMs, int silentReads) {
  LinkFailure failure = CollectFrame(waitMs, silentReads);
  if (failure == LinkFailure::None) failure = CheckFrame(command);
  return failure == LinkFailure::None ? Succeed() : Fail(failure);
}

bool CFramedProtocol::Exchange(uint16_t command, uint16_t parameter, const uint8_t* data, int n) {
  if (!WriteFrame(BuildFrame(command, parameter, data, n))) return Fail(LinkFailure::WriteFailed);
  return ReceiveReply(command, kReplyWaitMs, SilentReads());
}

bool CFramedProtocol::HandshakeCable() {
  if (!m_line || !m_line->IsOpen()) return Fail(LinkFailure::NotOpen);
  if (!WriteFrame(BuildFrame(kCmdHandshake, 0, nullptr, 0))) return Fail(LinkFailure::WriteFailed);
  // The cable handshake reply is read as exactly one bare frame, with no hunting for "$": a
  // meter that does not answer at once is not a framed meter, and the text protocol is next.
  m_rx.fill(0);
  m_rxCount = 0;
  while (m_rxCount < kEmptyFrameSize) {
    uint8_t byte = 0;
    const ByteRead r = m_line->ReadByte(byte, kReplyWaitMs);
    if (r == ByteRead::Failed) return Fail(LinkFailure::Disconnected);
    if (r == ByteRead::Silent) return Fail(m_rxCount > 0 ? LinkFailure::CutShort : LinkFailure::Silence);
    m_rx[static_cast<size_t>(m_rxCount++)] = byte;
  }
  const LinkFailure failure = CheckFrame(kCmdHandshake);
  return failure == LinkFailure::None ? Succeed() : Fail(failure);
}

bool CFramedProtocol::HandshakeBluetooth() {
  // The send's result is not looked at: the reply tells.
  WriteFrame(BuildFrame(kCmdHandshake, 0, nullptr, 0));
  return ReceiveReply(kCmdHandshake, kBluetoothHandshakeWaitMs, 1);
}

bool CFramedProtocol::SendLinkControl(uint16_t code) {
  if (!WriteFrame(BuildFrame(kCmdLinkControl, code, nullptr, 0))) return Fail(LinkFailure::WriteFailed);
  // Link control gives up after two silent reads, whatever the limit of the other exchanges.
  if (!ReceiveReply(kCmdLinkControl, kReplyWaitMs, kLinkControlSilentReads)) return false;
  if (Le16(&m_rx[kParameterOffset]) != kLinkControlReply) return Fail(LinkFailure::BadParameter);
  return true;
}

uint16_t CFramedProtocol::QueryCategoryMask() {
  if (!Exchange(kCmdCategoryMask, 0, nullptr, 0)) return 0;
  return Le16(&m_rx[kParameterOffset]);
}

bool CFramedProtocol::QueryModelName(std::string& name) {
  name.clear();
  if (!Exchange(kCmdModelName, 0, nullptr, 0)) return false;
  // 8-bit text up to its first zero byte, at most the length field's worth.
  const char* text = reinterpret_cast<const char*>(m_rx.data() + kHeaderSize);
  name.assign(text, strnlen(text, static_cast<size_t>(ReceivedLength())));
  return true;
}

int32_t CFramedProtocol::QueryRecordCount(int index) {
  if (!ValidIndex(index)) {
    Fail(LinkFailure::NotOpen);
    return -1;
  }
  if (!WriteFrame(BuildFrame(CountCommand(index), 0, nullptr, 0))) {
    Fail(LinkFailure::WriteFailed);
    // The meters' own software reads a cable write that failed as an empty category.
    return m_overCable ? 0 : -1;
  }
  if (!ReceiveReply(CountCommand(index), kReplyWaitMs, SilentReads())) return -1;
  // A reply without its two count bytes would leave the count to whatever follows the header.
  if (ReceivedLength() < 2) {
    Fail(LinkFailure::ShortData);
    return -1;
  }
  return Le16(&m_rx[kHeaderSize]);
}

bool CFramedProtocol::RequestRecords(int index, uint16_t first, int32_t count) {
  if (!ValidIndex(index)) return Fail(LinkFailure::NotOpen);
  // The count travels as 16 bits: "no count" (-1) asks for every record the meter holds.
  uint8_t data[4];
  PutLe16(&data[0], first);
  PutLe16(&data[2], static_cast<uint16_t>(count));
  if (!WriteFrame(BuildFrame(TransferCommand(index), 0, data, sizeof data))) return Fail(LinkFailure::WriteFailed);
  return Succeed();
}

bool CFramedProtocol::ReadRecord(int index, TestValue& record) {
  if (!ValidIndex(index)) return Fail(LinkFailure::NotOpen);
  if (!ReceiveReply(TransferCommand(index), kReplyWaitMs, SilentReads())) return false;
  if (ReceivedLength() < kRecordDataSize) return Fail(LinkFailure::ShortData);
  const uint8_t* d = m_rx.data() + kHeaderSize;
  // Over the cable an empty slot ends the transfer of the category; over Bluetooth the same
  // record is decoded (and its 0xFF date is then no calendar date).
  if (m_overCable && (d[kMonth] == kEmptySlot || d[kDay] == kEmptySlot || d[kHour] == kEmptySlot ||
                      d[kMinute] == kEmptySlot))
    return Fail(LinkFailure::BadDate);
  record = TestValue{};
  record.m_nCategory = index;
  record.m_nRecordNo = Le16(d + kRecordNo);
  record.m_dtTest = CDateTime::FromParts(kYearBase + d[kYear], d[kMonth], d[kDay], d[kHour], d[kMinute], 0);
  record.m_fValue = static_cast<float>(Le16(d + kValue));
  return Succeed();
}

int CFramedProtocol::IdentifyData() {
  const uint16_t mask = QueryCategoryMask();
  if (m_failure != LinkFailure::None) return -1;  // not "nothing to download": the meter did not say
  // Over the cable the meter answers 0x00FF when it holds nothing; over Bluetooth it is a mask.
  if (m_overCable && mask == kCableEmptyMask) return -1;
  bool countFailed = false;
  for (int i = 0; i < kCategoryCount; ++i) {
    if (!CategoryInMask(i, mask)) continue;
    if (QueryRecordCount(i) > 0) {
      Succeed();
      return 0;
    }
    countFailed = countFailed || m_failure != LinkFailure::None;
  }
  // A count the meter failed to give may hide results: the download asks again per category
  // and reports what it could not read, rather than report an empty meter.
  Succeed();
  return countFailed ? 0 : -1;
}

}  // namespace tellumar
