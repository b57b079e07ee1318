// intake.h - requests received whole before a worker takes them.
//
// One thread waits on every accepted connection at once (epoll) and reads
// what arrives, so a client that sends its request slowly, or nothing at
// all, holds no worker.  The request line, the headers and the body must all
// have come within `wait` of the accept, however the bytes trickle in; a
// connection that is late is answered 408 and closed.  At most `maxPending`
// connections are being read: a new one beyond that closes the one that has
// waited longest (with 503), so new clients always get their turn.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hub::web {

// A request as it came: its head and its body (as much of the body as the
// head announced, within the limit).
struct Received {
  int fd = -1;
  std::string bytes;
};

struct IntakeLimits {
  std::chrono::milliseconds wait{5000};
  size_t maxPending = 1024;
  // Past this the head is handed on as it is, to be refused; with the body
  // limit it bounds what the waiting connections hold (1,024 x 80 KiB).
  size_t headBytes = 16 * 1024;
  size_t bodyBytes = 64 * 1024;  // a longer announced body is not waited for
};

// How much of `bytes` a whole request takes: 0 while more is to come.  A
// head whose body cannot be waited for (a Content-Length that is no number
// or beyond the limit) is whole at its end, so that it is refused at once.
size_t wholeRequestLength(std::string_view bytes, const IntakeLimits& limits);

// Writes a small JSON error answer and closes `fd`, without waiting on the
// client.
void refuseConnection(int fd, int status, const char* reason, const std::string& message);

class Intake {
 public:
  // `onRequest` runs on the intake's thread and must not block; it owns the
  // descriptor it is given.
  Intake(IntakeLimits limits, std::function<void(Received)> onRequest);
  ~Intake();
  Intake(const Intake&) = delete;
  Intake& operator=(const Intake&) = delete;

  // Takes an accepted connection (from any thread).
  void add(int fd);
  // Closes the connections still being read and ends the thread.
  void stop();

 private:
  void run();
  // Empties the eventfd and moves the connections added into `added`;
  // false, with them closed, once the intake stops.
  bool takeAdded(std::vector<int>* added);

  IntakeLimits limits_;
  std::function<void(Received)> onRequest_;
  int epoll_ = -1;
  int wake_ = -1;  // an eventfd: new connections, or stop
  std::mutex mutex_;
  std::vector<int> added_;  // under mutex_
  bool stopping_ = false;   // under mutex_
  std::thread thread_;
};

}  // namespace hub::web
