#pragma once
// The right to change the store. The desktop program, tellumar-cli and any later tool may share
// one store; each read-modify-write of it runs while its process holds this lock, so no process
// ever writes back a list that another changed meanwhile.
//
// It is an advisory flock on a lock file in the data folder: the kernel drops it with the last
// descriptor of its holder, so a killed program never blocks anyone. The descriptor is not
// inherited by programs the holder starts. The lock file itself is never removed: a process that
// opened it before the removal would lock a file nobody else can see.

#include <chrono>
#include <memory>
#include <string>

namespace tellumar {

class CStoreLock {
 public:
  enum class Outcome {
    acquired,
    busy,    // another process holds the store for longer than we would wait
    failed,  // the lock file cannot be opened or locked (no access, a read-only folder, ...)
  };

  // Locks `lockFile`, trying again until `wait` has passed (zero: one try). `error` says why
  // when the outcome is `failed`.
  static std::unique_ptr<CStoreLock> Acquire(const std::string& lockFile, std::chrono::milliseconds wait,
                                             Outcome& outcome, std::string& error);

  ~CStoreLock();
  CStoreLock(const CStoreLock&) = delete;
  CStoreLock& operator=(const CStoreLock&) = delete;

 private:
  explicit CStoreLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace tellumar
