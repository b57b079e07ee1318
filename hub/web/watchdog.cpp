// watchdog.cpp - interrupting statements at their deadline.
#include "watchdog.h"

namespace hub::web {

Watchdog& Watchdog::instance() {
  static Watchdog dog;
  return dog;
}

// thread_ is declared last in the class, so the mutex, the map and the flags exist before run()
// can touch them.
Watchdog::Watchdog() : thread_([this] { run(); }) {}

Watchdog::~Watchdog() {
  {
    // Set under the mutex so that run() cannot miss the wakeup between testing ending_ and
    // waiting. The lock is dropped before the join because run() needs it to leave its wait.
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

uint64_t Watchdog::arm(sqlite3* db, Clock::time_point deadline, std::atomic<bool>* fired) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t ticket = ++next_;
  // After interruptAll the entry is due at once, and run() fires it on its next pass.
  armed_[ticket] = {db, stopping_ ? Clock::now() : deadline, fired};
  changed_.notify_all();
  return ticket;
}

void Watchdog::disarm(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erases nothing when run() has already fired this ticket.
  armed_.erase(ticket);
}

void Watchdog::interruptAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  for (auto& [ticket, a] : armed_) a.deadline = Clock::now();
  changed_.notify_all();
}

void Watchdog::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    auto next = Clock::time_point::max();
    const auto now = Clock::now();
    for (auto it = armed_.begin(); it != armed_.end();) {
      if (it->second.deadline <= now) {
        // Under the lock: a disarmed connection may be closed at once after.
        it->second.fired->store(true);
        sqlite3_interrupt(it->second.db);
        it = armed_.erase(it);
      } else {
        // With deadlines 2 s and 5 s away, the thread sleeps for 2 s unless notified sooner.
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    if (next == Clock::time_point::max())
      changed_.wait(lock);
    else
      changed_.wait_until(lock, next);
  }
}

}  // namespace hub::web
