/*
 * trc.cpp - the trace facility (trclib).
 *
 * Settings name flags per unit and per routine; trc_sync() hands a routine
 * its flags and caches them in the routine's entry-point block against the
 * unit's sync counter.  Every counter trc_sync() has seen is remembered, so a
 * new setting can bump them all and make each block resync on its next call.
 *
 * One lock serialises configuration, synchronisation and output, so lines
 * from concurrent queries never interleave.  Lines bound for a trace file
 * collect in a buffer that goes out in whole lines when it fills, when a
 * query ends, on trc_flush and at exit: one write per line made tracing a
 * report cost twice the report.  Standard error stays a write per line, in
 * order with whatever else the process writes there.
 *
 * A query's lines are counted in the scope its thread opened for it
 * (trc_scope_begin): a view's own messages, written with its routine's flags
 * all off, are held back past the scope's limit when they would go to
 * standard error, and a scope with a sink takes every line of its thread.
 */
#include "hub/trc.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "liblock.h"

namespace {

constexpr int32_t kMaxFlags = 0xFF;

// Names compare without regard to case: settings are typed by hand.
std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A text and length pair of the views' records; the text may stop early at a NUL.
std::string fieldText(const char *text, int32_t len) {
  if (text == nullptr || len <= 0) return std::string();
  size_t n = 0;
  while (n < static_cast<size_t>(len) && text[n] != '\0') ++n;
  return std::string(text, n);
}

struct Settings {
  std::map<std::string, int32_t> units;                             // UNIT -> flags
  std::map<std::pair<std::string, std::string>, int32_t> routines;  // (UNIT, ROUTINE) -> flags

  int32_t flagsFor(const std::string &unit, const std::string &routine) const {
    auto r = routines.find({unit, routine});
    if (r != routines.end()) return r->second;
    auto u = units.find(unit);
    return u != units.end() ? u->second : 0;
  }
};

bool parseNumber(const std::string &text, int32_t *out) {
  int base = 10;
  size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  if (start >= text.size()) return false;
  long value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c)) {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = std::toupper(c) - 'A' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
    if (value > kMaxFlags) return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

// One flag word: names or numbers joined by '+'.
bool parseFlags(const std::string &text, int32_t *out) {
  static const struct {
    const char *name;
    int32_t flags;
  } kNames[] = {
      {"FLOW", TRC_FLAG_FLOW}, {"DETAIL", TRC_FLAG_DETAIL}, {"ERROR", TRC_FLAG_ERROR}, {"ALL", 0xFF}, {"NONE", 0}};
  int32_t flags = 0;
  for (const std::string &raw : split(text, '+')) {
    std::string part = trim(raw);
    if (part.empty()) return false;
    int32_t value = -1;
    if (std::isdigit(static_cast<unsigned char>(part[0]))) {
      if (!parseNumber(part, &value)) return false;
    } else {
      std::string name = upper(part);
      for (const auto &n : kNames)
        if (name == n.name) value = n.flags;
      if (value < 0) return false;
    }
    flags |= value;
  }
  *out = flags;
  return true;
}

bool validName(const std::string &name) {
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isspace(u) || !std::isprint(u) || c == '=' || c == '.' || c == '+') return false;
  }
  return true;
}

// "UNIT=flags" and "UNIT.ROUTINE=flags" items separated by ','; a piece
// without '=' adds flags to the item before it ("UNIT=flow,detail").
bool parseSetting(const std::string &setting, Settings *out) {
  Settings parsed;
  if (trim(setting).empty()) {
    *out = parsed;
    return true;
  }
  int32_t *current = nullptr;
  for (const std::string &raw : split(setting, ',')) {
    std::string piece = trim(raw);
    size_t eq = piece.find('=');
    int32_t flags = 0;
    if (eq == std::string::npos) {
      if (current == nullptr || !parseFlags(piece, &flags)) return false;
      *current |= flags;
      continue;
    }
    std::string key = trim(piece.substr(0, eq));
    if (!parseFlags(piece.substr(eq + 1), &flags)) return false;
    size_t dot = key.find('.');
    if (dot == std::string::npos) {
      if (!validName(key)) return false;
      current = &parsed.units[upper(key)];
    } else {
      std::string unit = key.substr(0, dot), routine = key.substr(dot + 1);
      if (!validName(unit) || !validName(routine)) return false;
      current = &parsed.routines[{upper(unit), upper(routine)}];
    }
    *current = flags;
  }
  *out = std::move(parsed);
  return true;
}

struct State {
  hub::LibLock lock;
  Settings settings;
  struct Counter {
    volatile int32_t *counter;
    std::string unit;  // upper case; the unit record may go with its library
  };
  std::vector<Counter> counters;  // every unit's counter seen by trc_sync
  FILE *file = nullptr;           // null: standard error
  std::string pending;            // whole lines not yet written to `file`
  std::string line;               // the line being formatted, reused
  std::string visible;            // a line for standard error, control characters shown

  static constexpr size_t kPendingLimit = 64 * 1024;

  State() {
    const char *env = std::getenv("HUB_TRACE");
    if (env != nullptr && !parseSetting(env, &settings))
      std::fprintf(stderr, "trclib: HUB_TRACE ignored, it does not parse: %s\n", env);
  }

  void rememberCounter(volatile int32_t *counter, const std::string &unit) {
    for (const Counter &known : counters)
      if (known.counter == counter) return;
    counters.push_back({counter, unit});
  }

  // Unsigned arithmetic: the counter may wrap.  It skips 0, the stamp of a
  // block that was never synced.
  void bumpCounters() {
    for (const Counter &known : counters) {
      uint32_t next = static_cast<uint32_t>(__atomic_load_n(known.counter, __ATOMIC_ACQUIRE)) + 1u;
      if (next == 0) next = 1;
      __atomic_store_n(known.counter, static_cast<int32_t>(next), __ATOMIC_RELEASE);
    }
  }

  void writeLine(std::string_view text) {
    if (file == nullptr) {
      // Standard error is usually a terminal, and a message may quote agent
      // data: a control character there is shown as \xHH, never sent as
      // one (the line's own line feeds aside).  A trace file keeps the bytes.
      visible.clear();
      for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
          static const char kDigits[] = "0123456789abcdef";
          visible += "\\x";
          visible += kDigits[u >> 4];
          visible += kDigits[u & 15];
        } else {
          visible += c;
        }
      }
      std::fwrite(visible.data(), 1, visible.size(), stderr);
      std::fflush(stderr);
      return;
    }
    pending.append(text);
    if (pending.size() >= kPendingLimit) flush();
  }

  void flush() {
    if (file != nullptr && !pending.empty() && std::fwrite(pending.data(), 1, pending.size(), file) != pending.size())
      noteError();
    pending.clear();
    if (std::fflush(file != nullptr ? file : stderr) != 0 && file != nullptr) noteError();
  }

  // The first failed write to the trace file (trc_output_error).
  int writeError = 0;
  void noteError() {
    if (writeError == 0) writeError = errno != 0 ? errno : EIO;
  }
};

// The scope of the query this thread runs; null outside queries.
thread_local TrcScope *t_scope = nullptr;

// Where a line of this thread goes: the scope's sink when it has one, else
// the trace output, where an own message past the scope's limit on standard
// error is only counted.  Counts the line in the scope.  REQUIRES: the lock
// is held.
enum class Route { Sink, Output, Held, Muted };
bool muted(const TrcScope *scope) { return scope != nullptr && scope->mute != nullptr && *scope->mute != 0; }
Route route(State &s, bool own) {
  TrcScope *scope = t_scope;
  if (scope != nullptr && own) ++scope->own;
  if (scope != nullptr && scope->sink != nullptr) return Route::Sink;
  if (s.file == nullptr && muted(scope)) return Route::Muted;
  if (scope != nullptr && own && s.file == nullptr && scope->limit >= 0 && scope->own > scope->limit) {
    ++scope->held;
    return Route::Held;
  }
  return Route::Output;
}

// Keeps the message `text` (a line's text after "UNIT routine:LINE ") as the
// scope's first own message when it has none yet: on one line, without
// surrounding blanks.  REQUIRES: the lock is held.
void keepFirst(TrcScope *scope, std::string_view text) {
  if (scope == nullptr || scope->first[0] != '\0') return;
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  size_t n = 0;
  for (size_t i = b; i < e && n + 1 < sizeof scope->first; ++i)
    scope->first[n++] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  scope->first[n] = '\0';
}

// REQUIRES: the lock is held.
void deliver(State &s, Route r, std::string_view line) {
  if (r == Route::Sink)
    t_scope->sink(t_scope->context, line.data(), static_cast<int32_t>(line.size()));
  else if (r == Route::Output)
    s.writeLine(line);
}

// Never destroyed: views may still trace while the process's statics unwind.
// What is buffered goes out at exit.
State &state() {
  static State *s = [] {
    State *made = new State;
    std::atexit([] {
      State &st = state();
      hub::LibGuard guard(st.lock);
      st.flush();
    });
    return made;
  }();
  return *s;
}

// A text and length pair of the views' records; the text may stop early at a NUL.
void appendField(std::string &out, const char *text, int32_t len) {
  if (text == nullptr || len <= 0) return;
  size_t n = 0;
  while (n < static_cast<size_t>(len) && text[n] != '\0') ++n;
  out.append(text, n);
}

void appendNumber(std::string &out, int32_t value) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// "UNIT routine:LINE " into `out`, which it replaces.
void startLine(std::string &out, const TrcEntryPoint *ep, int32_t line) {
  out.clear();
  if (ep != nullptr && ep->unit != nullptr)
    appendField(out, ep->unit->unitName, ep->unit->unitNameLen);
  else
    out += '?';
  out += ' ';
  if (ep != nullptr)
    appendField(out, ep->routine, ep->routineLen);
  else
    out += '?';
  out += ':';
  appendNumber(out, line);
  out += ' ';
}

// Unit and routine of an entry point as settings name them (upper case).
std::string unitOf(const TrcEntryPoint *ep) {
  return ep->unit != nullptr ? upper(fieldText(ep->unit->unitName, ep->unit->unitNameLen)) : "";
}
std::string routineOf(const TrcEntryPoint *ep) { return upper(fieldText(ep->routine, ep->routineLen)); }

// The flags the current setting gives the block's routine: its cached ones
// while its stamp is current (every new setting bumps the counters).
// REQUIRES: the lock is held.
int32_t currentFlags(const State &s, const TrcEntryPoint *ep) {
  if (ep->syncCounter != nullptr) {
    const int32_t stamp = __atomic_load_n(&ep->stamp, __ATOMIC_ACQUIRE);
    if (stamp != 0 && stamp == __atomic_load_n(ep->syncCounter, __ATOMIC_ACQUIRE))
      return __atomic_load_n(&ep->flags, __ATOMIC_RELAXED);
  }
  return s.settings.flagsFor(unitOf(ep), routineOf(ep));
}

// Appends the printf-formatted text to `out`.
void appendFormatted(std::string &out, const char *format, va_list ap) {
  if (format == nullptr) return;
  const size_t at = out.size();
  size_t room = 256;
  va_list again;
  va_copy(again, ap);
  out.resize(at + room);
  int n = std::vsnprintf(out.data() + at, room, format, ap);
  if (n >= 0 && static_cast<size_t>(n) >= room) {
    room = static_cast<size_t>(n) + 1;
    out.resize(at + room);
    std::vsnprintf(out.data() + at, room, format, again);
  }
  va_end(again);
  if (n < 0) {
    out.resize(at);
    out += "(trace message could not be formatted)";
  } else {
    out.resize(at + static_cast<size_t>(n));
  }
}

}  // namespace

extern "C" {

TRC_API int32_t HUB_CALL trc_sync(TrcEntryPoint *ep) {
  if (ep == nullptr) return 0;
  State &s = state();
  hub::LibGuard guard(s.lock);
  std::string unit = unitOf(ep);
  int32_t flags = s.settings.flagsFor(unit, routineOf(ep));
  // Views read the block without the lock (frame/trace.h): the flags first,
  // then the stamp that makes them current.
  __atomic_store_n(&ep->flags, flags, __ATOMIC_RELAXED);
  if (ep->syncCounter != nullptr) {
    s.rememberCounter(ep->syncCounter, unit);
    __atomic_store_n(&ep->stamp, __atomic_load_n(ep->syncCounter, __ATOMIC_ACQUIRE), __ATOMIC_RELEASE);
  }
  return flags;
}

TRC_API void HUB_CALL trc_event(TrcEntryPoint *ep, int32_t line, int32_t kind, ...) {
  int32_t rc = 0;
  if (kind == TRC_EVENT_EXIT_RC) {
    va_list ap;
    va_start(ap, kind);
    rc = va_arg(ap, int32_t);
    va_end(ap);
  }
  State &s = state();
  hub::LibGuard guard(s.lock);
  const Route r = route(s, false);  // only ever written under the flow flag
  std::string &text = s.line;
  startLine(text, ep, line);
  switch (kind) {
    case TRC_EVENT_ENTRY:
      text += "ENTRY";
      break;
    case TRC_EVENT_EXIT_RC:
      text += "EXIT rc=";
      appendNumber(text, rc);
      break;
    case TRC_EVENT_EXIT:
      text += "EXIT";
      break;
    default:
      text += "EVENT ";
      appendNumber(text, kind);
      break;
  }
  text += '\n';
  deliver(s, r, text);
}

TRC_API void HUB_CALL trc_printf(TrcEntryPoint *ep, int32_t line, const char *format, ...) {
  State &s = state();
  hub::LibGuard guard(s.lock);
  const bool own = ep == nullptr || currentFlags(s, ep) == 0;
  const Route r = route(s, own);
  const bool wantFirst = own && t_scope != nullptr && t_scope->first[0] == '\0';
  if ((r == Route::Held || r == Route::Muted) && !wantFirst) return;  // counted, never formatted
  std::string &text = s.line;
  startLine(text, ep, line);
  const size_t start = text.size();
  va_list ap;
  va_start(ap, format);
  appendFormatted(text, format, ap);
  va_end(ap);
  if (wantFirst) keepFirst(t_scope, std::string_view(text).substr(start));
  text += '\n';
  deliver(s, r, text);
}

TRC_API int HUB_CALL trc_configure(const char *setting) {
  if (setting == nullptr) return -1;
  State &s = state();  // HUB_TRACE first, so that this setting replaces it
  Settings parsed;
  if (!parseSetting(setting, &parsed)) return -1;
  hub::LibGuard guard(s.lock);
  s.settings = std::move(parsed);
  s.bumpCounters();
  return 0;
}

TRC_API int HUB_CALL trc_set_output(const char *path) {
  State &s = state();
  FILE *opened = nullptr;
  if (path != nullptr) {
    // Binary: one line feed per line on every platform.
    opened = std::fopen(path, "ab");
    if (opened == nullptr) return -1;
  }
  hub::LibGuard guard(s.lock);
  s.flush();
  if (s.file != nullptr) std::fclose(s.file);
  s.file = opened;
  s.writeError = 0;
  return 0;
}

TRC_API int32_t HUB_CALL trc_forget_unit(const char *unitName) {
  if (unitName == nullptr) return 0;
  State &s = state();
  std::string unit = upper(unitName);
  hub::LibGuard guard(s.lock);
  size_t before = s.counters.size();
  std::erase_if(s.counters, [&](const State::Counter &c) { return c.unit == unit; });
  return static_cast<int32_t>(before - s.counters.size());
}

TRC_API void HUB_CALL trc_scope_begin(TrcScope *scope) {
  if (scope == nullptr) return;
  scope->own = 0;
  scope->held = 0;
  scope->first[0] = '\0';
  scope->outer = t_scope;
  t_scope = scope;
}

TRC_API void HUB_CALL trc_scope_end(TrcScope *scope) {
  if (scope == nullptr || t_scope != scope) return;
  t_scope = scope->outer;
  State &s = state();
  hub::LibGuard guard(s.lock);
  if (scope->held > 0 && scope->limit > 0 && !muted(scope)) {
    std::string line = std::string(scope->unit != nullptr ? scope->unit : "?") + ": " + std::to_string(scope->held) +
                       " more message" + (scope->held == 1 ? "" : "s") + " not shown";
    if (scope->keepAll != nullptr && *scope->keepAll != '\0')
      line += std::string("; ") + scope->keepAll + " keeps them all";
    line += '\n';
    s.writeLine(line);  // where the held messages would have gone
  }
  s.flush();  // a query's lines are in the file when it ends
}

TRC_API int32_t HUB_CALL trc_unit_flags(const char *unitName) {
  if (unitName == nullptr) return 0;
  State &s = state();
  hub::LibGuard guard(s.lock);
  auto u = s.settings.units.find(upper(unitName));
  return u != s.settings.units.end() ? u->second : 0;
}

TRC_API int HUB_CALL trc_setting_unit(const char *setting, int32_t index, char *out, int32_t outLength) {
  if (setting == nullptr || index < 0) return -1;
  Settings parsed;
  if (!parseSetting(setting, &parsed)) return -1;
  // Each unit once, in name order, whether named alone or with a routine.
  std::map<std::string, bool> units;
  for (const auto &u : parsed.units) units[u.first] = true;
  for (const auto &r : parsed.routines) units[r.first.first] = true;
  if (static_cast<size_t>(index) >= units.size()) return 0;
  auto it = units.begin();
  std::advance(it, index);
  if (out != nullptr && outLength > 0) std::snprintf(out, static_cast<size_t>(outLength), "%s", it->first.c_str());
  return 1;
}

TRC_API void HUB_CALL trc_flush(void) {
  State &s = state();
  hub::LibGuard guard(s.lock);
  s.flush();
}

TRC_API int HUB_CALL trc_output_error(void) {
  State &s = state();
  hub::LibGuard guard(s.lock);
  return s.writeError;
}

}  // extern "C"
