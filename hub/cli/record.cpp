// record.cpp - hubsql --record.
#include "record.h"

#include <csignal>
#include <iostream>

namespace hubsql {
namespace {

// Runs a history recorder in one of two ways: on the calling thread until a signal asks it to
// stop, or on a background thread for as long as its owner object lives. Either way the recorder
// is opened first, with errors and notes going to standard error, and its run is handed an atomic
// stop flag. The signal handler sets the shared flag here; the destructor sets the object's own.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop(int) { stopRequested.store(true); }

}  // namespace

int recordHistory(const hub::history::RecordOptions& options) {
  std::string err, note;
  auto recorder = hub::history::Recorder::open(options, &note, &err);
  if (!recorder) {
    std::cerr << "hubsql: --record: " << err << '\n';
    return 1;
  }
  if (!note.empty()) std::cerr << "hubsql: --record: " << options.history << ": " << note << '\n';
#if defined(_WIN32)
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
#else
  // Zeroed flags leave SA_RESTART off, so a signal can cut short a blocking call instead of having
  // it resumed.
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
  return recorder->run(stopRequested, std::cerr) == 0 ? 0 : 1;
}

std::unique_ptr<BackgroundRecorder> BackgroundRecorder::start(const hub::history::RecordOptions& options) {
  std::string err, note;
  auto recorder = hub::history::Recorder::open(options, &note, &err);
  if (!recorder) {
    std::cerr << "hubsql: --record: " << err << '\n';
    return nullptr;
  }
  if (!note.empty()) std::cerr << "hubsql: --record: " << options.history << ": " << note << '\n';
  std::unique_ptr<BackgroundRecorder> b(new BackgroundRecorder(std::move(recorder)));
#if defined(_WIN32)
  b->thread_ = std::thread([r = b.get()] { r->recorder_->run(r->stop_, std::cerr); });
#else
  // The server takes SIGINT and SIGTERM in a thread of its own: this one
  // must never be where they land.
  sigset_t stopSignals, before;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits its creator's mask, so the signals are blocked before it starts and the
  // caller's mask is put back afterwards.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
  b->thread_ = std::thread([r = b.get()] { r->recorder_->run(r->stop_, std::cerr); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
  return b;
}

BackgroundRecorder::~BackgroundRecorder() {
  // The flag goes first, since join waits until run returns.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace hubsql
