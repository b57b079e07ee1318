// history.h - the hub's history: a recorder that keeps snapshots of the view
// and analysis tables in a database of its own, the episodes of contention
// it follows across them, and reading that history beside the hub.
//
//   hubsql --record --every 60 --keep 7d --history hist.db
//   hubsql --history hist.db "SELECT * FROM history.ENQEPISODES"
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hub/server/server.h"

namespace hub::history {

struct RecordOptions {
  std::string hub;                  // as --hub: opened afresh for every snapshot
  std::string history;              // the history: an SQLite file or a PostgreSQL connection string
  int64_t everySeconds = 60;        // between the starts of two snapshots
  int64_t keepSeconds = 7 * 86400;  // snapshots older than this are pruned
  int64_t snapshots = 0;            // stop after this many; 0: until stopped
  hub::server::Options server;
};

class HistoryFile;

// One recorder on one history.  open() takes the history's lock, which the
// destructor gives back.
class Recorder {
 public:
  // Creates the history, or upgrades one of an older schema version; refuses
  // a newer or foreign one, a file that is not a history, and a history
  // another live recorder holds (naming it).  Null and `error` on refusal.
  // `note` tells of a lock taken over from a recorder that is gone.
  static std::unique_ptr<Recorder> open(const RecordOptions& options, std::string* note, std::string* error);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Takes a snapshot every interval until `stop` is set (the snapshot under
  // way is finished first) or the bound is reached.  Failures are written
  // to `log`, one line each, and recording goes on.  Returns the number of
  // snapshots that could not be written at all.
  int64_t run(const std::atomic<bool>& stop, std::ostream& log);

 private:
  Recorder(RecordOptions options, std::unique_ptr<HistoryFile> file);
  struct State;
  RecordOptions options_;
  std::unique_ptr<HistoryFile> file_;
  std::unique_ptr<State> state_;
};

// "90", "90s", "30m", "12h", "7d" as seconds; nullopt and a message otherwise.
std::optional<int64_t> parseDuration(std::string_view text, std::string* error);

// Attaches the history `path` read-only to `db` as schema `history`, after
// checking that it is one this program reads.  REQUIRES: SQLite's URI file
// names are on (SQLITE_CONFIG_URI) in this process.  A PostgreSQL history
// is read through virtual tables of the same names (one per connection).
bool attachHistory(sqlite3* db, const std::string& path, std::string* error);
bool attachPostgresHistory(sqlite3* db, const std::string& conninfo, std::string* error);

// Whether `path` is a history this program reads (the message when not),
// and the URI that attaches it read-only.
bool checkHistory(const std::string& path, std::string* error);
std::string readOnlyUri(const std::string& path);

// The history's tables and columns, for --help.
const char* historyHelp();

}  // namespace hub::history
