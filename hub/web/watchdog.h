// watchdog.h - the time limit of statements, kept by a thread of its own.
//
// SQLite looks for an interrupt between the steps of its virtual machine,
// and one step can take long (a function over a long value): a progress
// handler that reads the clock every so many steps stops such a statement
// late.  The watchdog interrupts the connection at the deadline instead.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace hub::web {

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;
  static Watchdog& instance();
  ~Watchdog();

  // Interrupts `db` at `deadline`, setting `*fired` first, unless disarmed
  // before.  Returns the ticket that disarms it.
  uint64_t arm(sqlite3* db, Clock::time_point deadline, std::atomic<bool>* fired);
  // After this returns, the ticket's connection is not interrupted.
  void disarm(uint64_t ticket);
  // Interrupts every armed statement now, and every one armed later: the
  // server is stopping.
  void interruptAll();

 private:
  Watchdog();
  void run();
  struct Armed {
    sqlite3* db;
    Clock::time_point deadline;
    std::atomic<bool>* fired;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, Armed> armed_;
  uint64_t next_ = 0;
  bool stopping_ = false;  // interruptAll was called
  bool ending_ = false;    // the destructor runs
  std::thread thread_;
};

}  // namespace hub::web
