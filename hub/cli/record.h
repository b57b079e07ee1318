// record.h - hubsql --record: the recorder in the foreground, or beside
// --serve in a thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "hub/history/history.h"

namespace hubsql {

// Records until SIGINT or SIGTERM (the snapshot under way is finished) or
// the --snapshots bound; returns hubsql's exit status.
int recordHistory(const hub::history::RecordOptions& options);

// A recorder running in a thread while the page is served: started once its
// history is locked, stopped (after its snapshot under way) when destroyed.
class BackgroundRecorder {
 public:
  // Null and a message on stderr when the history cannot be recorded.
  static std::unique_ptr<BackgroundRecorder> start(const hub::history::RecordOptions& options);
  ~BackgroundRecorder();

 private:
  explicit BackgroundRecorder(std::unique_ptr<hub::history::Recorder> r) : recorder_(std::move(r)) {}
  std::unique_ptr<hub::history::Recorder> recorder_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace hubsql
