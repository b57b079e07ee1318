// schema.cpp - the history's schema, one step per version, and its lock.
//
// A version's step turns a history of the version before it into one of
// its own, in the transaction that records the new version; the recorded
// tables themselves (MPLXCF_ROWS, ...) follow the live tables' columns and
// are made as snapshots need them (snapshot_writer.cpp).
#include "schema.h"

#include "rows_table.h"
#include "snapshot.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <ctime>
#include <random>

namespace hub::history {
namespace {

// kSteps[v - 1] makes version v from version v - 1 (0: an empty database).
const char* const kSteps[] = {
    // 1: snapshots, their tables, resource episodes.
    R"(
CREATE TABLE HISTORY_META (NAME TEXT PRIMARY KEY, VALUE TEXT NOT NULL);
INSERT INTO HISTORY_META VALUES ('format', 'hubsql history'), ('version', '1');
CREATE TABLE HISTORY_LOCK (ONLYROW INTEGER PRIMARY KEY CHECK (ONLYROW = 1), PID INTEGER NOT NULL,
  HOST TEXT NOT NULL, STARTED TEXT NOT NULL, TOKEN TEXT NOT NULL);
CREATE TABLE SNAPSHOTS (SNAPSHOT INTEGER PRIMARY KEY, TAKEN TEXT NOT NULL, TAKEN_MS INTEGER NOT NULL,
  DURATION_MS INTEGER NOT NULL, EVERY_S INTEGER NOT NULL, STATUS TEXT NOT NULL, MESSAGE TEXT);
CREATE INDEX SNAPSHOTS_TAKEN ON SNAPSHOTS (TAKEN_MS);
CREATE TABLE SNAPSHOT_TABLES (SNAPSHOT INTEGER NOT NULL, TABLENAME TEXT NOT NULL, ROWSFROM INTEGER,
  ROWCOUNT INTEGER NOT NULL, MESSAGE TEXT, PRIMARY KEY (SNAPSHOT, TABLENAME)) WITHOUT ROWID;
CREATE INDEX SNAPSHOT_TABLES_ROWSFROM ON SNAPSHOT_TABLES (TABLENAME, ROWSFROM);
CREATE TABLE ENQEPISODES (EPISODE INTEGER PRIMARY KEY, ENQPLEX TEXT NOT NULL, MAJORNAME TEXT NOT NULL,
  MINORNAME TEXT NOT NULL, STATE TEXT NOT NULL, FIRSTSEEN TEXT NOT NULL, LASTSEEN TEXT NOT NULL, ENDED TEXT,
  FIRST_MS INTEGER NOT NULL, LAST_MS INTEGER NOT NULL, ENDED_MS INTEGER, SECONDS INTEGER NOT NULL,
  FIRSTSNAPSHOT INTEGER NOT NULL, LASTSNAPSHOT INTEGER NOT NULL, SNAPSHOTS INTEGER NOT NULL,
  PEAKWAITERS INTEGER NOT NULL, PEAKHOLDERS INTEGER NOT NULL, PEAKWAIT INTEGER NOT NULL);
CREATE INDEX ENQEPISODES_STATE ON ENQEPISODES (STATE, ENDED_MS);
)",
    // 2: the holders and top blockers of each episode, and deadlock rings.
    R"(
CREATE TABLE ENQEPISODE_TASKS (EPISODE INTEGER NOT NULL, ROLE TEXT NOT NULL, JOBNAME TEXT NOT NULL,
  SYSNAME TEXT NOT NULL, PRIMARY KEY (EPISODE, ROLE, JOBNAME, SYSNAME)) WITHOUT ROWID;
CREATE TABLE ENQRINGS (RING INTEGER PRIMARY KEY, ENQPLEX TEXT NOT NULL, TASKS TEXT NOT NULL, STATE TEXT NOT NULL,
  FIRSTSEEN TEXT NOT NULL, LASTSEEN TEXT NOT NULL, ENDED TEXT, FIRST_MS INTEGER NOT NULL, LAST_MS INTEGER NOT NULL,
  ENDED_MS INTEGER, SECONDS INTEGER NOT NULL, FIRSTSNAPSHOT INTEGER NOT NULL, LASTSNAPSHOT INTEGER NOT NULL,
  SNAPSHOTS INTEGER NOT NULL);
CREATE INDEX ENQRINGS_STATE ON ENQRINGS (STATE, ENDED_MS);
)",
    // 3: texts kept once; rows keyed by (STORED, SEQ) (codeRowsTables), and
    // retention finds the earliest rows in use by the snapshot's key.
    R"(
CREATE TABLE HISTORY_TEXTS (TEXT_ID INTEGER PRIMARY KEY, TEXT TEXT NOT NULL UNIQUE);
DROP INDEX SNAPSHOT_TABLES_ROWSFROM;
)",
};
static_assert(std::size(kSteps) == kSchemaVersion, "one step per schema version");

// A step in PostgreSQL's words: 64-bit integers, serial keys, no rowid clause.
std::string postgresStep(std::string ddl) {
  auto replaceAll = [&ddl](const std::string& from, const std::string& to) {
    for (size_t at = ddl.find(from); at != std::string::npos; at = ddl.find(from, at + to.size()))
      ddl.replace(at, from.size(), to);
  };
  replaceAll("INTEGER PRIMARY KEY", "BIGSERIAL PRIMARY KEY");
  replaceAll(" INTEGER", " BIGINT");
  replaceAll(" WITHOUT ROWID", "");
  return ddl;
}

#ifdef _WIN32
std::string hostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return name;
}

// A process that cannot be opened for lack of rights is someone else's,
// alive.
bool processAlive(int64_t pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

int64_t ownPid() { return static_cast<int64_t>(GetCurrentProcessId()); }
#else
std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

bool processAlive(int64_t pid) {
  if (pid <= 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int64_t ownPid() { return static_cast<int64_t>(getpid()); }
#endif

std::string freshToken() {
  std::random_device rd;
  return std::to_string(rd()) + "-" + std::to_string(rd()) + "-" + std::to_string(ownPid());
}

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string isoTime(int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &secs);
#else
  gmtime_r(&secs, &tm);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

int historyVersion(Db& db, const std::string& path, std::string* error) {
  std::string err;
  // A file that is not a database fails its first statement.
  Statement tables = db.prepare(db.dialect() == Db::Dialect::SQLite
                                    ? "SELECT COUNT(*) FROM sqlite_master"
                                    : "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                      "current_schema()",
                                &err);
  if (!tables || tables.step() != kRow) {
    *error = path + " is not a history: " + (err.empty() ? db.message() : err);
    return 0;
  }
  if (tables.integer(0) == 0) return -1;  // empty: a history may be made in it
  // Made unquoted: PostgreSQL keeps the name in lower case.
  if (db.columnsOf(db.dialect() == Db::Dialect::SQLite ? "HISTORY_META" : "history_meta").empty()) {
    *error = path + " is not a history (it holds other tables); it is left as it is";
    return 0;
  }
  Statement meta = db.prepare(
      "SELECT (SELECT VALUE FROM HISTORY_META WHERE NAME = 'format'), (SELECT VALUE FROM HISTORY_META WHERE NAME = "
      "'version')",
      &err);
  if (!meta || meta.step() != SQLITE_ROW || meta.text(0) != kFormatName) {
    *error = path + " is not a history (its HISTORY_META names another format); it is left as it is";
    return 0;
  }
  const std::string versionText = meta.text(1);
  char* end = nullptr;
  long version = std::strtol(versionText.c_str(), &end, 10);
  if (versionText.empty() || *end || version < 1) {
    *error = path + " is a history of an unknown version '" + versionText + "'; it is left as it is";
    return 0;
  }
  if (version > kSchemaVersion) {
    *error = path + " is a history of version " + versionText + ", newer than this hubsql's " +
             std::to_string(kSchemaVersion) + "; it is left as it is";
    return 0;
  }
  return static_cast<int>(version);
}

std::unique_ptr<HistoryFile> HistoryFile::open(const std::string& path, std::string* error) {
  auto db = Db::open(path, Db::Mode::Create, error);
  if (!db) return nullptr;
  std::string err;
  if (!db->exec(db->beginWrite(), &err)) {
    *error = path + " is not a history: " + err;
    return nullptr;
  }
  int version = historyVersion(*db, path, error);
  bool ok = version != 0;
  for (int v = version < 0 ? 1 : version + 1; ok && v <= kSchemaVersion; ++v) {
    ok = db->exec(db->dialect() == Db::Dialect::SQLite ? std::string(kSteps[v - 1]) : postgresStep(kSteps[v - 1]),
                  &err) &&
         (v != 3 || !codesTexts(*db) || codeRowsTables(*db, recordedTables(), &err)) &&
         db->exec("UPDATE HISTORY_META SET VALUE = '" + std::to_string(v) + "' WHERE NAME = 'version'", &err);
    if (!ok) *error = path + ": cannot make the history's schema version " + std::to_string(v) + ": " + err;
  }
  if (!ok || !db->exec("COMMIT", &err)) {
    if (ok) *error = path + ": cannot make the history's schema: " + err;
    db->exec("ROLLBACK", &err);
    return nullptr;
  }
  // The write-ahead log lets readers (the page, hubsql --history) read while
  // a snapshot is written, and a commit costs one write.
  // NORMAL: a commit is durable once the log is checkpointed; a killed
  // recorder loses nothing, a power failure at most the last snapshots.
  if (db->dialect() == Db::Dialect::SQLite) db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", &err);
  return std::unique_ptr<HistoryFile>(new HistoryFile(path, std::move(db)));
}

HistoryFile::~HistoryFile() {
  holds_ = Statement();
  unlock();
}

bool HistoryFile::lock(std::string* note, std::string* error) {
  std::string err;
  // PostgreSQL: the table itself, so that two recorders that both find no
  // lock do not both take it.
  if (!db_->exec(db_->beginWrite(), &err) ||
      (db_->dialect() == Db::Dialect::PostgreSQL && !db_->exec("LOCK TABLE HISTORY_LOCK IN EXCLUSIVE MODE", &err))) {
    *error = path_ + ": cannot take the history's lock: " + err;
    db_->exec("ROLLBACK", &err);
    return false;
  }
  const std::string host = hostName();
  Statement held = db_->prepare("SELECT PID, HOST, STARTED FROM HISTORY_LOCK", &err);
  if (held && held.step() == SQLITE_ROW) {
    const int64_t pid = held.integer(0);
    const std::string heldHost = held.text(1), started = held.text(2);
    if (heldHost != host || processAlive(pid)) {
      *error = path_ + " is being recorded by process " + std::to_string(pid) + " on " + heldHost + " since " +
               started + ": one recorder per history" +
               (heldHost != host ? " (stop it there, or delete its HISTORY_LOCK row if it is gone)" : "");
      db_->exec("ROLLBACK", &err);
      return false;
    }
    *note = "took over the lock of process " + std::to_string(pid) + " on " + heldHost + ", which is gone";
  }
  held = Statement();
  token_ = freshToken();
  Statement take = db_->prepare(
      "INSERT INTO HISTORY_LOCK VALUES (1, ?, ?, ?, ?) ON CONFLICT (ONLYROW) DO UPDATE SET PID = excluded.PID, "
      "HOST = excluded.HOST, STARTED = excluded.STARTED, TOKEN = excluded.TOKEN",
      &err);
  bool ok =
      take && take.bind(1, ownPid()).bind(2, host).bind(3, isoTime(nowMs())).bind(4, token_).step() == SQLITE_DONE;
  take = Statement();
  if (!ok || !db_->exec("COMMIT", &err)) {
    *error = path_ + ": cannot take the history's lock: " + (ok ? err : db_->message());
    db_->exec("ROLLBACK", &err);
    token_.clear();
    return false;
  }
  return true;
}

bool HistoryFile::holdsLock(std::string* error) {
  std::string err;
  if (!holds_ &&
      !(holds_ = db_->prepare(std::string("SELECT PID, HOST, TOKEN FROM HISTORY_LOCK") + db_->forUpdate(), &err))) {
    *error = err;
    return false;
  }
  Statement& s = holds_;
  const int rc = s.step();
  const std::string pid = rc == SQLITE_ROW ? s.text(0) : "", host = rc == SQLITE_ROW ? s.text(1) : "";
  const bool ours = rc == SQLITE_ROW && s.text(2) == token_;
  s.reset();
  if (rc != SQLITE_ROW) {
    *error =
        rc == SQLITE_DONE ? "the history's lock was removed: this recorder no longer owns the history" : db_->message();
    return false;
  }
  if (ours) return true;
  *error = "the history's lock was taken over by process " + pid + " on " + host;
  return false;
}

void HistoryFile::unlock() {
  if (token_.empty()) return;
  std::string err;
  Statement s = db_->prepare("DELETE FROM HISTORY_LOCK WHERE TOKEN = ?", &err);
  if (s) s.bind(1, token_).step();
  token_.clear();
}

}  // namespace hub::history
