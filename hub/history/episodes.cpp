// episodes.cpp - episodes of contention and deadlock rings across snapshots.
#include "episodes.h"

#include <algorithm>
#include <map>
#include <set>

#include "schema.h"

namespace hub::history {
namespace {

// Every column of a live table that episodes read, named here and nowhere
// else: a table that renames one changes this list only.
struct Names {
  const char* table;
  const char* enqplex;
  const char* major;
  const char* minor;
  const char* a;  // report: OWNTASKCT; holders, blockers, chains: the task's job name
  const char* b;  // report: WAITTASKCT; the task's system
  const char* c;  // report: MAXWAITTM; chains: DEADLOCK
  const char* d;  // chains: CHAIN
};
constexpr Names kReport{"MENTRENQ", "ENQPLEX", "MAJORNAME", "MINORNAME", "OWNTASKCT", "WAITTASKCT", "MAXWAITTM", ""};
constexpr Names kHolders{"ENQBLOCKERS", "ENQPLEX", "MAJORNAME", "MINORNAME", "JOBNAME", "SYSNAME", "", ""};
constexpr Names kBlockers{"ENQWAITERS", "ENQPLEX", "MAJORNAME", "MINORNAME", "BLOCKER", "BLOCKERSYS", "", ""};
constexpr Names kChains{"ENQCHAINS", "ENQPLEX", "", "", "JOBNAME", "SYSNAME", "DEADLOCK", "CHAIN"};

struct Columns {
  std::vector<int> at;  // per Names field after `table`, -1 where absent
  bool complete = true;
};

Columns columnsOf(const TableRows& t, const Names& n) {
  Columns c;
  for (const char* name : {n.enqplex, n.major, n.minor, n.a, n.b, n.c, n.d}) {
    const int i = *name ? t.column(name) : -1;
    if (*name && i < 0) c.complete = false;
    c.at.push_back(i);
  }
  return c;
}

std::string textAt(const Row& r, int i) {
  if (i < 0) return "";
  if (const auto* t = std::get_if<std::string>(&r[static_cast<size_t>(i)])) return *t;
  if (const auto* n = std::get_if<int64_t>(&r[static_cast<size_t>(i)])) return std::to_string(*n);
  return "";
}

int64_t intAt(const Row& r, int i) {
  if (i < 0) return 0;
  if (const auto* n = std::get_if<int64_t>(&r[static_cast<size_t>(i)])) return *n;
  return 0;
}

using Key = std::string;  // what identifies an episode: enqplex, major and minor (or a ring's tasks)
struct Sighting {
  std::vector<std::string> names;  // enqplex, major, minor; or enqplex, tasks
  int64_t holders = 0, waiters = 0, wait = 0;
  std::set<std::pair<std::string, std::string>> holderTasks, blockerTasks;  // (job, system)
};

// What one episode table needs to know of its rows.
struct Kind {
  const char* table;       // ENQEPISODES or ENQRINGS
  const char* idColumn;    // EPISODE or RING
  const char* keyColumns;  // "ENQPLEX, MAJORNAME, MINORNAME"
  int keyCount;
  bool peaks;  // the resource episodes' peak columns
};
constexpr Kind kResources{"ENQEPISODES", "EPISODE", "ENQPLEX, MAJORNAME, MINORNAME", 3, true};
constexpr Kind kRings{"ENQRINGS", "RING", "ENQPLEX, TASKS", 2, false};

Key keyOfNames(const std::vector<std::string>& names) {
  Key k;
  for (const std::string& n : names) k += n + '\x1f';
  return k;
}

// Brings the open episodes of `kind` up to this snapshot; `seen` is what it
// shows.  Returns each seen key's episode id.
bool track(Db& db, const Kind& kind, const std::map<Key, Sighting>& seen, int64_t id, int64_t takenMs,
           int64_t everySeconds, std::map<Key, int64_t>* episodeOf, std::string* error) {
  const std::string taken = isoTime(takenMs);
  const int64_t gapMs = 2 * everySeconds * 1000;
  std::string sql = std::string("SELECT ") + kind.idColumn + ", LAST_MS, " + kind.keyColumns + " FROM " + kind.table +
                    " WHERE STATE = 'open'";
  Statement open = db.prepare(sql, error);
  if (!open) return false;
  struct Open {
    int64_t id, lastMs;
    Key key;
  };
  std::vector<Open> opens;
  while (open.step() == SQLITE_ROW) {
    std::vector<std::string> names;
    for (int i = 0; i < kind.keyCount; ++i) names.push_back(open.text(2 + i));
    opens.push_back({open.integer(0), open.integer(1), keyOfNames(names)});
  }
  open = Statement();

  // The last sight never moves back: a clock set back gives no negative length.
  const std::string max = db.greatest();
  Statement extend =
      db.prepare(std::string("UPDATE ") + kind.table + " SET LAST_MS = " + max +
                     "(LAST_MS, ?1), LASTSEEN = CASE WHEN ?1 > LAST_MS THEN ?2 ELSE LASTSEEN END, SECONDS = (" + max +
                     "(LAST_MS, ?1) - FIRST_MS) / 1000, LASTSNAPSHOT = ?3, SNAPSHOTS = SNAPSHOTS + 1" +
                     (kind.peaks ? ", PEAKHOLDERS = " + max + "(PEAKHOLDERS, ?5), PEAKWAITERS = " + max +
                                       "(PEAKWAITERS, ?6), PEAKWAIT = " + max + "(PEAKWAIT, ?7)"
                                 : std::string()) +
                     " WHERE " + kind.idColumn + " = ?4",
                 error);
  // Closed at `?1` (this snapshot, or the last sight after a gap).
  Statement close = db.prepare(std::string("UPDATE ") + kind.table + " SET STATE = 'closed', ENDED_MS = " + max +
                                   "(LAST_MS, ?1), ENDED = CASE WHEN ?1 > LAST_MS THEN ?2 ELSE LASTSEEN END WHERE " +
                                   kind.idColumn + " = ?3",
                               error);
  if (!extend || !close) return false;
  for (const Open& o : opens) {
    auto s = seen.find(o.key);
    const bool gap = takenMs - o.lastMs > gapMs;
    if (!gap && s != seen.end()) {
      extend.bind(1, takenMs).bind(2, taken).bind(3, id).bind(4, o.id);
      if (kind.peaks) extend.bind(5, s->second.holders).bind(6, s->second.waiters).bind(7, s->second.wait);
      if (extend.step() != SQLITE_DONE) return *error = db.message(), false;
      extend.reset();
      (*episodeOf)[o.key] = o.id;
      continue;
    }
    close.bind(1, gap ? o.lastMs : takenMs).bind(2, taken).bind(3, o.id);
    if (close.step() != SQLITE_DONE) return *error = db.message(), false;
    close.reset();
  }

  std::string insertSql = std::string("INSERT INTO ") + kind.table + " (" + kind.keyColumns +
                          ", STATE, FIRSTSEEN, LASTSEEN, FIRST_MS, LAST_MS, SECONDS, FIRSTSNAPSHOT, LASTSNAPSHOT, "
                          "SNAPSHOTS" +
                          (kind.peaks ? ", PEAKHOLDERS, PEAKWAITERS, PEAKWAIT" : "") + ") VALUES (";
  for (int i = 0; i < kind.keyCount; ++i) insertSql += "?, ";
  insertSql += "'open', ?, ?, ?, ?, 0, ?, ?, 1";
  insertSql += kind.peaks ? ", ?, ?, ?)" : ")";
  insertSql += std::string(" RETURNING ") + kind.idColumn;
  Statement insert = db.prepare(insertSql, error);
  if (!insert) return false;
  for (const auto& [key, s] : seen) {
    if (episodeOf->count(key)) continue;
    int p = 1;
    for (const std::string& n : s.names) insert.bind(p++, n);
    insert.bind(p, taken).bind(p + 1, taken).bind(p + 2, takenMs).bind(p + 3, takenMs).bind(p + 4, id).bind(p + 5, id);
    if (kind.peaks) insert.bind(p + 6, s.holders).bind(p + 7, s.waiters).bind(p + 8, s.wait);
    if (insert.step() != kRow) return *error = db.message(), false;
    (*episodeOf)[key] = insert.integer(0);
    insert.reset();
  }
  return true;
}

// The report's resources, with the holders (ENQBLOCKERS) and top blockers
// (ENQWAITERS) seen on each when those tables ran.
std::map<Key, Sighting> resourcesSeen(const Snapshot& snap, const TableRows& report) {
  std::map<Key, Sighting> seen;
  const Columns r = columnsOf(report, kReport);
  if (!r.complete) return seen;
  for (const Row& row : report.rows) {
    std::vector<std::string> names = {textAt(row, r.at[0]), textAt(row, r.at[1]), textAt(row, r.at[2])};
    Sighting& s = seen[keyOfNames(names)];
    s.names = names;
    s.holders = intAt(row, r.at[3]);
    s.waiters = intAt(row, r.at[4]);
    s.wait = intAt(row, r.at[5]);
  }
  auto addTasks = [&](const Names& n, bool holders) {
    const TableRows* t = snap.ran(n.table);
    if (!t) return;
    const Columns c = columnsOf(*t, n);
    if (!c.complete) return;
    for (const Row& row : t->rows) {
      auto s = seen.find(keyOfNames({textAt(row, c.at[0]), textAt(row, c.at[1]), textAt(row, c.at[2])}));
      const std::string job = textAt(row, c.at[3]), sys = textAt(row, c.at[4]);
      if (s == seen.end() || (job.empty() && sys.empty())) continue;
      (holders ? s->second.holderTasks : s->second.blockerTasks).insert({job, sys});
    }
  };
  addTasks(kHolders, true);
  addTasks(kBlockers, false);
  return seen;
}

// Each ring of ENQCHAINS (its DEADLOCK tasks), named by its enqplex and its
// tasks in order of name, so that the same ring is the same episode however
// the chain's walk starts.
std::map<Key, Sighting> ringsSeen(const TableRows& chains) {
  std::map<Key, Sighting> seen;
  const Columns c = columnsOf(chains, kChains);
  if (!c.complete) return seen;
  std::map<int64_t, std::pair<std::string, std::set<std::string>>> rings;
  for (const Row& row : chains.rows) {
    if (intAt(row, c.at[5]) == 0) continue;
    auto& ring = rings[intAt(row, c.at[6])];
    ring.first = textAt(row, c.at[0]);
    ring.second.insert(textAt(row, c.at[3]) + "@" + textAt(row, c.at[4]));
  }
  for (const auto& [chain, ring] : rings) {
    std::string tasks;
    for (const std::string& t : ring.second) tasks += (tasks.empty() ? "" : " ") + t;
    std::vector<std::string> names = {ring.first, tasks};
    seen[keyOfNames(names)].names = names;
  }
  return seen;
}

}  // namespace

bool trackEpisodes(Db& db, const Snapshot& snap, int64_t id, int64_t everySeconds, std::string* error) {
  if (const TableRows* report = snap.ran(kReport.table)) {
    const std::map<Key, Sighting> seen = resourcesSeen(snap, *report);
    std::map<Key, int64_t> episodeOf;
    if (!track(db, kResources, seen, id, snap.takenMs, everySeconds, &episodeOf, error)) return false;
    Statement task = db.prepare("INSERT INTO ENQEPISODE_TASKS VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING", error);
    if (!task) return false;
    for (const auto& [key, s] : seen) {
      for (const auto* tasks : {&s.holderTasks, &s.blockerTasks})
        for (const auto& [job, sys] : *tasks) {
          task.bind(1, episodeOf[key]).bind(2, std::string(tasks == &s.holderTasks ? "holder" : "blocker"));
          task.bind(3, job).bind(4, sys);
          if (task.step() != SQLITE_DONE) return *error = db.message(), false;
          task.reset();
        }
    }
  }
  if (const TableRows* chains = snap.ran(kChains.table)) {
    std::map<Key, int64_t> ringOf;
    if (!track(db, kRings, ringsSeen(*chains), id, snap.takenMs, everySeconds, &ringOf, error)) return false;
  }
  return true;
}

}  // namespace hub::history
