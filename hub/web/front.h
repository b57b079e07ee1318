// front.h - the HTTP server's connections: where it listens, how requests
// come in (intake.h) and the workers that answer them.
//
// The library's own accept loop hands each connection to the intake; a
// request received whole goes to one of `workers` threads, which answers it
// with the library's parsing and routing and closes the connection (one
// request per connection: nothing is left to wait on afterwards).  An
// answer must be written within `answerTime`, each write within
// `writeWait`.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "intake.h"

namespace hub::web {

struct FrontLimits {
  IntakeLimits intake;
  size_t workers = 16;
  size_t maxQueued = 256;  // requests received whole and waiting for a worker
  std::chrono::milliseconds writeWait{10000};
  std::chrono::milliseconds answerTime{30000};
};

class Front : public httplib::Server {
 public:
  explicit Front(FrontLimits limits);
  ~Front() override;

  // Listens on host:port (0: a free port) without sharing the address with
  // another process; the port, or -1 and the reason in `error`.
  int bindTo(const std::string& host, int port, std::string* error);
  // Serves until stop(); false when the listening socket failed.
  bool serveConnections();
  // Stops accepting, closes what is being read and cuts the answers being
  // written; waits for the workers at most `bound`.  False when some were
  // still busy then: the caller must then end the process without
  // destroying the server.
  bool stopWithin(std::chrono::milliseconds bound);

 private:
  bool process_and_close_socket(socket_t sock) override;
  void answer(Received request);

  FrontLimits limits_;
  std::atomic<size_t> queued_{0};
  std::mutex activeMutex_;
  std::set<int> active_;   // connections a worker answers, under activeMutex_
  bool stopping_ = false;  // under activeMutex_
  bool stopped_ = false;   // stopWithin was called
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::unique_ptr<Intake> intake_;
};

}  // namespace hub::web
