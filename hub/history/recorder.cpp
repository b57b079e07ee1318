// recorder.cpp - the recorder's loop: a snapshot every interval, until
// stopped or a given number of them is taken.
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "history.h"
#include "schema.h"
#include "snapshot.h"
#include "snapshot_writer.h"

namespace hub::history {
namespace {

int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Test hooks, from the environment: HUBSQL_HISTORY_CLOCK gives the first
// snapshot's time (seconds since 1970), each later one an interval on, so
// that tests can lay out hours of snapshots without waiting for them;
// HUBSQL_HISTORY_PAGE_LIMIT caps the history's size in pages, as a full disk
// would.
std::optional<int64_t> envInteger(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  return *end ? std::nullopt : std::optional<int64_t>(n);
}

}  // namespace

struct Recorder::State {
  WriterState writer;
  std::optional<int64_t> testClockMs;  // the next snapshot's time under the test clock
};

Recorder::Recorder(RecordOptions options, std::unique_ptr<HistoryFile> file)
    : options_(std::move(options)), file_(std::move(file)), state_(std::make_unique<State>()) {
  if (auto clock = envInteger("HUBSQL_HISTORY_CLOCK")) state_->testClockMs = *clock * 1000;
}

Recorder::~Recorder() = default;

std::unique_ptr<Recorder> Recorder::open(const RecordOptions& options, std::string* note, std::string* error) {
  auto file = HistoryFile::open(options.history, error);
  if (!file) return nullptr;
  if (!file->lock(note, error)) return nullptr;
  if (auto pages = envInteger("HUBSQL_HISTORY_PAGE_LIMIT")) {
    std::string err;
    file->db().exec("PRAGMA max_page_count = " + std::to_string(*pages), &err);
  }
  std::unique_ptr<Recorder> r(new Recorder(options, std::move(file)));
  if (!loadState(r->file_->db(), &r->state_->writer, error)) {
    *error = options.history + ": " + *error;
    return nullptr;
  }
  return r;
}

int64_t Recorder::run(const std::atomic<bool>& stop, std::ostream& log) {
  using Clock = std::chrono::steady_clock;
  int64_t taken = 0, unwritten = 0;
  auto next = Clock::now();
  const auto every = std::chrono::seconds(options_.everySeconds);
  while (!stop.load()) {
    int64_t takenMs = state_->testClockMs ? *state_->testClockMs : systemNowMs();
    if (state_->testClockMs) *state_->testClockMs += options_.everySeconds * 1000;
    Snapshot snap = takeSnapshot(options_.hub, options_.server, takenMs);
    int64_t id = 0;
    std::string err;
    if (!writeSnapshot(*file_, snap, {options_.everySeconds, options_.keepSeconds}, &state_->writer, &id, &err)) {
      ++unwritten;
      log << "hubsql: --record: the snapshot of " << isoTime(takenMs) << " was not written to " << options_.history
          << ": " << err << "; the next interval tries again\n";
    } else if (std::string failure = snap.firstError(); !failure.empty()) {
      log << "hubsql: --record: snapshot " << id << " of " << isoTime(takenMs) << " is kept as failed: " << failure
          << '\n';
    }
    log.flush();
    if (options_.snapshots > 0 && ++taken >= options_.snapshots) break;
    // The next start is an interval after this one's; a snapshot that took
    // longer than that is followed at once.
    if (state_->testClockMs) continue;  // the test's clock needs no waiting
    next += every;
    if (next < Clock::now()) next = Clock::now();
    while (!stop.load() && Clock::now() < next)
      std::this_thread::sleep_for(std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(50)));
  }
  return unwritten;
}

}  // namespace hub::history
