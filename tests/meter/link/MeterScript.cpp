/*
 * Builds meter reply bytes and plays a scripted meter for the link tests, either on a pty or on a
 * Unix socket pair. Frame lays out the "$VRX" header, the command, parameter and data length low
 * byte first, then the data and a one-byte checksum; RecordFrame and Concat build on it. PtyMeter
 * opens a pty master and holds the slave open; Play starts a thread running Loop, which counts the
 * bytes read from the master and writes each step's reply once enough have arrived. Finish stops
 * and joins that thread before it hands back the received bytes. SocketMeter owns both ends of the
 * pair until TakeProgramEnd gives one away.
 */
#include "MeterScript.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tellumar::test {

Bytes Frame(uint16_t command, uint16_t parameter, const Bytes& data) {
  Bytes f = {'$', 'V', 'R', 'X',
             static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
             static_cast<uint8_t>(parameter), static_cast<uint8_t>(parameter >> 8),
             static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
  f.insert(f.end(), data.begin(), data.end());
  unsigned sum = 0;
  // The sum starts at index 1, so the leading '$' is not counted; the push below keeps only its
  // low 8 bits, so a sum of 0x2F3 is sent as 0xF3.
  for (size_t i = 1; i < f.size(); ++i) sum += f[i];
  f.push_back(static_cast<uint8_t>(sum));
  return f;
}

Bytes RecordFrame(uint16_t command, uint16_t recordNo, uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                  uint8_t minute, uint16_t value) {
  // Nine data bytes with parameter 0: the record number low byte first, the five date bytes as
  // given, then the value low byte first.
  return Frame(command, 0,
               {static_cast<uint8_t>(recordNo), static_cast<uint8_t>(recordNo >> 8), year, month, day, hour, minute,
                static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

PtyMeter::PtyMeter() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
    throw std::runtime_error("no pty");
  // ptsname returns a static buffer, so the path is copied into the string before anything else
  // can overwrite it.
  m_slavePath = ::ptsname(m_master);
  m_slaveHold = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PtyMeter::~PtyMeter() {
  // The thread is joined before the descriptors close, so Loop never polls or writes a closed or
  // reused fd.
  Finish();
  if (m_slaveHold >= 0) ::close(m_slaveHold);
  if (m_master >= 0) ::close(m_master);
}

void PtyMeter::Play(std::vector<Step> steps) {
  // Cleared so that a meter stopped by Finish can be played again.
  m_stop = false;
  // Any earlier thread must already be joined by Finish: assigning to a joinable std::thread calls
  // std::terminate.
  m_thread = std::thread([this, s = std::move(steps)]() mutable { Loop(std::move(s)); });
}

Bytes PtyMeter::Finish() {
  if (m_thread.joinable()) {
    m_stop = true;
    m_thread.join();
  }
  // m_received is written only by the loop thread, so it is read here only after the join.
  return m_received;
}

void PtyMeter::Loop(std::vector<Step> steps) {
  size_t step = 0;
  size_t waited = 0;  // bytes received towards the current step
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Replies that need no request go out at once.
  auto sendDue = [&] {
    // Steps with expect 0 go out at once. Extra bytes carry over: with steps {1,'x'},{1,ACK}, an
    // ENQ makes waited 1, 'x' is sent and waited drops to 0; the next byte sends the ACK. Two
    // bytes arriving in one read release both replies in a single call.
    while (step < steps.size() && waited >= steps[step].expect) {
      const Bytes& r = steps[step].reply;
      size_t done = 0;
      while (done < r.size()) {
        ssize_t w = ::write(m_master, r.data() + done, r.size() - done);
        if (w > 0) done += static_cast<size_t>(w);
        else if (errno != EINTR && errno != EAGAIN) break;
      }
      waited -= steps[step].expect;
      ++step;
    }
  };
  sendDue();
  // Appends what the program sent within waitMs; the count of new bytes, 0 for none.
  auto receive = [&](int waitMs) -> size_t {
    struct pollfd p {m_master, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return 0;
    uint8_t buffer[256];
    ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0) return 0;
    m_received.insert(m_received.end(), buffer, buffer + n);
    return static_cast<size_t>(n);
  };
  while (!m_stop && std::chrono::steady_clock::now() < deadline) {
    // The 20 ms poll limits how long a stop request waits before the loop notices it.
    waited += receive(20);
    sendDue();
  }
  // What the program wrote before the stop still counts.
  while (receive(0) > 0) {
  }
}

SocketMeter::SocketMeter() {
  int fds[2];
  // SOCK_CLOEXEC keeps both ends out of any child process the test starts.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("no socketpair");
  m_program = fds[0];
  m_meter = fds[1];
}

SocketMeter::~SocketMeter() {
  if (m_program >= 0) ::close(m_program);
  if (m_meter >= 0) ::close(m_meter);
}

// m_program is set to -1, so the destructor no longer closes the descriptor that the link now
// owns.
int SocketMeter::TakeProgramEnd() {
  int fd = m_program;
  m_program = -1;
  return fd;
}

void SocketMeter::Send(const Bytes& bytes) {
  // A single write with no retry: any short write throws.
  if (::write(m_meter, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("short write");
}

// Only the writing direction is shut, so ReadAvailable still sees what the program sends.
void SocketMeter::EndOfReplies() { ::shutdown(m_meter, SHUT_WR); }

void SocketMeter::HangUp() {
  if (m_meter >= 0) ::close(m_meter);
  m_meter = -1;
}

Bytes SocketMeter::ReadAvailable() {
  Bytes all;
  uint8_t buffer[256];
  for (;;) {
    // MSG_DONTWAIT returns only what is already queued; EAGAIN, end of stream or an error all end
    // the loop with the bytes gathered so far.
    ssize_t n = ::recv(m_meter, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return all;
    all.insert(all.end(), buffer, buffer + n);
  }
}

}  // namespace tellumar::test
