// Finding the cable in a fake sysfs tree, opening the port, and finding the Bluetooth meter in
// the stack's list of known devices.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "meter/MeterLink.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;

// A private directory under the temp path, removed with its contents when the object goes out of
// scope. Its mode lets other users search it, so the permission test's child process, running
// under another uid, can reach the device file inside.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tellumar-link-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    m_path = pattern;
    fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// Creates any missing parent directories first; the temporary ofstream closes the file at the end
// of the statement.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A USB device with one serial interface, linked from bus/usb-serial/devices as the kernel does.
// Empty ids leave the files out.
void AddUsbSerial(const fs::path& sys, int tty, const std::string& vendor, const std::string& product) {
  // Each tty gets its own usbN directory, so several cables never share idVendor/idProduct files;
  // the port lies two levels below the USB device.
  const fs::path usb = sys / "devices" / "pci0000:00" / ("usb" + std::to_string(tty)) / "1-1";
  const fs::path port = usb / "1-1:1.0" / ("ttyUSB" + std::to_string(tty));
  fs::create_directories(port);
  if (!vendor.empty()) WriteFile(usb / "idVendor", vendor + "\n");
  if (!product.empty()) WriteFile(usb / "idProduct", product + "\n");
  const fs::path links = sys / "bus" / "usb-serial" / "devices";
  fs::create_directories(links);
  // The link is relative, so following it stays inside the temp tree wherever that tree lies.
  fs::create_directory_symlink(fs::relative(port, links), links / ("ttyUSB" + std::to_string(tty)));
}

struct Usb {
  int tty;
  const char* vendor;
  const char* product;
};

// Each case gets a fresh tree, and only 067b/2303 matches. Ports are compared by number, so
// ttyUSB2 beats ttyUSB12. Upper-case "067B" matches, a three-digit "67b" does not, and a device
// without id files is skipped. The dev root only prefixes the found name, and discovery leaves the
// link closed.
TEST(CableDiscovery, FirstMatchingDeviceByPortNumber) {
  struct Case {
    const char* name;
    std::vector<Usb> devices;
    const char* port;  // nullptr: not found
  } cases[] = {
      {"single cable", {{0, "067b", "2303"}}, "ttyUSB0"},
      {"numeric order, not name order", {{12, "067b", "2303"}, {2, "067b", "2303"}}, "ttyUSB2"},
      {"other bridges skipped", {{10, "0403", "6001"}, {12, "067b", "2303"}}, "ttyUSB12"},
      {"same vendor, other product", {{3, "067b", "2304"}}, nullptr},
      {"short or missing ids skipped", {{1, "67b", "2303"}, {4, "", ""}, {7, "067B", "2303"}}, "ttyUSB7"},
      {"no device at all", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    fs::create_directories(sys / "bus" / "usb-serial" / "devices");
    for (const Usb& u : c.devices) AddUsbSerial(sys, u.tty, u.vendor, u.product);
    CMeterLink link;
    link.SetSysfsRoot(sys.string());
    link.SetDevRoot("/devroot");
    EXPECT_EQ(link.FindCablePort(), c.port != nullptr);
    if (c.port) {
      EXPECT_EQ(link.PortName(), std::string("/devroot/") + c.port);
    }
    EXPECT_EQ(link.Mode(), LinkClosed);
  }
}

// With no bus/usb-serial tree, discovery fails. A fixed port then succeeds without any sysfs
// lookup and is used as given, with no dev-root prefix.
TEST(CableDiscovery, MissingUsbSerialBusAndFixedPort) {
  TempDir dir;
  CMeterLink link;
  link.SetSysfsRoot((dir.Path() / "nothing").string());
  EXPECT_FALSE(link.FindCablePort());
  link.SetFixedPort("/dev/pts/77");
  EXPECT_TRUE(link.FindCablePort());
  EXPECT_EQ(link.PortName(), "/dev/pts/77");
}

// A path that does not exist fails with ENOENT and records the device path. A regular file opens
// but rejects terminal settings, which gives ENOTTY.
TEST(PortOpening, FailuresLeaveTheHandleInvalidAndSayWhy) {
  TempDir dir;
  CMeterLink link;
  link.SetFixedPort((dir.Path() / "ttyUSB9").string());
  ASSERT_TRUE(link.FindCablePort());
  link.OpenPort(38400);
  EXPECT_FALSE(link.IsPortOpen());
  EXPECT_EQ(link.LastOpenError().error, ENOENT);
  EXPECT_EQ(link.LastOpenError().device, (dir.Path() / "ttyUSB9").string());

  // Not a serial device: it opens, but takes no line settings.
  const fs::path file = dir.Path() / "plain";
  WriteFile(file, "x");
  link.SetFixedPort(file.string());
  ASSERT_TRUE(link.FindCablePort());
  link.OpenPort(38400);
  EXPECT_FALSE(link.IsPortOpen());
  EXPECT_EQ(link.LastOpenError().error, ENOTTY);
}

// A port that exists but belongs to a group the user is not in: the error names the group.
TEST(PortOpening, PermissionDeniedNamesTheOwningGroup) {
  TempDir dir;
  const fs::path device = dir.Path() / "ttyUSB0";
  WriteFile(device, "");
  // Uses dialout when the system has it and otherwise the effective group, so the test also runs
  // on machines without dialout.
  const struct group* dialout = ::getgrnam("dialout");
  const gid_t gid = dialout ? dialout->gr_gid : ::getegid();
  const struct group* owner = ::getgrgid(gid);
  ASSERT_NE(owner, nullptr);
  const std::string groupName = owner->gr_name;

  // Returns 0 on success or a distinct code for the first check that failed, so a child process
  // can report the result through its exit status.
  auto attempt = [&]() -> int {
    CMeterLink link;
    link.SetFixedPort(device.string());
    if (!link.FindCablePort()) return 10;
    link.OpenPort(9600);
    if (link.IsPortOpen()) return 11;
    if (link.LastOpenError().error != EACCES) return 12;
    if (link.LastOpenError().device != device.string()) return 13;
    if (link.LastOpenError().group != groupName) return 14;
    return 0;
  };
  // A non-root user cannot open a mode-0 file whatever its group, so EACCES follows directly.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
    EXPECT_EQ(attempt(), 0);
    return;
  }
  // Root opens anything: play an ordinary user in a child process.
  ASSERT_EQ(::chown(device.c_str(), 0, gid), 0);
  ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Drops supplementary groups, then the group, then the user; after setuid the process could no
    // longer change its groups. uid/gid 65534 are outside the file's group, so the open must be
    // refused, and exit 20 marks a failed drop.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
    ::_exit(attempt());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An IBluetoothDirectory with a fixed answer: it fills the list even when it reports not ready.
class FixedDirectory : public IBluetoothDirectory {
 public:
  FixedDirectory(bool ready, std::vector<BluetoothDevice> devices) : m_ready(ready), m_devices(std::move(devices)) {}
  bool ListDevices(std::vector<BluetoothDevice>& devices) override {
    devices = m_devices;
    return m_ready;
  }

 private:
  bool m_ready;
  std::vector<BluetoothDevice> m_devices;
};

// Names must begin with the whole meter word, in any letter case. A shorter or misspelt prefix,
// the word appearing later in the name, or an empty name does not match.
TEST(BluetoothDiscovery, NameRule) {
  struct Case {
    const char* name;
    bool matches;
  } cases[] = {
      {"Sorvandix", true},
      {"SORVANDIX Orlanth BT", true},
      {"sorvandix-7", true},
      {"Sorvandi", false},
      {"Sorvandox BT", false},
      {"My Sorvandix", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CMeterLink::IsMeterName(c.name), c.matches) << c.name;
}

// The first listed match is taken even though a later device also matches, and finding it leaves
// the link closed.
TEST(BluetoothDiscovery, FirstMatchingDeviceWins) {
  const std::array<uint8_t, 6> first = {1, 2, 3, 4, 5, 6}, second = {6, 5, 4, 3, 2, 1};
  CMeterLink link;
  link.SetBluetoothDirectory(std::make_unique<FixedDirectory>(
      true, std::vector<BluetoothDevice>{{"Headset", {9, 9, 9, 9, 9, 9}},
                                         {"SORVANDIX BT", first},
                                         {"Sorvandix BT", second}}));
  ASSERT_TRUE(link.FindBluetoothMeter());
  EXPECT_EQ(link.BluetoothName(), "SORVANDIX BT");
  EXPECT_EQ(link.BluetoothAddress(), first);
  EXPECT_EQ(link.Mode(), LinkClosed);
}

// A not-ready directory fails whatever its list holds; a ready one with no matching name fails
// too.
TEST(BluetoothDiscovery, NoStackOrNoMeterFails) {
  CMeterLink link;
  link.SetBluetoothDirectory(std::make_unique<FixedDirectory>(false, std::vector<BluetoothDevice>{}));
  EXPECT_FALSE(link.FindBluetoothMeter());
  link.SetBluetoothDirectory(std::make_unique<FixedDirectory>(
      true, std::vector<BluetoothDevice>{{"Phone", {}}, {"Sorvand", {}}}));
  EXPECT_FALSE(link.FindBluetoothMeter());
}

// The BlueZ directory where no bus answers (the machine's own system bus is never asked): a
// plain failure at once, never a long D-Bus time-out.
TEST(BluetoothDiscovery, BlueZDirectoryWithoutABusFailsPromptly) {
  // Points the system bus at a socket path that does not exist, times only the ListDevices call,
  // and restores the variable before the checks run.
  TempDir dir;
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string previous = old ? old : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir.Path() / "no-bus").string()).c_str(), 1);
  auto directory = MakeBlueZDirectory();
  std::vector<BluetoothDevice> devices;
  const auto start = std::chrono::steady_clock::now();
  const bool ready = directory->ListDevices(devices);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (old) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
  else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(ready);
  EXPECT_TRUE(devices.empty());
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tellumar
