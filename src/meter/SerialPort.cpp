// The cable: a PL2303 USB serial bridge, found through sysfs and driven through termios.

#include "meter/SerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "meter/ProtocolUtil.h"

namespace tellumar {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCableVendor = "067b";
constexpr const char* kCableProduct = "2303";

// The number of a "ttyUSB<n>" entry, or -1 for any other name.
long TtyUsbNumber(const std::string& name) {
  static const std::string prefix = "ttyUSB";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    if (n > INT_MAX / 10) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool ReadIdFile(const fs::path& file, std::string& value) {
  std::ifstream in(file);
  if (!in) return false;
  std::getline(in, value);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  return true;
}

// Walks up from the tty's device folder to the USB device that carries idVendor and idProduct,
// never above the sysfs root. Ids that cannot be read or are not four hex digits do not match.
bool IsCableDevice(const fs::path& entry, const fs::path& sysfsRoot) {
  std::error_code ec;
  fs::path dir = fs::canonical(entry, ec);
  if (ec) return false;
  fs::path root = fs::canonical(sysfsRoot, ec);
  if (ec) return false;
  while (true) {
    if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
      std::string vendor, product;
      if (!ReadIdFile(dir / "idVendor", vendor) || !ReadIdFile(dir / "idProduct", product)) return false;
      if (vendor.size() < 4 || product.size() < 4) return false;
      return EqualsNoCase(vendor, kCableVendor) && EqualsNoCase(product, kCableProduct);
    }
    if (dir == root || !dir.has_parent_path() || dir.parent_path() == dir) return false;
    const std::string d = dir.string(), r = root.string();
    if (d.size() <= r.size()) return false;
    dir = dir.parent_path();
  }
}

speed_t BaudConstant(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

std::string OwningGroup(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) return {};
  if (const struct group* g = ::getgrgid(st.st_gid)) return g->gr_name;
  return std::to_string(st.st_gid);
}

}  // namespace

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::Close() {
  // Exclusive use ends with our use, even where another handle keeps the tty itself open.
  if (m_fd >= 0) ::ioctl(m_fd, TIOCNXCL);
  CFdTransport::Close();
}

bool CSerialPort::FindCablePort() {
  if (!m_fixedPort.empty()) {
    m_portName = m_fixedPort;
    return true;
  }
  const fs::path root(m_sysfsRoot);
  const fs::path devices = root / "bus" / "usb-serial" / "devices";
  std::vector<std::pair<long, fs::path>> ttys;
  std::error_code ec;
  for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    long n = TtyUsbNumber(it->path().filename().string());
    if (n >= 0) ttys.emplace_back(n, it->path());
  }
  if (ec && ttys.empty()) return false;
  // The kernel numbers the ports in the order it found them: that is the enumeration order.
  std::sort(ttys.begin(), ttys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [number, path] : ttys) {
    if (!IsCableDevice(path, root)) continue;
    m_portName = m_devRoot + "/ttyUSB" + std::to_string(number);
    return true;
  }
  return false;
}

void CSerialPort::Open(int baud) {
  Close();
  m_openError = PortOpenError{};
  m_openError.device = m_portName;

  const int fd = ::open(m_portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    m_openError.error = errno;
    m_openError.group = OwningGroup(m_portName);
    return;
  }
  auto fail = [&](int error) {
    m_openError.error = error;
    m_openError.group = OwningGroup(m_portName);
    ::close(fd);
  };
  // Nobody else may open the port while a download talks to the meter.
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);

  struct termios tio {};
  if (::tcgetattr(fd, &tio) != 0) return fail(errno);
  // A serial port on the other system has no line discipline: no echo, no line editing, no
  // CR/LF translation, no software flow control, every byte passed as it came.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | INPCK);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  tio.c_cflag |= CS8 | CREAD;
  // Reads wait in poll(); read() then takes the byte that is already there.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = BaudConstant(baud);
  if (speed == 0) return fail(EINVAL);
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return fail(errno);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(errno);

  ::tcflush(fd, TCIFLUSH);
  Adopt(fd);
}

}  // namespace tellumar
