// schema.h - private to the history: the history file, its versioned
// schema and the lock a recorder holds on it.
#pragma once

#include <memory>
#include <string>

#include "db.h"

namespace hub::history {

// The schema version this program writes; histories of earlier versions are
// upgraded in place when a recorder opens them.
constexpr int kSchemaVersion = 3;
// HISTORY_META's format row: what tells a history from any other database.
constexpr const char* kFormatName = "hubsql history";

class HistoryFile {
 public:
  // Opens `path` for recording: creates the schema in a new or empty
  // database, upgrades an older one, refuses anything else.
  static std::unique_ptr<HistoryFile> open(const std::string& path, std::string* error);
  ~HistoryFile();

  // Takes the history's lock for this process: refused, naming the holder,
  // while another live recorder holds it; a lock left by a process of this
  // host that is gone is taken over (`note` says so).
  bool lock(std::string* note, std::string* error);
  // Inside a transaction: whether the lock is still this recorder's.
  bool holdsLock(std::string* error);

  Db& db() { return *db_; }
  const std::string& path() const { return path_; }

 private:
  HistoryFile(std::string path, std::unique_ptr<Db> db) : path_(std::move(path)), db_(std::move(db)) {}
  void unlock();
  std::string path_;
  std::unique_ptr<Db> db_;
  std::string token_;  // this recorder's mark in HISTORY_LOCK; empty: not held
  Statement holds_;    // holdsLock()'s, kept from one snapshot to the next
};

// The version of the history open on `db`, or 0 and
// `error` when it is not a history this program can read.
int historyVersion(Db& db, const std::string& path, std::string* error);

// "2027-01-02T03:10:00Z" for milliseconds since 1970 (UTC).
std::string isoTime(int64_t ms);

}  // namespace hub::history
