#pragma once
// The byte line under both meter protocols: the cable's serial port, the Bluetooth socket, and
// in tests any connected descriptor standing in for either.

#include <cstddef>
#include <cstdint>

namespace tellumar {

enum class ByteRead { Byte, Silent, Failed };

class ITransport {
 public:
  virtual ~ITransport() = default;
  virtual bool IsOpen() const = 0;
  // Sends all n bytes; false when they could not all be sent.
  virtual bool Write(const uint8_t* bytes, size_t n) = 0;
  // One byte within waitMs: Silent when none came, Failed when the line is gone or not open.
  virtual ByteRead ReadByte(uint8_t& byte, int waitMs) = 0;
};

// Repeats silent reads of waitMs up to `silentReads` times (at least once).
ByteRead WaitByte(ITransport& line, uint8_t& byte, int waitMs, int silentReads);

// Reads and drops bytes until the line has been quiet for quietMs (or has failed). Bounded in
// bytes, so a meter that never stops talking cannot keep the caller here.
void DiscardUntilQuiet(ITransport& line, int quietMs);

// A line over a file descriptor: poll for each byte, then read it. Sockets are written with
// send() so a peer that went away gives an error, not SIGPIPE.
class CFdTransport : public ITransport {
 public:
  CFdTransport() = default;
  ~CFdTransport() override;
  CFdTransport(const CFdTransport&) = delete;
  CFdTransport& operator=(const CFdTransport&) = delete;

  bool IsOpen() const override { return m_fd >= 0; }
  bool Write(const uint8_t* bytes, size_t n) override;
  ByteRead ReadByte(uint8_t& byte, int waitMs) override;

  // Takes ownership of a connected descriptor (closing the one held before).
  void Adopt(int fd);
  virtual void Close();

 protected:
  int m_fd = -1;

 private:
  bool m_isSocket = false;
};

}  // namespace tellumar
