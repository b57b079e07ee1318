// metrics.h - the hub's metrics in the scrapers' text format, for
// hubsql --serve (GET /metrics), hubsql --metrics and --metrics-file.
//
// A scrape reads the hub at most once per minimum interval; scrapes in
// between are answered from the last read, and say how old it is.  Scrapes
// that arrive while a read runs wait for it rather than start their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "reading.h"

namespace hub::metrics {

struct Options {
  std::chrono::milliseconds minInterval{10000};  // --metrics-min-interval
  int resources = 20;                            // --metrics-resources: the contended resources shown
};

// What the counters of a source hold across its reads.
struct History {
  uint64_t reads = 0;
  std::map<std::pair<std::string, std::string>, uint64_t> failures;   // (table, failure) -> count
  std::optional<std::chrono::system_clock::time_point> lastGoodRead;  // the hub answered
};

// Every family a read gives, with the counters of `history`: everything
// but the two gauges that change with each scrape (Source adds them).
std::string renderReading(const Reading& reading, const History& history, const Options& options);

// Whether the hub answered and every table was read.
bool complete(const Reading& reading);

class Source {
 public:
  using Reader = std::function<Reading()>;
  Source(Reader reader, Options options) : reader_(std::move(reader)), options_(options) {}

  struct Scrape {
    std::string text;       // the exposition
    bool complete = false;  // of the read it comes from
  };
  // Safe to call from many threads at once.
  Scrape scrape();

 private:
  // A read's answer, shared by the scrapes it serves.
  struct Answer {
    std::string body;                                 // renderReading's
    std::chrono::steady_clock::time_point readStart;  // when its read began
    bool complete = false;
  };
  bool fresh(const Answer* answer, std::chrono::steady_clock::time_point arrived) const;

  Reader reader_;
  const Options options_;
  std::mutex readMutex_;  // held by the one read in flight; guards history_
  History history_;
  std::mutex lastMutex_;  // guards last_
  std::shared_ptr<const Answer> last_;
};

// Writes `text` to `path` as a whole: a temporary file beside it, renamed
// over it, so a reader sees the old file or the new one, never a part.
// False and a message when it cannot; `path` is then left as it was.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace hub::metrics
