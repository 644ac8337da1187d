// Bluetooth: the devices BlueZ already knows (over the system D-Bus) and an RFCOMM socket on
// channel 1.

#include "meter/Bluetooth.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "meter/ProtocolUtil.h"

namespace tellumar {

namespace {

constexpr const char* kBrandWord = "Sorvandix";
// The length of kBrandWord; IsMeterName compares this many leading characters.
constexpr size_t kBrandLength = 9;
// A fixed channel, used without service discovery.
constexpr uint8_t kRfcommChannel = 1;
// Bounds every D-Bus call: no bus or no BlueZ must read as "not ready" at once.
constexpr uint64_t kBusCallTimeoutUs = 2'000'000;
// The kernel gives up paging a device on its own; this only keeps a wedged stack from hanging.
constexpr int kConnectTimeoutMs = 15'000;

// "AA:BB:CC:DD:EE:FF" into bdaddr_t order (least significant byte first).
bool ParseAddress(const char* text, std::array<uint8_t, 6>& address) {
  // A valid address has 17 characters: six hex pairs and five colons. Example: "01:23:45:67:89:AB"
  // stores 0xAB at index 0 and 0x01 at index 5.
  if (!text || std::strlen(text) != 17) return false;
  for (int i = 0; i < 6; ++i) {
    const char* p = text + i * 3;
    if (i < 5 && p[2] != ':') return false;
    if (!std::isxdigit(static_cast<unsigned char>(p[0])) || !std::isxdigit(static_cast<unsigned char>(p[1])))
      return false;
    const char hex[3] = {p[0], p[1], 0};
    // Both characters were already checked as hex digits, so strtoul always parses the pair.
    address[static_cast<size_t>(5 - i)] = static_cast<uint8_t>(std::strtoul(hex, nullptr, 16));
  }
  return true;
}

// Unreferences the message when the scope ends, so every early return releases its reply.
struct BusMessage {
  sd_bus_message* m = nullptr;
  ~BusMessage() { sd_bus_message_unref(m); }
};

// Frees any error the call filled in when the scope ends.
struct BusError {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&e); }
};

// Reads a string-valued variant, or skips a variant of any other type.
bool ReadStringVariant(sd_bus_message* m, std::string& out) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) < 0) return false;
  // Only a variant holding a string is read. Any other variant is skipped, so the caller's
  // dictionary loop stays in step and `out` keeps its earlier value.
  if (type == 'v' && contents && std::strcmp(contents, "s") == 0) {
    const char* s = nullptr;
    if (sd_bus_message_read(m, "v", "s", &s) < 0) return false;
    out = s ? s : "";
    return true;
  }
  return sd_bus_message_skip(m, "v") >= 0;
}

bool ReadBoolVariant(sd_bus_message* m, bool& out) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) < 0) return false;
  if (type == 'v' && contents && std::strcmp(contents, "b") == 0) {
    int b = 0;
    // sd-bus reads a D-Bus boolean into an int.
    if (sd_bus_message_read(m, "v", "b", &b) < 0) return false;
    out = b != 0;
    return true;
  }
  return sd_bus_message_skip(m, "v") >= 0;
}

class CBlueZDirectory : public IBluetoothDirectory {
 public:
  // Opens the system bus, checks that BlueZ owns its name, then reads all of BlueZ's objects in
  // one call. A device list comes back only when at least one adapter is powered; every failure
  // returns false with `devices` empty.
  bool ListDevices(std::vector<BluetoothDevice>& devices) override {
    devices.clear();
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    // Flushes and closes the bus connection on every return path.
    struct BusRef {
      sd_bus* b;
      ~BusRef() { sd_bus_flush_close_unref(b); }
    } ref{bus};
    sd_bus_set_method_call_timeout(bus, kBusCallTimeoutUs);

    {
      BusMessage reply;
      BusError error;
      // If no one owns BlueZ's name, false is returned before any call is made to BlueZ itself.
      if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", &error.e, &reply.m, "s", "org.bluez") < 0)
        return false;
      int owned = 0;
      if (sd_bus_message_read(reply.m, "b", &owned) < 0 || !owned) return false;
    }

    BusMessage reply;
    BusError error;
    if (sd_bus_call_method(bus, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
                           &error.e, &reply.m, "") < 0)
      return false;
    bool adapterReady = false;
    // A malformed reply may have added devices before it failed, so the list is cleared.
    if (!ParseObjects(reply.m, devices, adapterReady)) {
      devices.clear();
      return false;
    }
    // If devices are known but no adapter is powered, the stack counts as not ready.
    if (!adapterReady) {
      devices.clear();
      return false;
    }
    return true;
  }

 private:
  // The reply nests object path → interface name → property dictionary. Each container entered is
  // exited in order. Each loop ends when entering returns 0 at the container's end, and fails when
  // it returns a negative value.
  static bool ParseObjects(sd_bus_message* m, std::vector<BluetoothDevice>& devices, bool& adapterReady) {
    if (sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}") < 0) return false;
    int r;
    while ((r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0) {
      const char* path = nullptr;
      if (sd_bus_message_read(m, "o", &path) < 0) return false;
      if (sd_bus_message_enter_container(m, 'a', "{sa{sv}}") < 0) return false;
      while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* iface = nullptr;
        if (sd_bus_message_read(m, "s", &iface) < 0) return false;
        const std::string_view name(iface ? iface : "");
        if (name == "org.bluez.Device1") {
          if (!ParseDevice(m, devices)) return false;
        } else if (name == "org.bluez.Adapter1") {
          bool powered = false;
          if (!ParseAdapter(m, powered)) return false;
          // Any one powered adapter is enough.
          adapterReady = adapterReady || powered;
        } else if (sd_bus_message_skip(m, "a{sv}") < 0) {
          return false;
        }
        if (sd_bus_message_exit_container(m) < 0) return false;
      }
      // Leaves the interface array, then the object's dictionary entry.
      if (r < 0 || sd_bus_message_exit_container(m) < 0) return false;
      if (sd_bus_message_exit_container(m) < 0) return false;
    }
    if (r < 0) return false;
    return sd_bus_message_exit_container(m) >= 0;
  }

  static bool ParseDevice(sd_bus_message* m, std::vector<BluetoothDevice>& devices) {
    std::string name, alias, address;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    int r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* key = nullptr;
      if (sd_bus_message_read(m, "s", &key) < 0) return false;
      const std::string_view k(key ? key : "");
      bool ok = k == "Name" ? ReadStringVariant(m, name)
                : k == "Alias" ? ReadStringVariant(m, alias)
                : k == "Address" ? ReadStringVariant(m, address)
                : sd_bus_message_skip(m, "v") >= 0;
      if (!ok || sd_bus_message_exit_container(m) < 0) return false;
    }
    if (r < 0 || sd_bus_message_exit_container(m) < 0) return false;
    // A device whose address is missing or malformed is dropped, and parsing continues.
    BluetoothDevice device;
    // The remote name is what the meter announces; the alias stands in only when no name was
    // ever received.
    device.name = name.empty() ? alias : name;
    if (ParseAddress(address.c_str(), device.address)) devices.push_back(std::move(device));
    return true;
  }

  // `powered` keeps the caller's value, false, when the adapter reports no Powered property.
  static bool ParseAdapter(sd_bus_message* m, bool& powered) {
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    int r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* key = nullptr;
      if (sd_bus_message_read(m, "s", &key) < 0) return false;
      bool ok = key && std::strcmp(key, "Powered") == 0 ? ReadBoolVariant(m, powered)
                                                        : sd_bus_message_skip(m, "v") >= 0;
      if (!ok || sd_bus_message_exit_container(m) < 0) return false;
    }
    return r >= 0 && sd_bus_message_exit_container(m) >= 0;
  }
};

}  // namespace

std::unique_ptr<IBluetoothDirectory> MakeBlueZDirectory() { return std::make_unique<CBlueZDirectory>(); }

// Example: "SORVANDIX-42" has the prefix "SORVANDIX", which equals the brand word without regard
// to case.
bool IsMeterName(const std::string& name) {
  // A shorter name is compared whole with the nine-letter word, so it never matches.
  return EqualsNoCase(std::string_view(name).substr(0, kBrandLength), kBrandWord);
}

bool CBluetoothSocket::Connect(const std::array<uint8_t, 6>& bdaddr) {
  // Any earlier connection is dropped first.
  Close();
  // The socket is non-blocking so the connect can be bounded by poll.
  const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, BTPROTO_RFCOMM);
  if (fd < 0) return false;
  struct sockaddr_rc address {};
  address.rc_family = AF_BLUETOOTH;
  std::memcpy(&address.rc_bdaddr, bdaddr.data(), bdaddr.size());
  address.rc_channel = kRfcommChannel;
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // An immediate success skips the wait. Otherwise the code waits for the socket to become
  // writable, and a signal restarts the wait with the full timeout.
  if (r != 0 && errno == EINPROGRESS) {
    struct pollfd p {fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    // error starts as ETIMEDOUT, so a poll timeout or a failed poll counts as failure. After a
    // wakeup, SO_ERROR holds the connect result, which is 0 on success.
    int error = ETIMEDOUT;
    socklen_t len = sizeof error;
    if (ready > 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    r = error == 0 ? 0 : -1;
  }
  if (r != 0) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Clears O_NONBLOCK so the descriptor is handed on in blocking mode. If F_GETFL fails, the flags
  // are left as they were.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The transport takes over the descriptor from here.
  Adopt(fd);
  return true;
}

}  // namespace tellumar
