#pragma once
// A scripted meter for the link tests: on a pty (the real termios transport on the slave side)
// or on one end of a socket pair (the "Bluetooth" socket, or a cable without line settings).

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tellumar::test {

using Bytes = std::vector<uint8_t>;

// A reply frame as a meter sends it: "$VRX", command, parameter, length, data, checksum.
Bytes Frame(uint16_t command, uint16_t parameter, const Bytes& data = {});
// A record reply: record number, date parts as sent (year - 2000), value.
Bytes RecordFrame(uint16_t command, uint16_t recordNo, uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                  uint8_t minute, uint16_t value);
Bytes Text(const std::string& text);
Bytes Concat(std::initializer_list<Bytes> parts);

// One turn of the meter: wait until `expect` more bytes came from the program, then send `reply`.
struct Step {
  size_t expect = 0;
  Bytes reply;
};

// A meter on a pty. The test points the link at SlavePath(); the meter plays its script from a
// thread on the master side and keeps reading afterwards so the program never blocks writing.
class PtyMeter {
 public:
  PtyMeter();
  ~PtyMeter();
  const std::string& SlavePath() const { return m_slavePath; }
  // The meter's own handle on the program's side of the pty, to look at the line settings.
  int SlaveFd() const { return m_slaveHold; }
  void Play(std::vector<Step> steps);
  // Stops the meter and returns every byte the program sent.
  Bytes Finish();

 private:
  void Loop(std::vector<Step> steps);
  int m_master = -1;
  int m_slaveHold = -1;  // keeps the pty alive while the link closes and reopens its port
  std::string m_slavePath;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  Bytes m_received;
};

// A connected stream pair: the link adopts Program(), the test plays the meter on Meter().
class SocketMeter {
 public:
  SocketMeter();
  ~SocketMeter();
  int TakeProgramEnd();  // ownership passes to the link
  void Send(const Bytes& bytes);
  void EndOfReplies();  // the meter stops talking: reads on the program side see end of stream
  void HangUp();        // the meter's end is gone: writes on the program side fail
  Bytes ReadAvailable();

 private:
  int m_program = -1;
  int m_meter = -1;
};

}  // namespace tellumar::test
