#pragma once
// The USB data-transfer cable: a PL2303 serial bridge, found through sysfs and driven raw
// through termios, as a serial port without a line discipline behaves.

#include <string>

#include "meter/Transport.h"

namespace tellumar {

// Why the cable's port could not be opened (kept for the user: a port that exists but is not
// ours to open needs a different remedy than a missing meter).
struct PortOpenError {
  int error = 0;                 // errno of the failed open or configuration, 0 when none
  std::string device;            // the device path that was tried
  std::string group;             // the group that owns the device (for example "dialout")
};

class CSerialPort : public CFdTransport {
 public:
  ~CSerialPort() override;
  void SetSysfsRoot(std::string root) { m_sysfsRoot = std::move(root); }  // default "/sys"
  void SetDevRoot(std::string root) { m_devRoot = std::move(root); }      // default "/dev"
  // Use this device and skip the search (command line --port, the demo meter).
  void SetFixedPort(std::string device) { m_fixedPort = std::move(device); }

  // Finds the first USB serial device with vendor 067b and product 2303 (enumeration order) and
  // takes its port number.
  bool FindCablePort();
  const std::string& PortName() const { return m_portName; }
  // Opens PortName() for exclusive use, raw, 8N1 at baud, and discards pending input. On failure
  // the port stays closed and LastOpenError() says why (errno, device, owning group).
  void Open(int baud);
  const PortOpenError& LastOpenError() const { return m_openError; }
  void Close() override;

 private:
  std::string m_sysfsRoot = "/sys";
  std::string m_devRoot = "/dev";
  std::string m_fixedPort;
  std::string m_portName;
  PortOpenError m_openError;
};

}  // namespace tellumar
