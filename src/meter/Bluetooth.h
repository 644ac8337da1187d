#pragma once
// The Orlanth BT meter's link: the devices the Bluetooth stack already knows (BlueZ over the
// system D-Bus), the brand-word rule that picks the meter, and an RFCOMM socket on channel 1.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meter/Transport.h"

namespace tellumar {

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

// The meter's name rule: the first 9 characters equal "Sorvandix" without regard to case (a
// shorter name is compared whole, so it never matches).
bool IsMeterName(const std::string& name);

class CBluetoothSocket : public CFdTransport {
 public:
  // Connects an RFCOMM stream socket to channel 1 of `address` (no service discovery).
  bool Connect(const std::array<uint8_t, 6>& address);
};

}  // namespace tellumar
