// hubscript.cpp - running the hub schema, and hub scripts under an
// authorizer, a time limit (a watchdog thread) and the checks of what a
// column can carry.
#include "hub/store/hubscript.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hub/store/hubdb.h"
#include "hub/store/values.h"

namespace hub::server {
namespace {

using Clock = std::chrono::steady_clock;

// The SQL function the value triggers call: hub_script_values('TABLE', NEW.c1, ...).
constexpr const char* kCheckFunction = "hub_script_values";
// How often the watchdog asks whether the load is to be interrupted.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// Longest statement text quoted in a message.
constexpr size_t kExcerptBytes = 80;

int lineAt(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Line numbers of a text read from start to end, each counted once.
class LineCounter {
 public:
  explicit LineCounter(const char* text) : at_(text) {}
  // REQUIRES: `p` at or after the previous call's.
  int lineOf(const char* p) {
    for (; at_ < p; ++at_) line_ += *at_ == '\n';
    return line_;
  }

 private:
  const char* at_;
  int line_ = 1;
};

// The first character of the next statement at or after `p`: past blanks
// and comments, so that a statement's line is where its own text begins.
const char* statementStart(const char* p) {
  for (;;) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      p = end ? end + 2 : p + std::strlen(p);
    } else {
      return p;
    }
  }
}

// The statement from `first` to `tail` for a message: blanks run together,
// without its ';', cut at kExcerptBytes.
std::string excerpt(const char* first, const char* tail) {
  std::string s;
  for (const char* p = first; p < tail; ++p) {
    bool blank = std::isspace(static_cast<unsigned char>(*p));
    if (blank && (s.empty() || s.back() == ' ')) continue;
    s += blank ? ' ' : *p;
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == ';')) s.pop_back();
  if (s.size() > kExcerptBytes) {
    size_t n = kExcerptBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s += "...";
  }
  return s;
}

// Where the statement at `first` ends, for an excerpt when SQLite could not
// prepare it (its tail then stops where parsing did): after its ';', or
// once more than an excerpt shows.
const char* excerptEnd(const char* first) {
  std::string s;
  for (const char* p = first; *p; ++p) {
    s += *p;
    if ((*p == ';' && sqlite3_complete(s.c_str())) || s.size() > 8 * kExcerptBytes) return p + 1;
  }
  return first + s.size();
}

// "VACUUM" for "vacuum into 'x'".
std::string firstWord(const char* text) {
  std::string word;
  for (const char* p = text; std::isalpha(static_cast<unsigned char>(*p)); ++p)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return word.empty() ? "this statement" : word;
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

bool equalsIgnoringCase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The rules a hub script runs under, installed on the connection for the
// length of the load: an authorizer, a watchdog thread that interrupts the
// running statement at the deadline or when the caller asks (a statement's
// rows may each take long, and one virtual machine step may too: a progress
// handler counting steps saw the clock too seldom), and a BEFORE INSERT
// trigger on every hub table calling a
// function that refuses a value its column cannot carry, naming it.  (The
// schema's CHECK constraints refuse the same values, but SQLite's message
// for them names neither the row's node nor the value.)
class ScriptRules {
 public:
  ScriptRules(sqlite3* db, double timeoutSeconds, std::function<bool()> interrupted)
      : db_(db), timeoutSeconds_(timeoutSeconds), interrupted_(std::move(interrupted)) {
    // Past about 30 years a deadline would overflow the clock.
    double limit = std::min(timeoutSeconds, 1e9);
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  }
  ~ScriptRules() { remove(); }
  ScriptRules(const ScriptRules&) = delete;
  ScriptRules& operator=(const ScriptRules&) = delete;

  // Done before the authorizer is set: the rules' own triggers are DDL.
  bool install(std::string* error) {
    if (!schema_.load(db_, error)) return false;
    if (sqlite3_create_function(db_, kCheckFunction, -1, SQLITE_UTF8, this, &ScriptRules::checkValues, nullptr,
                                nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    for (const dialect::TableInfo& t : schema_.tables()) {
      const std::string& table = t.name;
      std::string sql = std::string("CREATE TEMP TRIGGER \"hub_values_") + table + "\" BEFORE INSERT ON main.\"" +
                        table + "\" BEGIN SELECT " + kCheckFunction + "('" + table + "'";
      for (const dialect::ColumnInfo& c : t.columns) sql += ", NEW.\"" + c.name + "\"";
      sql += "); END";
      if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
      }
      triggers_.push_back(table);
    }
    // The triggers refuse what the CHECK constraints would, with a message
    // that names the value; coding the constraints into every INSERT as
    // well would only slow the load.
    if (sqlite3_exec(db_, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    sqlite3_set_authorizer(db_, &ScriptRules::authorize, this);
    watchdog_ = std::thread([this] { watch(); });
    return true;
  }

  // Called before each statement is prepared.
  void beginStatement() {
    what_.clear();
    refused_ = denied_ = allowedKind_ = false;
  }
  bool pastDeadline() {
    if (Clock::now() >= deadline_) timedOut_ = true;
    return timedOut_ || stopped_;
  }
  bool timedOut() const { return timedOut_ || stopped_; }
  // What the authorizer refused in the statement at `text`, completing "a
  // hub script may not ...", or "" when it refused nothing.
  std::string refused(const char* text) const {
    if (!refused_) return {};
    return what_.empty() ? "run " + firstWord(text) : what_;
  }

  // Why the statement at `text`, which prepared, is still not one of a hub
  // script, or "": the authorizer must have seen it insert into a hub table
  // or run a transaction.
  std::string refusedStatement(sqlite3_stmt* s, const char* text) const {
    if (refused_) return refused(text);
    if (allowedKind_ && !sqlite3_stmt_isexplain(s)) return {};
    if (sqlite3_column_count(s) > 0) return "run a query";
    return "run " + firstWord(text);
  }

  std::string limitMessage() const {
    if (stopped_ && !timedOut_) return "the hub script's load was interrupted in this statement";
    return "the hub script reached the load time limit of " + seconds(timeoutSeconds_) + " s in this statement";
  }

 private:
  bool isHubTable(const char* name) const {
    for (const std::string& t : triggers_)
      if (equalsIgnoringCase(t.c_str(), name)) return true;
    return false;
  }

  // Refuses the statement being prepared; `what` completes "a hub script may
  // not ...", "" naming the statement by its first word.  The first denial
  // names it.  A statement that changes the schema is seen first writing the
  // schema table and only then as what it is (CREATE VIEW, DROP TABLE,
  // ANALYZE, ...): that write is refused with `deny` false, letting the
  // statement prepare on so that a later denial can name it; it is refused
  // before it runs in any case.
  int refuse(std::string what, bool deny = true) {
    if (!refused_ || (deny && !denied_)) what_ = std::move(what);
    refused_ = true;
    denied_ = denied_ || deny;
    return deny ? SQLITE_DENY : SQLITE_OK;
  }

  static int authorize(void* self, int action, const char* a1, const char* a2, const char* dbName,
                       const char* /*inner*/) {
    auto* r = static_cast<ScriptRules*>(self);
    std::string name = a1 ? a1 : "";
    switch (action) {
      case SQLITE_INSERT:
        if (r->isHubTable(a1) && equalsIgnoringCase(dbName, "main")) {
          r->allowedKind_ = true;
          return SQLITE_OK;
        }
        if (name.rfind("sqlite_", 0) == 0) return r->refuse("change the hub's schema", false);
        return r->refuse("insert into " + name + ", which is not a table of the hub");
      case SQLITE_TRANSACTION:
      case SQLITE_SAVEPOINT:
        r->allowedKind_ = true;
        return SQLITE_OK;
      case SQLITE_READ:
        // A pragma's table (pragma_function_list, ...) is named here while
        // the statement prepares; some pragmas are authorized as such only
        // once it runs, after the write of the schema table that every one
        // of them is first seen making.
        if (name.size() > 7 && equalsIgnoringCase(name.substr(0, 7).c_str(), "pragma_")) {
          std::string pragma = name.substr(7);
          for (char& c : pragma) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          return r->refuse("run PRAGMA " + pragma);
        }
        return SQLITE_OK;
      case SQLITE_SELECT:
      case SQLITE_RECURSIVE:
        return SQLITE_OK;
      case SQLITE_FUNCTION:
        if (equalsIgnoringCase(a2, "load_extension")) return r->refuse("load an extension");
        return SQLITE_OK;
      // VACUUM, VACUUM INTO included: SQLite authorizes it as an ATTACH.
      case SQLITE_ATTACH:
        return r->refuse("attach a database");
      case SQLITE_DETACH:
        return r->refuse("detach a database");
      case SQLITE_PRAGMA:
        return r->refuse("run PRAGMA " + name);
      case SQLITE_UPDATE:
        if (name.rfind("sqlite_", 0) == 0) return r->refuse("change the hub's schema", false);
        return r->refuse("update rows");
      case SQLITE_DELETE:
        if (name.rfind("sqlite_", 0) == 0) return r->refuse("change the hub's schema", false);
        return r->refuse("delete rows");
      case SQLITE_CREATE_TRIGGER:
      case SQLITE_CREATE_TEMP_TRIGGER:
        return r->refuse("create a trigger");
      case SQLITE_CREATE_VIEW:
      case SQLITE_CREATE_TEMP_VIEW:
        return r->refuse("create a view");
      case SQLITE_CREATE_TABLE:
      case SQLITE_CREATE_TEMP_TABLE:
      case SQLITE_CREATE_VTABLE:
        return r->refuse("create a table");
      case SQLITE_CREATE_INDEX:
      case SQLITE_CREATE_TEMP_INDEX:
        return r->refuse("create an index");
      case SQLITE_DROP_TABLE:
      case SQLITE_DROP_TEMP_TABLE:
      case SQLITE_DROP_VTABLE:
      case SQLITE_DROP_INDEX:
      case SQLITE_DROP_TEMP_INDEX:
      case SQLITE_DROP_TRIGGER:
      case SQLITE_DROP_TEMP_TRIGGER:
      case SQLITE_DROP_VIEW:
      case SQLITE_DROP_TEMP_VIEW:
        return r->refuse("drop " + name);
      case SQLITE_ALTER_TABLE:
        return r->refuse("alter a table");
      case SQLITE_REINDEX:
        return r->refuse("rebuild indexes");
      case SQLITE_ANALYZE:
        return r->refuse("analyze tables");
      default:
        return r->refuse("");
    }
  }

  // The watchdog: interrupts the statement running at the deadline, or once
  // the caller says so; ends when the rules are removed.
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (Clock::now() >= deadline_) {
        timedOut_ = true;
      } else if (interrupted_ && interrupted_()) {
        stopped_ = true;
      } else {
        wake_.wait_until(lock, std::min(deadline_, Clock::now() + kPollInterval));
        continue;
      }
      // Statements the script's own loop starts later look at the flags first.
      sqlite3_interrupt(db_);
      return;
    }
  }

  // hub_script_values('TABLE', value of each column in schema order).
  static void checkValues(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* r = static_cast<ScriptRules*>(sqlite3_user_data(ctx));
    const auto* name = reinterpret_cast<const char*>(argc > 0 ? sqlite3_value_text(argv[0]) : nullptr);
    const dialect::TableInfo* t = name ? r->schema_.table(name) : nullptr;
    if (!t || static_cast<size_t>(argc) != t->columns.size() + 1) {
      sqlite3_result_error(ctx, "hub_script_values: wrong table or values", -1);
      return;
    }
    const char* nodeColumn = t->agentTable ? "AT_NODE" : "NODE";
    for (size_t i = 0; i < t->columns.size(); ++i) {
      HubValue v = valueOf(argv[i + 1]);
      std::string why = refusalOf(t->columns[i], v);
      if (why.empty()) continue;
      HubValue node;
      bool haveNode = false;
      for (size_t j = 0; j < t->columns.size(); ++j)
        if (t->columns[j].name == nodeColumn) {
          node = valueOf(argv[j + 1]);
          haveNode = true;
        }
      std::string msg = refusedValueMessage(t->columns[i], haveNode ? &node : nullptr, v, why);
      sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
      return;
    }
    sqlite3_result_null(ctx);
  }

  void remove() {
    if (watchdog_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      wake_.notify_one();
      watchdog_.join();
    }
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    for (const std::string& t : triggers_) {
      std::string sql = "DROP TRIGGER IF EXISTS temp.\"hub_values_" + t + "\"";
      sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    triggers_.clear();
    sqlite3_exec(db_, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
    sqlite3_create_function(db_, kCheckFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
  }

  sqlite3* db_;
  double timeoutSeconds_;
  std::function<bool()> interrupted_;
  Clock::time_point deadline_;
  std::atomic<bool> timedOut_{false};
  std::atomic<bool> stopped_{false};  // interrupted_ said so
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;  // under mutex_: the watchdog is to end
  HubSchema schema_;
  std::vector<std::string> triggers_;  // tables given a value trigger
  // The statement being prepared: what was refused in it, whether by a
  // denial, and whether it inserts into a hub table or runs a transaction.
  std::string what_;
  bool refused_ = false, denied_ = false, allowedKind_ = false;
};

// Runs the statements of `text`; under `rules` when it is not null.
bool runStatements(sqlite3* db, const std::string& text, const std::string& file, ScriptRules* rules,
                   std::string* error) {
  // SQLite reads the text up to its first NUL: what follows would be lost.
  if (size_t nul = text.find('\0'); nul != std::string::npos) {
    *error = file + ":" + std::to_string(lineAt(text, nul)) + ": NUL byte in the hub script";
    return false;
  }
  const char* tail = text.c_str();
  LineCounter lines(tail);
  while (*tail) {
    const char* first = statementStart(tail);
    if (!*first) break;
    std::string where = file + ":" + std::to_string(lines.lineOf(first)) + ": ";
    if (rules) {
      rules->beginStatement();
      if (rules->pastDeadline()) {
        *error = where + rules->limitMessage() + ": " + excerpt(first, excerptEnd(first));
        return false;
      }
    }
    sqlite3_stmt* s = nullptr;
    const char* start = first;
    int rc = sqlite3_prepare_v2(db, start, -1, &s, &tail);
    if (rc != SQLITE_OK) {
      if (std::string why = rules ? rules->refused(first) : ""; !why.empty())
        *error = where + "a hub script may not " + why + ": " + excerpt(first, excerptEnd(first));
      else if (rules && rules->timedOut())
        *error = where + rules->limitMessage() + ": " + excerpt(first, excerptEnd(first));
      else
        *error = where + sqlite3_errmsg(db);
      return false;
    }
    if (!s) continue;  // a lone ';'
    if (rules) {
      if (std::string why = rules->refusedStatement(s, first); !why.empty()) {
        sqlite3_finalize(s);
        *error = where + "a hub script may not " + why + ": " + excerpt(first, tail);
        return false;
      }
    }
    rc = sqlite3_step(s);
    while (rc == SQLITE_ROW) rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
      // Some refusals come while the statement runs (a pragma function's own statement).
      if (std::string why = rules ? rules->refused(first) : ""; !why.empty())
        *error = where + "a hub script may not " + why + ": " + excerpt(first, tail);
      else if (rules && rules->timedOut())
        *error = where + rules->limitMessage() + ": " + excerpt(first, tail);
      else
        *error = where + sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

}  // namespace

bool runScript(sqlite3* db, const std::string& text, const std::string& file, std::string* error) {
  return runStatements(db, text, file, nullptr, error);
}

bool loadHubScript(sqlite3* db, const std::string& text, const std::string& file, double timeoutSeconds,
                   std::string* error, const std::function<bool()>& interrupted) {
  bool ok = false;
  {
    ScriptRules rules(db, timeoutSeconds, interrupted);
    std::string err;
    if (!rules.install(&err)) {
      *error = file + ": cannot prepare the hub for the script: " + err;
      return false;
    }
    ok = runStatements(db, text, file, &rules, error);
  }
  if (ok && !sqlite3_get_autocommit(db) && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = file + ": cannot commit the transaction the script left open: " + sqlite3_errmsg(db);
    return false;
  }
  return ok;
}

}  // namespace hub::server
