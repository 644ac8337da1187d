/*
 * Implements the byte line over a file descriptor, plus two helpers that work on any ITransport.
 * WaitByte stretches one wait over several silent reads, and DiscardUntilQuiet drains what is left
 * after a failure. CFdTransport owns its descriptor from Adopt until Close or destruction.
 */
#include "meter/Transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tellumar {

ByteRead WaitByte(ITransport& line, uint8_t& byte, int waitMs, int silentReads) {
  // A limit below 1 is raised to 1, so silentReads 0 still makes one read. With waitMs 1000 and
  // silentReads 5, the caller waits up to 5 s for one byte.
  const int limit = silentReads < 1 ? 1 : silentReads;
  for (int silent = 0; silent < limit; ++silent) {
    const ByteRead r = line.ReadByte(byte, waitMs);
    if (r != ByteRead::Silent) return r;
  }
  return ByteRead::Silent;
}

void DiscardUntilQuiet(ITransport& line, int quietMs) {
  constexpr int kMaxDiscardBytes = 64 * 1024;
  // At most 65536 bytes are dropped; a Silent or Failed read ends the loop at once.
  for (int discarded = 0; discarded < kMaxDiscardBytes; ++discarded) {
    uint8_t byte = 0;
    if (line.ReadByte(byte, quietMs) != ByteRead::Byte) return;
  }
}

CFdTransport::~CFdTransport() {
  if (m_fd >= 0) ::close(m_fd);
}

void CFdTransport::Adopt(int fd) {
  Close();
  m_fd = fd;
  struct stat st {};
  // Decided once per descriptor, so Write knows whether to use send().
  m_isSocket = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void CFdTransport::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CFdTransport::Write(const uint8_t* bytes, size_t n) {
  if (m_fd < 0) return false;
  size_t done = 0;
  while (done < n) {
    const ssize_t w = m_isSocket ? ::send(m_fd, bytes + done, n - done, MSG_NOSIGNAL)
                                 : ::write(m_fd, bytes + done, n - done);
    // An interrupted call is retried; a zero-byte write counts as failure so the loop cannot spin.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

ByteRead CFdTransport::ReadByte(uint8_t& byte, int waitMs) {
  if (m_fd < 0) return ByteRead::Failed;
  struct pollfd p {m_fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, waitMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return ByteRead::Failed;
  if (r == 0) return ByteRead::Silent;
  // A hang-up or an error with nothing left to read: the device or the peer went away.
  if (!(p.revents & POLLIN)) return ByteRead::Failed;
  ssize_t n;
  do {
    n = ::read(m_fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return ByteRead::Byte;
  // A readable poll followed by EAGAIN from a non-blocking descriptor counts as no byte, not a
  // lost line.
  if (n < 0 && errno == EAGAIN) return ByteRead::Silent;
  return ByteRead::Failed;  // end of file
}

}  // namespace tellumar
