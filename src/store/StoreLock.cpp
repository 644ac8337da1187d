/*
 * Takes an exclusive advisory flock on the lock file by polling a non-blocking flock until the
 * wait runs out, and releases it when the object closes its descriptor. Acquire returns an object
 * only when the lock is held; otherwise it reports busy or failed through `outcome`.
 */
#include "store/StoreLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace tellumar {
namespace {

constexpr mode_t kLockFileMode = 0600;
// flock has no time limit of its own; a holder releases within a few of these after it is done.
constexpr std::chrono::milliseconds kRetryInterval(50);

}  // namespace

std::unique_ptr<CStoreLock> CStoreLock::Acquire(const std::string& lockFile, std::chrono::milliseconds wait,
                                                Outcome& outcome, std::string& error) {
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) {
    outcome = Outcome::failed;
    error = "cannot open " + lockFile + ": " + std::strerror(errno);
    return nullptr;
  }
  // The deadline is fixed before the first try. With a zero wait, one failed try finds it already
  // passed and reports busy.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      outcome = Outcome::acquired;
      return std::unique_ptr<CStoreLock>(new CStoreLock(fd));
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      outcome = Outcome::failed;
      error = "cannot lock " + lockFile + ": " + std::strerror(errno);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome = Outcome::busy;
      break;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  ::close(fd);
  return nullptr;
}

// Closing the descriptor drops the flock.
CStoreLock::~CStoreLock() { ::close(m_fd); }

}  // namespace tellumar
