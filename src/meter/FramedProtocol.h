#pragma once
// The framed protocol of the Orlanth and Veskari meters (over the cable) and of the Orlanth BT
// meter (over Bluetooth): request/reply frames "$VRX", command, parameter, length, data and a
// checksum. The frame layout, the commands, the categories and every quirk of the meters are in
// FramedProtocol.cpp.

#include <array>
#include <cstdint>
#include <string>

#include "meter/LinkFailure.h"
#include "meter/Transport.h"
#include "store/TestData.h"

namespace tellumar {

inline constexpr int kCategoryCount = 7;  // meter category indexes 0-6

// Category index (0-6) → count and transfer command codes, and the mask condition.
uint16_t CountCommand(int index);
uint16_t TransferCommand(int index);
bool CategoryInMask(int index, uint16_t mask);

class CFramedProtocol {
 public:
  static constexpr size_t kFrameSize = 32;  // 10-byte header, at most 21 data bytes, checksum
  static constexpr int kMaxFrameData = 21;

  // The line the frames travel on; the cable and Bluetooth differ in a few checks (below).
  void Use(ITransport* line, bool overCable) {
    m_line = line;
    m_overCable = overCable;
  }
  void SetSilentReadLimit(int reads) { m_silentReadLimit = reads; }
  void SetQuietPeriodMs(int ms) { m_quietMs = ms; }
  LinkFailure LastFailure() const { return m_failure; }

  // Writes the frame into the transmit buffer; its length n + 11.
  int BuildFrame(uint16_t command, uint16_t parameter, const uint8_t* data, int n);
  const std::array<uint8_t, kFrameSize>& TransmitBuffer() const { return m_tx; }
  // Collects one reply frame into the receive buffer, waiting up to waitMs for each byte.
  void ReceiveFrame(int waitMs);
  bool CheckReply(uint16_t expectedCommand) const;

  // Each exchange returns false (or the value the meter's interface gives for "none") on
  // failure and leaves the reason in LastFailure().
  bool HandshakeCable();
  bool HandshakeBluetooth();
  bool SendLinkControl(uint16_t code);
  uint16_t QueryCategoryMask();  // 0 when the exchange failed
  bool QueryModelName(std::string& name);
  int32_t QueryRecordCount(int index);  // -1 when the exchange failed; 0 when the cable write failed
  bool RequestRecords(int index, uint16_t first, int32_t count);
  bool ReadRecord(int index, TestValue& record);
  // 0 when some category holds results, -1 when none does or the meter would not say which
  // (then LastFailure() is not None).
  int IdentifyData();

 private:
  bool Fail(LinkFailure failure);
  bool Succeed();
  bool WriteFrame(int length);
  bool Exchange(uint16_t command, uint16_t parameter, const uint8_t* data, int n);
  LinkFailure CollectFrame(int waitMs, int silentReads);
  LinkFailure CheckFrame(uint16_t expectedCommand) const;
  bool ReceiveReply(uint16_t command, int waitMs, int silentReads);
  int ReceivedLength() const;
  int SilentReads() const;

  ITransport* m_line = nullptr;
  bool m_overCable = true;
  int m_silentReadLimit = 5;
  int m_quietMs = 300;
  LinkFailure m_failure = LinkFailure::None;
  std::array<uint8_t, kFrameSize> m_tx{};
  std::array<uint8_t, kFrameSize> m_rx{};
  int m_rxCount = 0;
};

}  // namespace tellumar
