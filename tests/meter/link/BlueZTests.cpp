// The BlueZ directory against a stand-in BlueZ on a private message bus: the same D-Bus calls and
// reply shapes the real stack gives, without a radio.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "meter/MeterLink.h"

namespace tellumar {
namespace {

namespace fs = std::filesystem;

struct FakeDevice {
  const char* path;
  const char* address;
  const char* name;   // nullptr: no Name property (BlueZ never received one)
  const char* alias;
};

// State the handler reads on each GetManagedObjects call; the atomics let a test change them while
// the server thread is answering.
struct FakeStack {
  std::atomic<bool> adapterPowered{true};  // changed by the test while the stack serves
  std::atomic<bool> withAdapter{true};
  std::vector<FakeDevice> devices;
};

// Appends one string-valued entry to an a{sv} property dictionary that is already open.
void AppendProperty(sd_bus_message* m, const char* key, const char* value) {
  sd_bus_message_append(m, "{sv}", key, "s", value);
}

// Builds the ObjectManager reply by hand as an a{oa{sa{sv}}} array: an optional adapter object at
// /org/bluez/hci0 carrying Adapter1 Address and Powered, then one Device1 object per FakeDevice.
// Each open_container has a matching close, so the nesting ends at the outer array. Returns
// sd_bus_send's result, where a negative value is a send failure.
int GetManagedObjects(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const FakeStack& stack = *static_cast<const FakeStack*>(userdata);
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(call, &reply);
  sd_bus_message_open_container(reply, 'a', "{oa{sa{sv}}}");
  if (stack.withAdapter) {
    sd_bus_message_open_container(reply, 'e', "oa{sa{sv}}");
    sd_bus_message_append(reply, "o", "/org/bluez/hci0");
    sd_bus_message_open_container(reply, 'a', "{sa{sv}}");
    // An extra interface with an empty property array, placed ahead of Adapter1 on the adapter
    // object.
    sd_bus_message_append(reply, "{sa{sv}}", "org.freedesktop.DBus.Introspectable", 0);
    sd_bus_message_open_container(reply, 'e', "sa{sv}");
    sd_bus_message_append(reply, "s", "org.bluez.Adapter1");
    sd_bus_message_open_container(reply, 'a', "{sv}");
    AppendProperty(reply, "Address", "00:1A:7D:DA:71:13");
    sd_bus_message_append(reply, "{sv}", "Powered", "b", stack.adapterPowered ? 1 : 0);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
  }
  for (const FakeDevice& d : stack.devices) {
    sd_bus_message_open_container(reply, 'e', "oa{sa{sv}}");
    sd_bus_message_append(reply, "o", d.path);
    sd_bus_message_open_container(reply, 'a', "{sa{sv}}");
    sd_bus_message_open_container(reply, 'e', "sa{sv}");
    sd_bus_message_append(reply, "s", "org.bluez.Device1");
    sd_bus_message_open_container(reply, 'a', "{sv}");
    AppendProperty(reply, "Address", d.address);
    // A null name leaves the Name entry out entirely, so only Alias names the device.
    if (d.name) AppendProperty(reply, "Name", d.name);
    AppendProperty(reply, "Alias", d.alias);
    sd_bus_message_append(reply, "{sv}", "RSSI", "n", -60);
    sd_bus_message_append(reply, "{sv}", "UUIDs", "as", 1, "00001101-0000-1000-8000-00805f9b34fb");
    sd_bus_message_append(reply, "{sv}", "Paired", "b", 1);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
  }
  sd_bus_message_close_container(reply);
  // A null bus sends the reply on the bus the message belongs to.
  const int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int ServeRoot(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  // Returning 0 leaves any other call on "/" unhandled; a handled call returns 1 and a failed send
  // returns -1.
  if (!sd_bus_message_is_method_call(m, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects")) return 0;
  return GetManagedObjects(m, userdata, error) >= 0 ? 1 : -1;
}

// A private bus daemon; the program's "system bus" is pointed at it for the test.
class PrivateBus : public ::testing::Test {
 protected:
  // Skips when dbus-daemon is absent. Otherwise it makes a temp dir, forks a daemon listening on a
  // socket in it, and waits up to 200 x 10 ms = 2 s for the socket file. It then saves
  // DBUS_SYSTEM_BUS_ADDRESS and replaces it, so code that opens the system bus reaches this
  // daemon.
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    std::string pattern = (fs::temp_directory_path() / "tellumar-bus-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_address = "unix:path=" + (m_dir / "bus").string();
    m_daemon = ::fork();
    ASSERT_GE(m_daemon, 0);
    // In the child, execle replaces the process, and _exit(127) runs only if the exec fails; _exit
    // skips the atexit handlers and stream flushing inherited from the test process.
    if (m_daemon == 0) {
      const std::string address = "--address=" + m_address;
      // Its complaints about resource limits are noise in the test log.
      if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
      // Its own language, whatever the machine's.
      char* const environment[] = {const_cast<char*>("LANG=C.UTF-8"), const_cast<char*>("LC_ALL=C.UTF-8"),
                                   const_cast<char*>("LANGUAGE="), nullptr};
      ::execle("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", address.c_str(),
               static_cast<char*>(nullptr), environment);
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists(m_dir / "bus"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(m_dir / "bus"));
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (old) m_oldAddress = old;
    m_hadOldAddress = old != nullptr;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
  }

  // Stops the server thread first, then restores the environment variable exactly as it was found
  // (set or unset), then ends the daemon and removes the temp dir. The error_code overload keeps
  // removal failures from throwing.
  void TearDown() override {
    StopStack();
    if (m_hadOldAddress) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress.c_str(), 1);
    else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (m_daemon > 0) {
      ::kill(m_daemon, SIGTERM);
      ::waitpid(m_daemon, nullptr, 0);
    }
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
  }

  // Serves org.bluez with the given objects from a thread until the test ends.
  void StartStack() {
    // Lives on this stack frame and is captured by reference. The wait loop below keeps the frame
    // alive until the thread has set it, and the thread does not touch it after that.
    std::atomic<bool> ready{false};
    m_server = std::thread([this, &ready] {
      sd_bus* bus = nullptr;
      sd_bus_slot* slot = nullptr;
      // sd-bus keeps the ObjectManager interface for itself, so the call is taken as a raw message.
      bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, m_address.c_str()) >= 0 &&
                sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
                sd_bus_add_object(bus, &slot, "/", ServeRoot, &m_stack) >= 0 &&
                sd_bus_request_name(bus, "org.bluez", 0) >= 0;
      // Written before ready is set, so the main thread reads the final value once it sees ready
      // true.
      m_serverOk = ok;
      ready = true;
      // Processes messages until the test stops it. With nothing pending it waits at most 20'000
      // us = 20 ms, so a set m_stop is seen promptly.
      while (ok && !m_stop) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        if (r == 0) sd_bus_wait(bus, 20'000);
      }
      sd_bus_slot_unref(slot);
      sd_bus_flush_close_unref(bus);
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(m_serverOk);
  }

  void StopStack() {
    m_stop = true;
    if (m_server.joinable()) m_server.join();
  }

  // Filled by each test before StartStack; the server thread reads it through the pointer passed
  // to sd_bus_add_object.
  FakeStack m_stack;

 private:
  fs::path m_dir;
  std::string m_address;
  std::string m_oldAddress;
  bool m_hadOldAddress = false;
  pid_t m_daemon = -1;
  std::thread m_server;
  std::atomic<bool> m_stop{false};
  bool m_serverOk = false;
};

// Device 12 has no Name, so its Alias is used. Addresses come back in reverse byte order from the
// colon text, so 11:22:33:44:55:66 gives {0x66, ..., 0x11}. A default CMeterLink then picks device
// 12 as the meter over this same bus.
TEST_F(PrivateBus, KnownDevicesWithNamesAndAddresses) {
  m_stack.devices = {
      {"/org/bluez/hci0/dev_11", "11:22:33:44:55:66", "Headset", "Headset"},
      {"/org/bluez/hci0/dev_12", "AA:BB:CC:DD:EE:01", nullptr, "SORVANDIX BT"},
      {"/org/bluez/hci0/dev_13", "AA:BB:CC:DD:EE:02", "Sorvandix Orlanth", "Kitchen meter"},
  };
  StartStack();
  std::vector<BluetoothDevice> devices;
  ASSERT_TRUE(MakeBlueZDirectory()->ListDevices(devices));
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].name, "Headset");
  EXPECT_EQ(devices[0].address, (std::array<uint8_t, 6>{0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(devices[1].name, "SORVANDIX BT") << "the alias stands in for a missing name";
  EXPECT_EQ(devices[2].name, "Sorvandix Orlanth") << "the remote name wins over the alias";

  CMeterLink link;
  ASSERT_TRUE(link.FindBluetoothMeter());
  EXPECT_EQ(link.BluetoothName(), "SORVANDIX BT");
  EXPECT_EQ(link.BluetoothAddress(), (std::array<uint8_t, 6>{0x01, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}));
}

// With Powered false, listing fails even though a device is known. The adapter object is then
// removed while the server runs, which the atomic withAdapter allows.
TEST_F(PrivateBus, NoAdapterOrRadioOffIsNotReady) {
  m_stack.devices = {{"/org/bluez/hci0/dev_12", "AA:BB:CC:DD:EE:01", "Sorvandix BT", "Sorvandix BT"}};
  m_stack.adapterPowered = false;
  StartStack();
  std::vector<BluetoothDevice> devices;
  EXPECT_FALSE(MakeBlueZDirectory()->ListDevices(devices));
  m_stack.withAdapter = false;
  EXPECT_FALSE(MakeBlueZDirectory()->ListDevices(devices));
  CMeterLink link;
  EXPECT_FALSE(link.FindBluetoothMeter());
}

// StartStack is not called, so the daemon runs but nothing owns org.bluez; the call must fail
// without waiting out a reply time-out.
TEST_F(PrivateBus, NoBlueZOnTheBusFailsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<BluetoothDevice> devices;
  EXPECT_FALSE(MakeBlueZDirectory()->ListDevices(devices));
  // Well under a D-Bus call's own 25-second default.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tellumar
