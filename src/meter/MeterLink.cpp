// The link object: the link mode decides which line and which protocol every exchange uses.

#include "meter/MeterLink.h"

namespace tellumar {

// Maps each failure to its log name and routes every meter exchange to the protocol that the link
// mode selects. Both searches reset m_mode to LinkClosed, and each handshake sets its mode only
// once the meter has answered, so a failed handshake leaves the mode as it was. Each exchange
// first checks the mode and whether that mode's line is open. It then passes the protocol's result
// on through Noted, which copies that protocol's LastFailure into m_failure. Close shuts only the
// line the mode names and returns the mode to LinkClosed.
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
  // Reached only for a value outside the listed enumerators, since each named one returns above.
  return "unknown failure";
}

// Only the text protocol is bound to a line here; the framed protocol gets its line through Use at
// each handshake or in AdoptPort, because it runs over either the port or the socket.
CMeterLink::CMeterLink() { m_text.Use(&m_port); }

CMeterLink::~CMeterLink() = default;

void CMeterLink::SetBluetoothDirectory(std::unique_ptr<IBluetoothDirectory> directory) {
  m_btDirectory = std::move(directory);
}

void CMeterLink::SetSilentReadLimit(int reads) {
  m_framed.SetSilentReadLimit(reads);
  m_text.SetSilentReadLimit(reads);
}

void CMeterLink::SetQuietPeriodMs(int ms) {
  m_framed.SetQuietPeriodMs(ms);
  m_text.SetQuietPeriodMs(ms);
}

bool CMeterLink::FindCablePort() {
  m_mode = LinkClosed;
  return m_port.FindCablePort();
}

bool CMeterLink::FindBluetoothMeter() {
  m_mode = LinkClosed;
  // The BlueZ directory is made on first use, and only when none was set beforehand.
  if (!m_btDirectory) m_btDirectory = MakeBlueZDirectory();
  std::vector<BluetoothDevice> devices;
  if (!m_btDirectory->ListDevices(devices)) return false;
  // The first listed device whose name passes IsMeterName wins; its address is the one
  // ConnectBluetooth later connects to.
  for (const BluetoothDevice& device : devices) {
    if (!IsMeterName(device.name)) continue;
    m_btAddress = device.address;
    m_btName = device.name;
    return true;
  }
  return false;
}

bool CMeterLink::ConnectBluetooth() {
  // A failed handshake leaves the socket open until the next connect or the link's end.
  if (!m_socket.Connect(m_btAddress)) return false;
  return HandshakeBluetooth();
}

bool CMeterLink::AdoptBluetoothSocket(int fd) {
  m_socket.Adopt(fd);
  return HandshakeBluetooth();
}

bool CMeterLink::HandshakeBluetooth() {
  m_framed.Use(&m_socket, false);
  // The mode only becomes LinkBluetooth when the meter answered.
  if (!Noted(m_framed.HandshakeBluetooth(), m_framed)) return false;
  m_mode = LinkBluetooth;
  return true;
}

void CMeterLink::AdoptPort(int fd, LinkMode mode) {
  m_port.Adopt(fd);
  m_framed.Use(&m_port, true);
  m_mode = mode;
}

void CMeterLink::Close() {
  // Only the line that the mode names is closed; in LinkClosed nothing is closed.
  switch (m_mode) {
    case LinkBluetooth: m_socket.Close(); break;
    case LinkCableFramed:
    case LinkCableText: m_port.Close(); break;
    case LinkClosed: break;
  }
  m_mode = LinkClosed;
}

bool CMeterLink::FramedLinkOpen() const {
  return (m_mode == LinkBluetooth && m_socket.IsOpen()) || (m_mode == LinkCableFramed && m_port.IsOpen());
}

bool CMeterLink::TextLinkOpen() const { return m_mode == LinkCableText && m_port.IsOpen(); }

bool CMeterLink::NotOpen() { return Noted(false, LinkFailure::NotOpen); }

bool CMeterLink::HandshakeFramedCable() {
  m_framed.Use(&m_port, true);
  if (!Noted(m_framed.HandshakeCable(), m_framed)) return false;
  m_mode = LinkCableFramed;
  return true;
}

bool CMeterLink::SendLinkControl(uint16_t code) {
  // Link control is for the cable only, so over Bluetooth this reports NotOpen even though the
  // framed protocol is in use there.
  if (m_mode != LinkCableFramed || !m_port.IsOpen()) return NotOpen();
  return Noted(m_framed.SendLinkControl(code), m_framed);
}

uint16_t CMeterLink::QueryCategoryMask() {
  // 0xFFFF with no failure means no category is skipped, so a text link or a closed link reads
  // every category.
  if (!FramedLinkOpen()) return Noted<uint16_t>(0xFFFF, LinkFailure::None);
  return Noted(m_framed.QueryCategoryMask(), m_framed);
}

bool CMeterLink::QueryModelName(std::string& name) {
  name.clear();
  if (!FramedLinkOpen()) return NotOpen();
  return Noted(m_framed.QueryModelName(name), m_framed);
}

int32_t CMeterLink::QueryRecordCount(int index) {
  // The text protocol gives no count; that is no failure.
  if (TextLinkOpen()) return Noted(-1, LinkFailure::None);
  if (!FramedLinkOpen()) return Noted(-1, LinkFailure::NotOpen);
  return Noted(m_framed.QueryRecordCount(index), m_framed);
}

bool CMeterLink::RequestRecords(int index, uint16_t first, int32_t count) {
  // Returning false with None lets the caller tell this apart from a real failure.
  if (TextLinkOpen()) return Noted(false, LinkFailure::None);  // the text meter sends unasked
  if (!FramedLinkOpen()) return NotOpen();
  return Noted(m_framed.RequestRecords(index, first, count), m_framed);
}

bool CMeterLink::HandshakeText() {
  if (!Noted(m_text.Handshake(), m_text)) return false;
  m_mode = LinkCableText;
  return true;
}

int CMeterLink::IdentifyData() {
  // The framed check comes first; the two checks cannot both hold, because each one needs a
  // different mode.
  if (FramedLinkOpen()) return Noted(m_framed.IdentifyData(), m_framed);
  if (TextLinkOpen()) return Noted(m_text.IdentifyData(), m_text);
  return Noted(-1, LinkFailure::NotOpen);
}

bool CMeterLink::ReadRecord(int index, TestValue& record) {
  // An index outside 0-6 is reported as NotOpen before the mode is looked at, so neither protocol
  // ever sees it.
  if (index < 0 || index >= kCategoryCount) return NotOpen();
  if (FramedLinkOpen()) return Noted(m_framed.ReadRecord(index, record), m_framed);
  if (TextLinkOpen()) return Noted(m_text.ReadRecord(index, record), m_text);
  return NotOpen();
}

}  // namespace tellumar
