// shell.cpp - running statements and writing their results.
#include "shell.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>

#include "hub/analysis/analysis.h"
#include "hub/server/explain.h"
#include "hub/text/terminal_text.h"
#include "interrupt.h"
#include "messages.h"
#include "prompt.h"

namespace hubsql {
namespace {

using hub::server::QueryReport;

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// One row of `stmt` as values.
void readRow(sqlite3_stmt* stmt, std::vector<Value>& values) {
  // The caller sizes `values` to the column count and reuses it from row to row. Each case sets
  // kind and text, but integer and real may still hold an earlier row's number, so they count only
  // under their own kind.
  for (size_t i = 0; i < values.size(); ++i) {
    Value& v = values[i];
    int col = static_cast<int>(i);
    auto text = [&] {
      const unsigned char* t = sqlite3_column_text(stmt, col);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    // The type is asked before text() runs, because reading a number as text can make SQLite
    // convert the value, after which its type is no longer dependable.
    switch (sqlite3_column_type(stmt, col)) {
      case SQLITE_INTEGER:
        v.kind = Value::Kind::Integer;
        v.integer = sqlite3_column_int64(stmt, col);
        v.text = text();
        break;
      case SQLITE_FLOAT:
        v.kind = Value::Kind::Real;
        v.real = sqlite3_column_double(stmt, col);
        v.text = text();
        break;
      case SQLITE_NULL:
        v.kind = Value::Kind::Null;
        v.text.clear();
        break;
      case SQLITE_BLOB: {
        v.kind = Value::Kind::Blob;
        auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
        int n = sqlite3_column_bytes(stmt, col);
        // An empty blob comes as a null pointer with length 0, which gives an empty range and
        // empty text.
        v.text = hexLine(std::vector<unsigned char>(bytes, bytes + n));
        break;
      }
      default:
        v.kind = Value::Kind::Text;
        v.text = hub::server::withoutTrailingBlanks(text());
        break;
    }
  }
}

// The index just past the ';' that ends the statement starting at `from`,
// or npos: where a statement SQLite could not prepare ends, so that the next
// one can run.
size_t statementEnd(const std::string& text, size_t from) {
  // Each ';' is tried in turn, since one inside a literal or comment ends nothing. In "SELEC ';';
  // SELECT 1;" the ';' at 7 leaves a quote open and is refused; the one at 9 completes the
  // statement, so the result is 10.
  for (size_t p = text.find(';', from); p != std::string::npos; p = text.find(';', p + 1))
    if (sqlite3_complete(text.substr(from, p - from + 1).c_str())) return p + 1;
  return std::string::npos;
}

int linesBefore(const std::string& text, size_t pos) {
  int n = 0;
  for (size_t i = 0; i < pos && i < text.size(); ++i)
    if (text[i] == '\n') ++n;
  return n;
}

// The line of `text` holding byte `pos` (some 60 bytes either side of it
// when the line is long) and a caret under that place, each line indented by
// two blanks.
std::string caretUnder(const std::string& text, size_t pos) {
  constexpr size_t kAround = 60;
  pos = std::min(pos, text.size());
  size_t begin = pos == 0 ? 0 : text.rfind('\n', pos - 1);
  begin = begin == std::string::npos || pos == 0 ? 0 : begin + 1;
  size_t end = std::min(text.find('\n', pos), text.size());
  if (pos - begin > kAround) begin = pos - kAround;
  if (end - pos > kAround) end = pos + kAround;
  // Whole characters only.
  const auto continuation = [&](size_t i) { return i < text.size() && (text[i] & 0xC0) == 0x80; };
  while (begin < pos && continuation(begin)) ++begin;
  while (end > pos && continuation(end)) --end;
  const std::string before = hub::text::visible(text.substr(begin, pos - begin));
  return "  " + before + hub::text::visible(text.substr(pos, end - pos)) + "\n  " +
         std::string(hub::text::displayWidth(before), ' ') + "^--- error here\n";
}

}  // namespace

Shell::Shell(std::unique_ptr<hub::server::Server> server, ShellOptions options)
    : server_(std::move(server)), options_(std::move(options)) {
  watchQueries();
}

void Shell::watchQueries() {
  server_->onQueryEnd = [this](const QueryReport& r) {
    ++viewQueries_;
    if (r.failed()) {
      failedQuery_ = r;
      failedQuery_->rows.clear();
    }
    // Rows left out for nodes that could not be asked are no "no data".
    if (std::string text = hub::server::notAskedText(r.notAsked); !text.empty()) {
      std::cout.flush();
      std::cerr << "hubsql: " << text << '\n';
    }
    if (options_.leakCheck)
      for (const std::string& leak : leakLines(r)) {
        std::cout.flush();
        std::cerr << "hubsql: " << leak << '\n';
        leaked_ = true;
      }
    // hex: the rows each view emitted, as each query ends.
    if (options_.mode == Mode::Hex && !r.failed())
      for (const auto& row : r.rows) out() << hexLine(row) << '\n';
  };
}

Shell::~Shell() {
  server_->onQueryEnd = nullptr;
  std::cout.flush();
}

std::ostream& Shell::out() {
  Target& t = target();
  if (t.file) return *t.file;
  return std::cout;
}

void Shell::beginResult() {
  Target& t = target();
  // A title has already written the blank line that separates results, so the result goes directly
  // beneath it.
  if (titled_) {
    titled_ = false;
  } else if (t.printed && separatesResults(options_.mode) && !(interactive_ && !t.file)) {
    // (At the prompt each result follows its own statement.)
    out() << '\n';
  }
  t.printed = true;
}

void Shell::title(const std::string& text) {
  if (!forReading(options_.mode)) return;
  beginResult();
  out() << "-- " << text << '\n';
  titled_ = true;
}

void Shell::statementDone() {
  out().flush();
  checkWritten(target(), {});
  if (once_.file) closeTarget(once_, {});
}

void Shell::checkWritten(Target& t, const Where& where) {
  std::ostream& stream = t.file ? static_cast<std::ostream&>(*t.file) : std::cout;
  bool& failed = t.file ? t.failed : stdoutFailed_;
  if (stream || failed) return;
  failed = true;  // reported once; what follows is lost as well
  failure(cannotWrite(t.file ? t.path : "standard output"), where);
}

void Shell::closeTarget(Target& t, const Where& where) {
  if (t.file) {
    t.file->close();
    checkWritten(t, where);
  }
  t = Target{};
}

void Shell::finishOutput() {
  closeTarget(once_, {});
  closeTarget(output_, {});
  std::cout.flush();
  checkWritten(output_, {});
}

void Shell::failure(const std::string& message, const Where& where, const std::string& detail) {
  std::cout.flush();
  std::cerr << "hubsql: ";
  if (!where.name.empty()) std::cerr << where.name << ':' << where.line << ": ";
  // A message may quote the hub's data: each of its lines shown visibly.
  for (size_t from = 0, to; from <= message.size(); from = to + 1) {
    to = std::min(message.find('\n', from), message.size());
    std::cerr << (from ? "\n" : "") << hub::text::visible(std::string_view(message).substr(from, to - from));
  }
  std::cerr << '\n' << detail;
  ++failures_;
  bailOut();
}

void Shell::bailOut() {
  if (!options_.bail) return;
  stopped_ = true;
  bailed_ = true;
}

void Shell::runStatement(sqlite3_stmt* stmt, const Where& where) {
  failedQuery_.reset();
  viewQueries_ = 0;
  leaked_ = false;
  takeInterrupt();  // a Ctrl-C that came before the statement is not for it
  const auto startWall = std::chrono::steady_clock::now();
  const std::clock_t startCpu = std::clock();

  sqlite3* db = server_->db();
  const int n = sqlite3_column_count(stmt);
  std::unique_ptr<ResultWriter> writer;
  std::vector<Value> values(static_cast<size_t>(n));
  int rc;
  {
    RunningStatement running(db);
    rc = sqlite3_step(stmt);
    // The result begins once the statement has run as far as its first row:
    // a statement that fails at once writes nothing.
    if (n > 0 && options_.mode != Mode::Hex && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
      std::vector<std::string> columns;
      for (int i = 0; i < n; ++i) columns.push_back(sqlite3_column_name(stmt, i));
      beginResult();
      writer = makeWriter(options_.mode, options_.style, out());
      writer->begin(columns);
    }
    while (rc == SQLITE_ROW) {
      if (writer) {
        readRow(stmt, values);
        writer->row(values);
      }
      rc = sqlite3_step(stmt);
    }
  }
  const bool interrupted = takeInterrupt();

  std::string error;
  if (rc != SQLITE_DONE) {
    // A failed view query is explained from its report; anything else is
    // SQLite's own message.
    error = interrupted    ? std::string("interrupted")
            : failedQuery_ ? hub::server::explainFailure(*failedQuery_, server_->options().advice)
                           : std::string(sqlite3_errmsg(db));
  } else {
    if (writer) writer->end();
    if (n > 0 && options_.mode == Mode::Hex && viewQueries_ == 0)
      error = "--format hex shows the rows of view tables; this statement reads none";
  }
  statementDone();
  if (options_.timer) {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();
    double cpu = static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
    std::cerr << std::fixed << std::setprecision(3) << "Run Time: real " << wall << " s, cpu " << cpu << " s\n"
              << std::defaultfloat;
  }
  if (!error.empty()) {
    failure(error, where);
  } else if (leaked_) {
    ++failures_;  // already reported as the query ended
    bailOut();
  }
  // Outside the prompt a Ctrl-C ends the run after the statement it interrupted.
  if (interrupted && !interactive_) stopped_ = true;
}

void Shell::runSql(const std::string& text, const Where& where) {
  sqlite3* db = server_->db();
  const char* base = text.c_str();
  const char* tail = base;
  while (*tail && !stopped_) {
    const char* start = tail;
    size_t at = static_cast<size_t>(start - base);
    size_t first = text.find_first_not_of(" \t\r\n", at);
    Where here{where.name, where.line + linesBefore(text, first == std::string::npos ? at : first)};
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, start, -1, &stmt, &tail) != SQLITE_OK) {
      const int offset = sqlite3_error_offset(db);
      failure(sqlite3_errmsg(db), here, offset < 0 ? "" : caretUnder(text, at + static_cast<size_t>(offset)));
      size_t end = statementEnd(text, at);
      if (end == std::string::npos) return;
      tail = base + end;
      continue;
    }
    if (!stmt) continue;  // blanks and comments
    runStatement(stmt, here);
    sqlite3_finalize(stmt);
  }
}

void Shell::feed(const std::string& line, int lineNumber, const std::string& name, Pending& pending) {
  // Dot commands and comment lines are recognised only between statements; within one, a line
  // starting with '.' is part of the SQL.
  if (pending.empty()) {
    std::string t = trimmed(line);
    if (t.empty() || t.rfind("--", 0) == 0) return;  // nothing to run yet
    if (t[0] == '.') {
      dotCommand(t, {name, lineNumber});
      return;
    }
    pending.firstLine = lineNumber;
  }
  pending.text += line;
  // The line break goes back in so that a "--" comment ends with its line and runSql() can count
  // lines.
  pending.text += '\n';
  if (sqlite3_complete(pending.text.c_str())) {
    // The text is taken out before it runs, so `pending` is empty again for the next line whatever
    // the statement does.
    std::string sql = std::move(pending.text);
    pending.text.clear();
    runSql(sql, {name, pending.firstLine});
  }
}

void Shell::finish(Pending& pending, const std::string& name) {
  // A last statement without its ';' still runs when the script ends.
  if (pending.empty()) return;
  std::string sql = std::move(pending.text);
  pending.text.clear();
  runSql(sql, {name, pending.firstLine});
}

void Shell::runArgument(const std::string& text) {
  std::string t = trimmed(text);
  if (!t.empty() && t[0] == '.')
    dotCommand(t, {});
  else
    runSql(text, {});
}

void Shell::runScript(std::istream& in, const std::string& name) {
  Pending pending;
  std::string line;
  int number = 0;
  while (!stopped_ && std::getline(in, line)) {
    ++number;
    // A script with CRLF line ends leaves a '\r' on each line, as getline() removes only the '\n'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    feed(line, number, name, pending);
  }
  if (!stopped_) finish(pending, name);
}

void Shell::runFile(const std::string& path) { readFile(path, {}); }

void Shell::readFile(const std::string& path, const Where& from) {
  if (path == "-") {
    runScript(std::cin, "<stdin>");
    return;
  }
  std::error_code ec;
  // On some systems a folder opens like a file and then yields no lines, so it is refused before
  // opening.
  if (std::filesystem::is_directory(path, ec)) {
    failure(path + ": is a folder, not a script", from);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failure("cannot read " + path + ": " + std::strerror(errno), from);
    return;
  }
  runScript(in, path);
}

void Shell::runPrompt(LineReader& reader) {
  interactive_ = true;
  // For the whole session a Ctrl-C never ends hubsql, not even between the
  // prompt and the statement.
  PromptOpen open;
  reader.completions = [this](bool dotCommand) { return dotCommand ? dotCommandNames() : completionNames(); };
  Pending pending;
  while (!stopped_) {
    std::optional<std::string> line = reader.read(pending.empty() ? "hubsql> " : "   ...> ");
    if (reader.cancelled()) {
      pending = Pending{};  // Ctrl-C drops the statement being typed
      continue;
    }
    if (!line) {
      std::cout << '\n';  // Ctrl-D: leave on a line of its own
      break;
    }
    reader.remember(*line);
    feed(*line, 0, "", pending);
    // Bail ends scripts and piped input; the prompt stays, as it does in
    // the shells people know.
    if (bailed_) stopped_ = bailed_ = false;
  }
  interactive_ = false;
}

void Shell::runDemo() {
  for (const auto& t : hub::server::catalog()) {
    if (stopped_) return;
    if (std::string(t.name) == "MENTRENQ") continue;
    title(std::string(t.name) + ": " + aboutTable(t.name));
    runSql(std::string("SELECT * FROM ") + t.name, {});
  }
  if (stopped_) return;
  title("MENTRENQ: the report, one row per contended resource of every enqplex");
  runSql(hub::server::kReportQuery, {});
}

}  // namespace hubsql
