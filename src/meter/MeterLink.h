#pragma once
// The link to a meter: the USB cable (a PL2303 serial bridge) or a Bluetooth RFCOMM socket, and
// the two meter protocols spoken over it. Used only by the download worker while a download runs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/TestData.h"

namespace tellumar {

enum LinkMode : int32_t {
  LinkClosed = 0,
  LinkBluetooth = 1,    // RFCOMM socket connected, framed protocol
  LinkCableFramed = 2,  // serial port open, framed protocol
  LinkCableText = 3,    // serial port open, text protocol
};

// Why an exchange with the meter failed. Every exchange that fails leaves one of these in
// LastFailure(); one that succeeds, or ends the way the meter ends its records, leaves None.
enum class LinkFailure {
  None,
  NotOpen,       // no port or socket open for this exchange, or the wrong link mode
  WriteFailed,   // the request could not be sent whole
  Disconnected,  // a read failed: the cable was pulled or the connection closed
  Silence,       // the meter sent nothing within the wait
  CutShort,      // the reply stopped before its end
  NoStartByte,   // only line noise: no "$" (framed) or no SOH (text header)
  BadMagic,      // the reply did not start with "$VRX"
  WrongCommand,  // the reply answers another command
  BadChecksum,
  Oversize,      // the length field announces more data than a frame can hold
  ShortData,     // the reply lacks the data bytes the exchange needs
  BadParameter,  // link control answered with a parameter other than 22
  BadDate,       // a record's date carries the 0xFF bytes of an empty slot
  BadLine,       // a text record line without the fields it needs
  BadValue,      // a text value that is no finite number in the range of a result
};
// A short English name for logs and the command line ("bad checksum").
const char* DescribeFailure(LinkFailure failure);

// A device the Bluetooth stack already knows.
struct BluetoothDevice {
  std::string name;
  std::array<uint8_t, 6> address{};  // bdaddr_t byte order (least significant byte first)
};

// The Bluetooth stack's list of known devices (BlueZ over D-Bus in the program; a fixed list in
// tests). ListDevices fails at once when there is no stack or no adapter.
class IBluetoothDirectory {
 public:
  virtual ~IBluetoothDirectory() = default;
  virtual bool ListDevices(std::vector<BluetoothDevice>& devices) = 0;
};
std::unique_ptr<IBluetoothDirectory> MakeBlueZDirectory();

// Why the cable's port could not be opened (kept for the user: a port that exists but is not
// ours to open needs a different remedy than a missing meter).
struct PortOpenError {
  int error = 0;                 // errno of the failed open or configuration, 0 when none
  std::string device;            // the device path that was tried
  std::string group;             // the group that owns the device (for example "dialout")
};

class CMeterLink {
 public:
  static constexpr size_t kFrameSize = 32;        // 10-byte header, at most 21 data bytes, checksum
  static constexpr int kMaxFrameData = 21;

  CMeterLink();
  ~CMeterLink();
  CMeterLink(const CMeterLink&) = delete;
  CMeterLink& operator=(const CMeterLink&) = delete;

  // --- set-up (the page or the command line, before a download) ---
  void SetSysfsRoot(std::string root) { m_sysfsRoot = std::move(root); }       // default "/sys"
  void SetDevRoot(std::string root) { m_devRoot = std::move(root); }           // default "/dev"
  void SetBluetoothDirectory(std::unique_ptr<IBluetoothDirectory> directory);  // default BlueZ
  // Use this device for the cable and skip the search (command line --port, the demo meter).
  void SetFixedPort(std::string device) { m_fixedPort = std::move(device); }
  // How many silent one-second reads in a row a cable exchange waits (for "$", inside a frame,
  // for a text header or a text record line) before it fails; default 5, values below 1 count as 1.
  // Link control gives up after two, the cable handshake after one, whatever this says.
  void SetSilentReadLimit(int reads) { m_silentReadLimit = reads; }
  // After a failed exchange the rest of the meter's reply is discarded until the line has been
  // quiet this long, so the next request does not read it as its answer.
  void SetQuietPeriodMs(int ms) { m_quietMs = ms; }

  // --- cable ---
  // Finds the first USB serial device with vendor 067b and product 2303 (enumeration order) and
  // takes its port number; link mode LinkClosed first.
  bool FindCablePort();
  const std::string& PortName() const { return m_portName; }
  // Opens PortName() for exclusive use, raw, 8N1 at baud, and discards pending input. On failure
  // the port stays closed and LastOpenError() says why (errno, device, owning group).
  void OpenPort(int baud);
  bool IsPortOpen() const { return m_port >= 0; }
  const PortOpenError& LastOpenError() const { return m_openError; }

  // --- Bluetooth ---
  bool FindBluetoothMeter();
  bool ConnectBluetooth();
  const std::string& BluetoothName() const { return m_btName; }
  const std::array<uint8_t, 6>& BluetoothAddress() const { return m_btAddress; }
  // The meter's name rule: the first 9 characters equal "Sorvandix" without regard to case (a
  // shorter name is compared whole, so it never matches).
  static bool IsMeterName(const std::string& name);

  // --- test and fuzz hooks: any connected stream fd stands in for the real transport ---
  // Takes ownership of fd as the Bluetooth socket and runs the Bluetooth handshake on it, exactly
  // as ConnectBluetooth does after its connect.
  bool AdoptBluetoothSocket(int fd);
  // Takes ownership of fd as the cable port (no line settings are applied) and sets the link mode.
  void AdoptPort(int fd, LinkMode mode);

  void Close();
  LinkMode Mode() const { return m_mode; }
  // Why the last exchange failed (None when it succeeded).
  LinkFailure LastFailure() const { return m_failure; }
  int TextVariant() const { return m_textVariant; }
  int Analyte() const { return m_analyte; }

  // --- framed protocol ---
  int BuildFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n);
  void ReceiveFrame(int waitMs);
  bool CheckReply(uint16_t expectedCommand) const;
  const std::array<uint8_t, kFrameSize>& TransmitBuffer() const { return m_tx; }

  bool HandshakeFramedCable();
  bool SendLinkControl(uint16_t code);
  uint16_t QueryCategoryMask();
  bool QueryModelName(std::string& name);
  int32_t QueryRecordCount(int index);
  bool RequestRecords(int index, uint16_t first, int32_t count);

  // --- text protocol ---
  bool HandshakeText();

  // --- both ---
  int IdentifyData();
  bool ReadRecord(int index, TestValue& record);

 private:
  enum ReadResult { kReadFailed = -1, kReadSilent = 0, kReadByte = 1 };
  // Records why the exchange failed and empties the line of what the meter still sends; false.
  bool Fail(LinkFailure failure);
  void DiscardUntilQuiet();
  static constexpr int kReadTimeoutMs = 1000;
  ReadResult ReadPortByte(uint8_t& byte, int waitMs = kReadTimeoutMs);  // one read of at most waitMs
  ReadResult ReadSocketByte(uint8_t& byte, int waitMs);  // silent: the wait expired
  // Repeats silent reads up to the limit (at least 1); on false, m_failure says why.
  bool WaitPortByte(uint8_t& byte, int silentLimit);
  bool WriteFrame(int length);                     // the whole transmit frame, over either link
  bool ExchangeFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n);
  LinkFailure CollectFrame(int waitMs, int silentLimit);
  LinkFailure CheckFrame(uint16_t expectedCommand) const;
  bool ReceiveReply(uint16_t command, int waitMs, int silentLimit);
  bool HandshakeBluetooth();
  bool FramedLinkOpen() const;
  void ClosePort();
  void CloseSocket();
  int IdentifyText();
  bool ReadFramedRecord(int index, TestValue& record);
  bool ReadTextRecord(int index, TestValue& record);
  std::string m_sysfsRoot = "/sys";
  std::string m_devRoot = "/dev";
  std::string m_fixedPort;
  std::string m_portName;
  int m_port = -1;
  int m_socket = -1;
  LinkMode m_mode = LinkClosed;
  int m_textVariant = 0;
  int m_analyte = 0;
  int m_silentReadLimit = 5;
  int m_quietMs = 300;
  LinkFailure m_failure = LinkFailure::None;
  std::array<uint8_t, 6> m_btAddress{};
  std::string m_btName;
  std::unique_ptr<IBluetoothDirectory> m_btDirectory;
  PortOpenError m_openError;
  std::array<uint8_t, kFrameSize> m_tx{};
  std::array<uint8_t, kFrameSize> m_rx{};
  int m_rxCount = 0;
};

// Category index (0-6) → count and transfer command codes, and the mask condition.
uint16_t CountCommand(int index);
uint16_t TransferCommand(int index);
bool CategoryInMask(int index, uint16_t mask);

}  // namespace tellumar
