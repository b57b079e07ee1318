/*
 * liblock.h - a statically initialised lock for the host libraries.
 *
 * The 32-bit Windows toolchain ships without std::mutex (win32 thread model),
 * so Windows takes a slim reader/writer lock and everything else std::mutex.
 */
#ifndef HUB_LIBLOCK_H
#define HUB_LIBLOCK_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <mutex>
#endif

namespace hub {

class LibLock {
 public:
  LibLock() = default;
  LibLock(const LibLock &) = delete;
  LibLock &operator=(const LibLock &) = delete;
#ifdef _WIN32
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
#else
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
#endif
};

class LibGuard {
 public:
  explicit LibGuard(LibLock &l) : lock_(l) { lock_.lock(); }
  ~LibGuard() { lock_.unlock(); }
  LibGuard(const LibGuard &) = delete;
  LibGuard &operator=(const LibGuard &) = delete;

 private:
  LibLock &lock_;
};

}  // namespace hub

#endif  // HUB_LIBLOCK_H
