// evolve.cpp - a hub whose contention comes and goes.
//
// The state is a list of contended resources, each at one PlexHub: its
// holder and waiters (job, system, asid, wait).  A step ages every one of
// them by the interval and draws what changes; then the PlexHubs' MGLBLENQ
// rows are replaced by the state's, in one transaction, so a reader sees
// one step or the next, never half of one.
#include "evolve.h"

#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace hub::gen {
namespace {

// Keeps the contention in a hub file changing over time. evolveHub opens the file, readPlexHubs
// takes the online PlexHubs and their systems from it, and a World then alternates step, which
// changes the state in memory, with write, which puts that state into the file. Every random
// choice draws on the World's one seeded generator, so adding, dropping or reordering a draw
// changes all that follows. evolveMain runs this for the command line and ends the loop through an
// atomic flag that the signal handler sets.
struct PlexHub {
  std::string node, thrunode;
  std::vector<std::string> systems;
};

struct Task {
  std::string job, system;
  int asid = 0;
  int wait = 0;
};

// `hub` is an index into World's hubs_, which stays unchanged after construction. `steps` counts
// the steps survived and decides when the contention may end.
struct Contention {
  size_t hub = 0;
  std::string minor;
  Task holder;
  std::vector<Task> waiters;
  int deadlock = 0;  // the pair's number while deadlocked: both resources end together
  int steps = 0;
};

// Limits only the ordinary contentions that step() adds. A deadlock brings its two regardless, so
// the list can reach ten.
constexpr size_t kMostContentions = 8;

class World {
 public:
  World(std::vector<PlexHub> hubs, std::uint64_t seed) : hubs_(std::move(hubs)), rng_(seed) {}

  void step(int elapsed) {
    for (Contention& c : live_) {
      ++c.steps;
      // Ageing comes before growth, so a waiter that joins in this step starts at half an
      // interval: 5 when elapsed is 10.
      for (Task& w : c.waiters) w.wait += elapsed;
      if (c.deadlock) continue;
      if (chance(0.3)) c.waiters.push_back(task(c.hub, elapsed / 2));               // grows
      if (chance(0.1)) c.holder.system = pick(hubs_[c.hub].systems);                // moves
      // The size check leaves at least one waiter, without which there would be no contention to
      // show.
      if (c.waiters.size() > 1 && chance(0.2)) c.waiters.erase(c.waiters.begin());  // one is served
    }
    // Ends: a contention after a while; a deadlock when one of its jobs is cancelled.
    std::erase_if(live_, [&](const Contention& c) { return c.deadlock ? false : c.steps >= 2 && chance(0.2); });
    // Looking at the front is enough: formDeadlock inserts there, and a new pair forms only when
    // none is live.
    if (!live_.empty() && live_.front().deadlock) {
      const int pair = live_.front().deadlock;
      if (live_.front().steps >= 3 && chance(0.5))
        std::erase_if(live_, [pair](const Contention& c) { return c.deadlock == pair; });
    } else if (chance(0.12)) {
      formDeadlock(elapsed);
    }
    if (live_.size() < kMostContentions && chance(0.35)) {
      const size_t h = index(hubs_.size());
      live_.push_back({h, "PROD.DATA.D" + std::to_string(1000 + names_++), task(h, 0), {task(h, elapsed / 2)}});
    }
  }

  // The MGLBLENQ rows of the state: holder first, then waiters, per resource.
  bool write(sqlite3* db, std::string* error) const {
    auto fail = [&] {
      *error = sqlite3_errmsg(db);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    };
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before
    // any row is touched.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM MGLBLENQ", nullptr, nullptr, nullptr) != SQLITE_OK)
      return fail();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, "
                           "OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) "
                           "VALUES (?, 'SYSDSN', ?, 1, ?, ?, ?, ?, ?, 0, 0, ?, ?, 'YES', ?, 0)",
                           -1, &s, nullptr) != SQLITE_OK)
      return fail();
    bool ok = true;
    for (const Contention& c : live_) {
      // Every row of a resource carries its longest wait and its waiter count, so the maximum is
      // needed before the first row goes out.
      int longest = 0;
      for (const Task& w : c.waiters) longest = std::max(longest, w.wait);
      auto row = [&](const Task& t, bool waits) {
        const PlexHub& h = hubs_[c.hub];
        sqlite3_bind_text(s, 1, h.thrunode.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, c.minor.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, static_cast<int>(c.waiters.size()));
        sqlite3_bind_int(s, 4, longest);
        sqlite3_bind_text(s, 5, waits ? "" : t.job.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, waits ? t.job.c_str() : "", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 7, t.system.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 8, t.asid);
        sqlite3_bind_int(s, 9, waits ? t.wait : 0);
        sqlite3_bind_text(s, 10, h.node.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
      };
      row(c.holder, false);
      for (const Task& w : c.waiters) row(w, true);
    }
    sqlite3_finalize(s);
    if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    return true;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // n must not be 0, or n - 1 wraps around. That holds because readPlexHubs fails without a
  // PlexHub and creates each one together with its first system.
  size_t index(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  const std::string& pick(const std::vector<std::string>& v) { return v[index(v.size())]; }
  Task task(size_t hub, int wait) {
    // Names repeat after 900 jobs and ASIDs after 400: n = 905 gives JOB105 with ASID 125.
    const int n = jobs_++;
    return {"JOB" + std::to_string(100 + n % 900), pick(hubs_[hub].systems), 20 + n % 400, wait};
  }
  // Two jobs of one PlexHub, each holding what the other waits for.
  void formDeadlock(int elapsed) {
    const size_t h = index(hubs_.size());
    Task a = task(h, 0), b = task(h, 0);
    // Counted from 1, because 0 in Contention::deadlock means an ordinary contention.
    const int pair = ++pairs_;
    const std::string base = "PROD.LEDGER.L" + std::to_string(100 + pair % 900);
    Contention first{h, base + ".A", a, {b}, pair, 0}, second{h, base + ".B", b, {a}, pair, 0};
    // Only the waiting copies of the two jobs get a wait; the same jobs as holders stay at 0.
    first.waiters[0].wait = second.waiters[0].wait = elapsed;
    // Deadlocks first, so that the step finds the live pair at the front.
    live_.insert(live_.begin(), {first, second});
  }

  std::vector<PlexHub> hubs_;
  std::mt19937_64 rng_;
  std::vector<Contention> live_;
  int names_ = 0, jobs_ = 0, pairs_ = 0;
};

bool readPlexHubs(sqlite3* db, std::vector<PlexHub>* out, std::string* error) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT rtrim(n.NODE), rtrim(n.THRUNODE), rtrim(x.SYS_NAME) FROM INODESTS n JOIN MXCFSYS x "
                         "ON x.AT_NODE = n.THRUNODE WHERE n.Q9ONLINE = 'Y' AND n.AFFINITIES LIKE '10000000%' "
                         "AND x.SYS_NAME IS NOT NULL ORDER BY n.rowid, x.rowid",
                         -1, &s, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    auto text = [s](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i))); };
    // Comparing with the last entry is enough, since the ordering by n.rowid keeps the systems of
    // one PlexHub next to each other.
    if (out->empty() || out->back().node != text(0)) out->push_back({text(0), text(1), {}});
    out->back().systems.push_back(text(2));
  }
  sqlite3_finalize(s);
  if (out->empty()) *error = "the hub has no online PlexHub with systems (MXCFSYS) to evolve";
  return !out->empty();
}

}  // namespace

bool evolveHub(const EvolveOptions& options, const std::atomic<bool>& stop, std::int64_t* steps, std::string* error) {
  sqlite3* db = nullptr;
  // Without the CREATE flag a missing file is an error, not a new empty hub. SQLite usually hands
  // back a handle even on failure, hence the message and the close below.
  if (sqlite3_open_v2(options.hubFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *error = options.hubFile + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 5000);
  std::vector<PlexHub> hubs;
  bool ok = readPlexHubs(db, &hubs, error);
  if (ok) {
    World world(std::move(hubs), options.seed);
    const auto every = std::chrono::duration<double>(options.everySeconds);
    auto next = std::chrono::steady_clock::now();
    // Waits are whole seconds and have to grow, so an interval of 0.5 ages them by 1 and one of
    // 2.7 by 2.
    const int elapsed = std::max(1, static_cast<int>(options.everySeconds));
    for (*steps = 0; ok && !stop.load() && (options.steps == 0 || *steps < options.steps);) {
      world.step(elapsed);
      ok = world.write(db, error);
      if (ok) ++*steps;
      // The deadline moves on from the previous deadline, not from now, so the time spent writing
      // does not add up to a drift.
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(every);
      // Sleeps at most 50 ms at a time to notice a stop request soon, and skips the wait after the
      // last step.
      while (ok && !stop.load() && std::chrono::steady_clock::now() < next &&
             (options.steps == 0 || *steps < options.steps))
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            next - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    }
  }
  if (!ok) *error = options.hubFile + ": " + *error;
  sqlite3_close(db);
  return ok;
}

}  // namespace hub::gen

namespace hub::gen {
namespace {
std::atomic<bool> stopEvolving{false};
// The handler only stores the flag; the loop sees it between steps, so a transaction under way is
// finished first.
extern "C" void stopEvolve(int) { stopEvolving.store(true); }
}  // namespace

int evolveMain(const EvolveOptions& options) {
  signal(SIGINT, stopEvolve);
  signal(SIGTERM, stopEvolve);
  std::int64_t steps = 0;
  std::string err;
  const bool ok = evolveHub(options, stopEvolving, &steps, &err);
  if (!ok) std::fprintf(stderr, "hubgen: --evolve: %s\n", err.c_str());
  std::fprintf(stderr, "hubgen: %s: %lld steps\n", options.hubFile.c_str(), static_cast<long long>(steps));
  return ok ? 0 : 1;
}

}  // namespace hub::gen
