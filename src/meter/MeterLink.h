#pragma once
// The link to a meter: which line is open (the USB cable or a Bluetooth RFCOMM socket) and which
// protocol speaks over it (the framed protocol, FramedProtocol.h, or the text protocol,
// TextProtocol.h). The exchanges below are the meter's interface; each goes to the protocol of
// the link mode in force. Used only by the download worker while a download runs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meter/Bluetooth.h"
#include "meter/FramedProtocol.h"
#include "meter/LinkFailure.h"
#include "meter/SerialPort.h"
#include "meter/TextProtocol.h"
#include "store/TestData.h"

namespace tellumar {

enum LinkMode : int32_t {
  LinkClosed = 0,
  LinkBluetooth = 1,    // RFCOMM socket connected, framed protocol
  LinkCableFramed = 2,  // serial port open, framed protocol
  LinkCableText = 3,    // serial port open, text protocol
};

class CMeterLink {
 public:
  static constexpr size_t kFrameSize = CFramedProtocol::kFrameSize;
  static constexpr int kMaxFrameData = CFramedProtocol::kMaxFrameData;

  CMeterLink();
  ~CMeterLink();
  CMeterLink(const CMeterLink&) = delete;
  CMeterLink& operator=(const CMeterLink&) = delete;

  // --- set-up (the page or the command line, before a download) ---
  void SetSysfsRoot(std::string root) { m_port.SetSysfsRoot(std::move(root)); }  // default "/sys"
  void SetDevRoot(std::string root) { m_port.SetDevRoot(std::move(root)); }      // default "/dev"
  void SetBluetoothDirectory(std::unique_ptr<IBluetoothDirectory> directory);   // default BlueZ
  // Use this device for the cable and skip the search (command line --port, the demo meter).
  void SetFixedPort(std::string device) { m_port.SetFixedPort(std::move(device)); }
  // How many silent one-second reads in a row a cable exchange waits (for "$", inside a frame,
  // for a text header) before it fails; default 5, values below 1 count as 1. Link control
  // gives up after two, the cable handshake and text record lines after one, whatever this says.
  void SetSilentReadLimit(int reads);
  // After a failed exchange the rest of the meter's reply is discarded until the line has been
  // quiet this long, so the next request does not read it as its answer.
  void SetQuietPeriodMs(int ms);

  // --- cable ---
  bool FindCablePort();  // link mode LinkClosed first
  const std::string& PortName() const { return m_port.PortName(); }
  void OpenPort(int baud) { m_port.Open(baud); }
  bool IsPortOpen() const { return m_port.IsOpen(); }
  const PortOpenError& LastOpenError() const { return m_port.LastOpenError(); }

  // --- Bluetooth ---
  bool FindBluetoothMeter();
  bool ConnectBluetooth();  // connect, then the framed handshake
  const std::string& BluetoothName() const { return m_btName; }
  const std::array<uint8_t, 6>& BluetoothAddress() const { return m_btAddress; }
  static bool IsMeterName(const std::string& name) { return tellumar::IsMeterName(name); }

  // --- test and fuzz hooks: any connected stream fd stands in for the real transport ---
  // Takes ownership of fd as the Bluetooth socket and runs the Bluetooth handshake on it, exactly
  // as ConnectBluetooth does after its connect.
  bool AdoptBluetoothSocket(int fd);
  // Takes ownership of fd as the cable port (no line settings are applied) and sets the link mode.
  void AdoptPort(int fd, LinkMode mode);

  void Close();
  LinkMode Mode() const { return m_mode; }
  // Why the last exchange failed (None when it succeeded, or ended as the meter ends).
  LinkFailure LastFailure() const { return m_failure; }
  int TextVariant() const { return m_text.TextVariant(); }
  int Analyte() const { return m_text.Analyte(); }

  // --- framed protocol ---
  int BuildFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n) {
    return m_framed.BuildFrame(command, parameter, data, n);
  }
  bool CheckReply(uint16_t expectedCommand) const { return m_framed.CheckReply(expectedCommand); }
  const std::array<uint8_t, kFrameSize>& TransmitBuffer() const { return m_framed.TransmitBuffer(); }

  bool HandshakeFramedCable();
  bool SendLinkControl(uint16_t code);  // only in LinkCableFramed
  // 0xFFFF when the link is neither LinkBluetooth nor LinkCableFramed (the text protocol never
  // skips a category); 0 when the exchange failed.
  uint16_t QueryCategoryMask();
  bool QueryModelName(std::string& name);
  // -1 when the reply is wrong, the link is not open and for the text protocol (no count); 0
  // when the cable write of the request failed.
  int32_t QueryRecordCount(int index);
  bool RequestRecords(int index, uint16_t first, int32_t count);

  // --- text protocol ---
  bool HandshakeText();

  // --- both ---
  // -1 nothing to download (LastFailure() None) or the meter would not say (not None); 0 the
  // framed meter holds results; 1-3 the text meter's category index + 1.
  int IdentifyData();
  bool ReadRecord(int index, TestValue& record);

 private:
  bool FramedLinkOpen() const;
  bool TextLinkOpen() const;
  // Records why the exchange of `protocol` that gave `result` failed (read only once the
  // exchange has run); passes the result on.
  template <typename T, typename Protocol>
  T Noted(T result, const Protocol& protocol) {
    m_failure = protocol.LastFailure();
    return result;
  }
  template <typename T>
  T Noted(T result, LinkFailure failure) {
    m_failure = failure;
    return result;
  }
  bool NotOpen();
  bool HandshakeBluetooth();

  CSerialPort m_port;
  CBluetoothSocket m_socket;
  CFramedProtocol m_framed;
  CTextProtocol m_text;
  LinkMode m_mode = LinkClosed;
  LinkFailure m_failure = LinkFailure::None;
  std::array<uint8_t, 6> m_btAddress{};
  std::string m_btName;
  std::unique_ptr<IBluetoothDirectory> m_btDirectory;
};

}  // namespace tellumar
