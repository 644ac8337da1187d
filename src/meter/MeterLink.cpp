// The link object and the framed protocol, common to the cable and the Bluetooth socket.

#include "meter/MeterLink.h"

#include <cerrno>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tellumar {

namespace {

constexpr uint16_t kCmdHandshake = 0x01;
constexpr uint16_t kCmdLinkControl = 0x10;
constexpr uint16_t kCmdCategoryMask = 0x30;
constexpr uint16_t kCmdModelName = 0x31;
constexpr uint16_t kLinkControlReply = 22;

constexpr int kHeaderSize = 10;
constexpr int kRecordDataSize = 9;

// A meter spitting out bytes that never contain "$" must not keep an exchange alive forever.
constexpr int kMaxNoiseBytes = 4096;

constexpr int kReplyWaitMs = 1000;
constexpr int kBluetoothHandshakeWaitMs = 3000;

const uint16_t kCountCommands[7] = {0x40, 0x50, 0x60, 0x70, 0xB0, 0xC0, 0xE0};
const uint16_t kMaskBits[7] = {0x01, 0x02, 0x04, 0x08, 0x08, 0x0C, 0x40};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The sum of every byte after "$" up to the end of the data.
uint8_t Checksum(const uint8_t* frame, int dataSize) {
  uint8_t sum = 0;
  for (int i = 1; i < kHeaderSize + dataSize; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  return sum;
}

}  // namespace

uint16_t CountCommand(int index) { return index >= 0 && index < 7 ? kCountCommands[index] : 0; }

uint16_t TransferCommand(int index) {
  return index >= 0 && index < 7 ? static_cast<uint16_t>(kCountCommands[index] + 1) : 0;
}

bool CategoryInMask(int index, uint16_t mask) {
  if (index < 0 || index >= 7) return false;
  return (mask & kMaskBits[index]) == kMaskBits[index];
}

CMeterLink::CMeterLink() = default;

CMeterLink::~CMeterLink() {
  ClosePort();
  CloseSocket();
}

void CMeterLink::ClosePort() {
  if (m_port >= 0) {
    // Exclusive use ends with our use, even where another handle keeps the tty itself open.
    ::ioctl(m_port, TIOCNXCL);
    ::close(m_port);
  }
  m_port = -1;
}

void CMeterLink::CloseSocket() {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
}

void CMeterLink::Close() {
  switch (m_mode) {
    case LinkBluetooth:
      CloseSocket();
      break;
    case LinkCableFramed:
    case LinkCableText:
      ClosePort();
      break;
    case LinkClosed:
      break;
  }
  m_mode = LinkClosed;
}

void CMeterLink::AdoptPort(int fd, LinkMode mode) {
  ClosePort();
  m_port = fd;
  m_mode = mode;
}

bool CMeterLink::FramedLinkOpen() const {
  return (m_mode == LinkBluetooth && m_socket >= 0) || (m_mode == LinkCableFramed && m_port >= 0);
}

int CMeterLink::BuildFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n) {
  if (n < 0) n = 0;
  if (n > kMaxFrameData) n = kMaxFrameData;
  m_tx.fill(0);
  std::memcpy(m_tx.data(), "$VRX", 4);
  m_tx[4] = static_cast<uint8_t>(command);
  m_tx[5] = static_cast<uint8_t>(command >> 8);
  m_tx[6] = static_cast<uint8_t>(parameter);
  m_tx[7] = static_cast<uint8_t>(parameter >> 8);
  m_tx[8] = static_cast<uint8_t>(n);
  m_tx[9] = static_cast<uint8_t>(n >> 8);
  if (n > 0 && data) std::memcpy(m_tx.data() + kHeaderSize, data, static_cast<size_t>(n));
  m_tx[kHeaderSize + n] = Checksum(m_tx.data(), n);
  return n + 11;
}

bool CMeterLink::WriteFrame(int length) {
  if (m_mode == LinkBluetooth) {
    if (m_socket < 0) return false;
    ssize_t sent = ::send(m_socket, m_tx.data(), static_cast<size_t>(length), MSG_NOSIGNAL);
    return sent == length;
  }
  if (m_port < 0) return false;
  int done = 0;
  while (done < length) {
    ssize_t w = ::write(m_port, m_tx.data() + done, static_cast<size_t>(length - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<int>(w);
  }
  return true;
}

const char* DescribeFailure(LinkFailure failure) {
  switch (failure) {
    case LinkFailure::None: return "no failure";
    case LinkFailure::NotOpen: return "link not open";
    case LinkFailure::WriteFailed: return "request not sent";
    case LinkFailure::Disconnected: return "meter disconnected";
    case LinkFailure::Silence: return "no reply";
    case LinkFailure::CutShort: return "reply cut short";
    case LinkFailure::NoStartByte: return "no start byte";
    case LinkFailure::BadMagic: return "bad frame start";
    case LinkFailure::WrongCommand: return "reply to another command";
    case LinkFailure::BadChecksum: return "bad checksum";
    case LinkFailure::Oversize: return "oversize length";
    case LinkFailure::ShortData: return "data missing";
    case LinkFailure::BadParameter: return "bad parameter";
    case LinkFailure::BadDate: return "bad date";
    case LinkFailure::BadLine: return "bad record line";
    case LinkFailure::BadValue: return "bad value";
  }
  return "unknown failure";
}

bool CMeterLink::Fail(LinkFailure failure) {
  m_failure = failure;
  DiscardUntilQuiet();
  return false;
}

// What the meter still sends of a reply that failed would otherwise be read as the answer to the
// next request, and every later exchange would fail in turn. A meter that never stops talking
// must not keep us here: the discarding is bounded in bytes.
void CMeterLink::DiscardUntilQuiet() {
  constexpr int kMaxDiscardBytes = 64 * 1024;
  const bool overSocket = m_mode == LinkBluetooth || (m_port < 0 && m_socket >= 0);
  for (int discarded = 0; discarded < kMaxDiscardBytes; ++discarded) {
    uint8_t byte = 0;
    const ReadResult r = overSocket ? ReadSocketByte(byte, m_quietMs) : ReadPortByte(byte, m_quietMs);
    if (r != kReadByte) return;
  }
}

// Hunts for "$", then stores the frame. The buffer holds one frame of at most 21 data bytes: a
// length field announcing more ends the frame at once.
LinkFailure CMeterLink::CollectFrame(int waitMs, int silentLimit) {
  m_rx.fill(0);
  m_rxCount = 0;
  const bool overSocket = m_mode == LinkBluetooth;
  int noise = 0;
  for (;;) {
    uint8_t byte = 0;
    if (overSocket) {
      const ReadResult r = ReadSocketByte(byte, waitMs);
      if (r == kReadFailed) return LinkFailure::Disconnected;
      if (r == kReadSilent) return m_rxCount > 0 ? LinkFailure::CutShort : LinkFailure::Silence;
    } else if (!WaitPortByte(byte, silentLimit)) {
      if (m_failure == LinkFailure::Silence && m_rxCount > 0) return LinkFailure::CutShort;
      return m_failure;
    }
    if (m_rxCount == 0 && byte != '$') {
      if (++noise > kMaxNoiseBytes) return LinkFailure::NoStartByte;
      continue;
    }
    m_rx[static_cast<size_t>(m_rxCount++)] = byte;
    if (m_rxCount >= kHeaderSize) {
      const int n = Le16(&m_rx[8]);
      if (n > kMaxFrameData) return LinkFailure::Oversize;
      if (m_rxCount >= n + 11) return LinkFailure::None;
    }
  }
}

void CMeterLink::ReceiveFrame(int waitMs) { CollectFrame(waitMs, m_silentReadLimit); }

LinkFailure CMeterLink::CheckFrame(uint16_t expectedCommand) const {
  if (m_rxCount < 4 || std::memcmp(m_rx.data(), "$VRX", 4) != 0) return LinkFailure::BadMagic;
  if (m_rxCount < kHeaderSize) return LinkFailure::CutShort;
  const int n = Le16(&m_rx[8]);
  if (n > kMaxFrameData) return LinkFailure::Oversize;
  if (m_rxCount < n + 11) return LinkFailure::CutShort;
  if (Le16(&m_rx[4]) != expectedCommand) return LinkFailure::WrongCommand;
  if (Checksum(m_rx.data(), n) != m_rx[static_cast<size_t>(kHeaderSize + n)]) return LinkFailure::BadChecksum;
  return LinkFailure::None;
}

bool CMeterLink::CheckReply(uint16_t expectedCommand) const { return CheckFrame(expectedCommand) == LinkFailure::None; }

// Receives and checks one reply; on failure the rest of it is discarded.
bool CMeterLink::ReceiveReply(uint16_t command, int waitMs, int silentLimit) {
  LinkFailure failure = CollectFrame(waitMs, silentLimit);
  if (failure == LinkFailure::None) failure = CheckFrame(command);
  if (failure != LinkFailure::None) return Fail(failure);
  m_failure = LinkFailure::None;
  return true;
}

bool CMeterLink::ExchangeFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n) {
  int length = BuildFrame(command, parameter, data, n);
  if (!WriteFrame(length)) return Fail(LinkFailure::WriteFailed);
  return ReceiveReply(command, kReplyWaitMs, m_silentReadLimit);
}

bool CMeterLink::HandshakeFramedCable() {
  if (m_port < 0) return Fail(LinkFailure::NotOpen);
  int length = BuildFrame(kCmdHandshake, 0, nullptr, 0);
  if (!WriteFrame(length)) return Fail(LinkFailure::WriteFailed);
  // The cable handshake reply is read as exactly one bare frame: a meter that does not answer
  // at once is not a framed meter, and the text protocol is tried next.
  m_rx.fill(0);
  m_rxCount = 0;
  for (int i = 0; i < 11; ++i) {
    uint8_t byte = 0;
    const ReadResult r = ReadPortByte(byte);
    if (r == kReadFailed) return Fail(LinkFailure::Disconnected);
    if (r == kReadSilent) return Fail(m_rxCount > 0 ? LinkFailure::CutShort : LinkFailure::Silence);
    m_rx[static_cast<size_t>(m_rxCount++)] = byte;
  }
  if (const LinkFailure failure = CheckFrame(kCmdHandshake); failure != LinkFailure::None) return Fail(failure);
  m_failure = LinkFailure::None;
  m_mode = LinkCableFramed;
  return true;
}

bool CMeterLink::HandshakeBluetooth() {
  int length = BuildFrame(kCmdHandshake, 0, nullptr, 0);
  // The send and the receive follow the link mode; the mode only stays LinkBluetooth when the
  // meter answered.
  m_mode = LinkBluetooth;
  WriteFrame(length);
  if (ReceiveReply(kCmdHandshake, kBluetoothHandshakeWaitMs, m_silentReadLimit)) return true;
  m_mode = LinkClosed;
  return false;
}

bool CMeterLink::AdoptBluetoothSocket(int fd) {
  CloseSocket();
  m_socket = fd;
  return HandshakeBluetooth();
}

bool CMeterLink::SendLinkControl(uint16_t code) {
  if (m_mode != LinkCableFramed || m_port < 0) return Fail(LinkFailure::NotOpen);
  int length = BuildFrame(kCmdLinkControl, code, nullptr, 0);
  if (!WriteFrame(length)) return Fail(LinkFailure::WriteFailed);
  // Link control gives up after two silent reads, whatever the limit of the other exchanges.
  if (!ReceiveReply(kCmdLinkControl, kReplyWaitMs, 2)) return false;
  if (Le16(&m_rx[6]) != kLinkControlReply) return Fail(LinkFailure::BadParameter);
  return true;
}

uint16_t CMeterLink::QueryCategoryMask() {
  if (!FramedLinkOpen()) {
    m_failure = LinkFailure::None;  // the text protocol has no mask: every category may hold results
    return 0xFFFF;
  }
  if (!ExchangeFrame(kCmdCategoryMask, 0, nullptr, 0)) return 0;
  return Le16(&m_rx[6]);
}

bool CMeterLink::QueryModelName(std::string& name) {
  name.clear();
  if (!FramedLinkOpen()) return Fail(LinkFailure::NotOpen);
  if (!ExchangeFrame(kCmdModelName, 0, nullptr, 0)) return false;
  const int n = Le16(&m_rx[8]);
  const char* text = reinterpret_cast<const char*>(m_rx.data() + kHeaderSize);
  name.assign(text, strnlen(text, static_cast<size_t>(n)));
  return true;
}

int32_t CMeterLink::QueryRecordCount(int index) {
  if (!FramedLinkOpen() || index < 0 || index >= 7) {
    // The text protocol gives no count; that is no failure.
    m_failure = m_mode == LinkCableText ? LinkFailure::None : LinkFailure::NotOpen;
    return -1;
  }
  int length = BuildFrame(CountCommand(index), 0, nullptr, 0);
  if (!WriteFrame(length)) {
    Fail(LinkFailure::WriteFailed);
    return m_mode == LinkCableFramed ? 0 : -1;
  }
  if (!ReceiveReply(CountCommand(index), kReplyWaitMs, m_silentReadLimit)) return -1;
  // A reply without its two count bytes would leave the count to whatever follows the header.
  if (Le16(&m_rx[8]) < 2) {
    Fail(LinkFailure::ShortData);
    return -1;
  }
  return Le16(&m_rx[kHeaderSize]);
}

bool CMeterLink::RequestRecords(int index, uint16_t first, int32_t count) {
  if (!FramedLinkOpen() || index < 0 || index >= 7) {
    m_failure = m_mode == LinkCableText ? LinkFailure::None : LinkFailure::NotOpen;
    return false;
  }
  const uint16_t count16 = static_cast<uint16_t>(count);
  const uint8_t data[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                           static_cast<uint8_t>(count16), static_cast<uint8_t>(count16 >> 8)};
  int length = BuildFrame(TransferCommand(index), 0, data, 4);
  if (!WriteFrame(length)) return Fail(LinkFailure::WriteFailed);
  m_failure = LinkFailure::None;
  return true;
}

bool CMeterLink::ReadFramedRecord(int index, TestValue& record) {
  if (!ReceiveReply(TransferCommand(index), kReplyWaitMs, m_silentReadLimit)) return false;
  if (Le16(&m_rx[8]) < kRecordDataSize) return Fail(LinkFailure::ShortData);
  const uint8_t* d = m_rx.data() + kHeaderSize;
  // Over the cable a date byte of 0xFF is an empty slot of the meter's memory: the transfer of
  // the category ends there.
  if (m_mode == LinkCableFramed && (d[3] == 0xFF || d[4] == 0xFF || d[5] == 0xFF || d[6] == 0xFF))
    return Fail(LinkFailure::BadDate);
  record = TestValue{};
  record.m_nCategory = index;
  record.m_nRecordNo = Le16(d);
  record.m_dtTest = CDateTime::FromParts(2000 + d[2], d[3], d[4], d[5], d[6], 0);
  record.m_fValue = static_cast<float>(Le16(d + 7));
  return true;
}

bool CMeterLink::ReadRecord(int index, TestValue& record) {
  if (index < 0 || index >= 7) return Fail(LinkFailure::NotOpen);
  if (FramedLinkOpen()) return ReadFramedRecord(index, record);
  if (m_mode == LinkCableText && m_port >= 0) return ReadTextRecord(index, record);
  return Fail(LinkFailure::NotOpen);
}

int CMeterLink::IdentifyData() {
  if (FramedLinkOpen()) {
    const uint16_t mask = QueryCategoryMask();
    if (m_failure != LinkFailure::None) return -1;  // not "nothing to download": the meter did not say
    if (m_mode == LinkCableFramed && mask == 0x00FF) return -1;
    bool countFailed = false;
    for (int i = 0; i < 7; ++i) {
      if (!CategoryInMask(i, mask)) continue;
      if (QueryRecordCount(i) > 0) {
        m_failure = LinkFailure::None;
        return 0;
      }
      countFailed = countFailed || m_failure != LinkFailure::None;
    }
    // A count the meter failed to give may hide results: the download asks again per category
    // and reports what it could not read, rather than report an empty meter.
    m_failure = LinkFailure::None;
    return countFailed ? 0 : -1;
  }
  if (m_mode == LinkCableText && m_port >= 0) return IdentifyText();
  m_failure = LinkFailure::NotOpen;
  return -1;
}

}  // namespace tellumar
