// Feeds arbitrary meter replies to the frame receiver and the text line reader. The first byte
// picks the link (framed over the cable, framed over Bluetooth, text over the cable); the rest is
// what the meter sends, after which it hangs up, so no read ever waits.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "meter/MeterLink.h"

using namespace tellumar;

namespace {

// Stays well below a socket pair's buffer, so writing the whole input never blocks.
constexpr size_t kMaxInput = 48 * 1024;

void RunFramed(CMeterLink& link) {
  std::string name;
  link.QueryModelName(name);
  link.QueryRecordCount(5);
  link.SendLinkControl(22);
  TestValue record;
  for (int i = 0; i < 64 && link.ReadRecord(i % 7, record); ++i) {
  }
  link.IdentifyData();
}

void RunText(CMeterLink& link) {
  const int identified = link.IdentifyData();
  const int index = identified > 0 ? identified - 1 : 0;
  TestValue record;
  for (int i = 0; i < 256 && link.ReadRecord(index, record); ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  if (size > 1 && ::write(fds[1], data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  ::shutdown(fds[1], SHUT_WR);

  CMeterLink link;
  link.SetSilentReadLimit(1);
  switch (data[0] % 3) {
    case 0:
      link.AdoptPort(fds[0], LinkCableFramed);
      RunFramed(link);
      break;
    case 1:
      if (link.AdoptBluetoothSocket(fds[0])) RunFramed(link);
      break;
    default:
      link.AdoptPort(fds[0], LinkCableText);
      RunText(link);
      break;
  }
  ::close(fds[1]);
  return 0;
}
