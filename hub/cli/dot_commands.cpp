// dot_commands.cpp - the shell's dot commands (.help lists them).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>

#include "hub/analysis/analysis.h"
#include "hub/server/view_schema.h"
#include "hub/store/store.h"
#include "hub/text/terminal_text.h"
#include "messages.h"
#include "shell.h"
#include "trace_setting.h"
#include "tree.h"

namespace hubsql {
namespace {

// Turns a line that starts with a dot into an action on the shell. dotCommand splits the line into
// words, looks the first one up in a single static table through findDotCommand, and runs that
// row's lambda with the rest; the lambda changes an option, redirects output or hands over to a
// Shell method. The same table feeds the help text, the manual entries and the list of command
// names, so a new row shows up in all of them. Name completion, .tables and .schema each merge
// three sources: the open database's schema, the catalog and the analysis tables.
std::string lower(std::string s) {
  // tolower is defined only for unsigned char values and EOF, so a byte above 127 has to be cast
  // before the call where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The words after the command; '...' and "..." keep blanks.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Trailing blanks end the scan here; going on would push an empty word and turn one argument
    // into two.
    if (i >= text.size()) break;
    std::string word;
    // A quote counts only at the start of a word: 'a b' is one word, while x'a b' splits into x'a
    // and b'. There is no escape for the quote character itself.
    if (text[i] == '\'' || text[i] == '"') {
      char quote = text[i++];
      while (i < text.size() && text[i] != quote) word += text[i++];
      // Steps over the closing quote. When the quote was never closed, i ends one past the size,
      // which the outer loop's test still takes as the end, and the word holds the rest of the
      // line.
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
    }
    // Pushed even when empty, so a quoted '' counts as an argument.
    out.push_back(word);
  }
  return out;
}

// Ignores case; nullopt means the word is neither, which lets flag answer with the usage instead
// of picking a value.
std::optional<bool> onOff(const std::string& word) {
  std::string w = lower(word);
  if (w == "on" || w == "yes" || w == "true" || w == "1") return true;
  if (w == "off" || w == "no" || w == "false" || w == "0") return false;
  return std::nullopt;
}

// Finalizes the statement on every way out of the scope. After a failed prepare stmt is null, and
// sqlite3_finalize does nothing with null.
struct StmtGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StmtGuard() { sqlite3_finalize(stmt); }
};

// Copies the text, because SQLite's pointer lasts only until the next step or finalize. A NULL
// column comes back as a null pointer, which a std::string must not be built from, so it becomes
// "".
std::string columnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

// The dot commands, one row each: .help, dispatch, abbreviation and the man
// page's entries are all made from this table.  A command may be shortened to a prefix that names it
// alone, and where commands share a prefix, to one of at least `shortest`
// characters (.he is .headers, .hel .help, as in the shells people know);
// no prefix of that length begins two commands.
const std::vector<Shell::DotCommand>& Shell::dotCommands() {
  using Args = const std::vector<std::string>&;
  // Built once, on first use, and shared by every Shell: the lambdas capture nothing and get the
  // shell as a parameter. findDotCommand hands out pointers into this vector, so it must stay
  // unchanged. Designated initializers have to follow the order in which DotCommand declares its
  // fields.
  static const std::vector<DotCommand> kCommands = {
      {.name = "help",
       .shortest = 3,
       .usage = "",
       .help = "this list",
       .manual = "Lists the commands.",
       .run = [](Shell& s, Args, const Where&) { s.out() << dotCommandHelp(); }},
      {.name = "tables",
       .shortest = 2,
       .usage = "[PATTERN]",
       .help = "the hub's tables, the view and the analysis tables (LIKE PATTERN)",
       .manual = "The hub's tables, the view and the analysis tables (names LIKE PATTERN).",
       .run =
           [](Shell& s, Args a, const Where& w) {
             // Counted here because showTables looks at args[0] alone and would silently ignore
             // further words.
             if (a.size() > 1)
               s.usage("tables", w);
             else
               s.showTables(a);
           }},
      {.name = "schema",
       .shortest = 2,
       .usage = "[TABLE]",
       .help = "their CREATE statements",
       .manual = "Their CREATE statements.",
       .run = [](Shell& s, Args a, const Where& w) { s.showSchema(a, w); }},
      {.name = "mode",
       .shortest = 2,
       .usage = "[FORMAT]",
       .help = "the output format: " + modeNames(),
       .manual = "The output format; alone, shows it.",
       .run =
           [](Shell& s, Args a, const Where& w) {
             // The empty case has to come first, as the failure text reads a[0].
             if (a.empty())
               s.out() << modeName(s.options_.mode) << '\n';
             else if (std::optional<Mode> m = a.size() == 1 ? modeByName(a[0]) : std::nullopt)
               s.options_.mode = *m;
             else
               s.failure("unknown mode '" + a[0] + "'; the modes: " + modeNames(), w);
           }},
      {.name = "headers",
       .shortest = 2,
       .usage = "on|off",
       .help = "column names in the output (and table's row count)",
       .manual = "Column names in the output (and, in table, the row count).",
       .run = [](Shell& s, Args a, const Where& w) { s.flag(s.options_.style.headers, "headers", a, w); }},
      {.name = "nullvalue",
       .shortest = 1,
       .usage = "TEXT",
       .help = "what NULL shows as",
       .manual = "What NULL shows as.",
       .run =
           [](Shell& s, Args a, const Where& w) {
             if (a.size() > 1)
               s.usage("nullvalue", w);
             else
               s.options_.style.nullText = a.empty() ? "" : a[0];
           }},
      {.name = "timer",
       .shortest = 2,
       .usage = "on|off",
       .help = "the time each statement takes (on standard error)",
       .manual = "The time each statement takes, on standard error.",
       .run = [](Shell& s, Args a, const Where& w) { s.flag(s.options_.timer, "timer", a, w); }},
      {.name = "once",
       .shortest = 2,
       .usage = "FILE",
       .help = "the next statement's output to FILE",
       .manual = "The next statement's output to FILE.",
       .run =
           [](Shell& s, Args a, const Where& w) {
             if (a.size() != 1)
               s.usage("once", w);
             else
               s.setOutput(a[0], true, w);
           }},
      {.name = "output",
       .shortest = 2,
       .usage = "[FILE]",
       .help = "all output to FILE; alone, back to standard output",
       .manual = "All output to FILE; alone, back to standard output.",
       .run =
           [](Shell& s, Args a, const Where& w) {
             if (a.size() > 1)
               s.usage("output", w);
             else
               s.setOutput(a.empty() ? "" : a[0], false, w);
           }},
      {.name = "open",
       .shortest = 2,
       .usage = "HUB",
       .help = "switch to another hub (as --hub names one)",
       .manual = R"roff(Switches to another hub, named as
.B \-\-hub
names one; when it cannot be opened, the hub open so far stays.)roff",
       .run =
           [](Shell& s, Args a, const Where& w) {
             if (a.size() != 1)
               s.usage("open", w);
             else
               s.openHub(a[0], w);
           }},
      {.name = "read",
       .shortest = 1,
       .usage = "FILE",
       .help = "run the statements and commands of FILE",
       .manual = "Runs the statements and commands of FILE.",
       .run =
           [](Shell& s, Args a, const Where& w) {
             // readDepth_ counts the .read commands under way. A script that reads itself comes
             // back here for each level and is refused once 16 are nested, instead of recursing
             // until the stack runs out.
             if (a.size() != 1) {
               s.usage("read", w);
             } else if (s.readDepth_ >= 16) {
               s.failure(".read " + a[0] + ": scripts read one another 16 deep", w);
             } else {
               ++s.readDepth_;
               s.readFile(a[0], w);
               --s.readDepth_;
             }
           }},
      {.name = "trace",
       .shortest = 3,
       .usage = "SETTING|off",
       .help = "the trace setting, as --trace takes it",
       .manual = "The trace setting, as \\-\\-trace takes it.",
       .run =
           [](Shell& s, Args a, const Where& w) {
             // The setting is stored only after it was applied, so a rejected one leaves
             // options_.trace as it was. "off" is stored as an empty string, which showSettings
             // turns back into "off".
             std::string error;
             if (a.size() != 1)
               s.usage("trace", w);
             else if (!applyTraceSetting(a[0], &error))
               s.failure(error, w);
             else
               s.options_.trace = a[0] == "off" ? "" : a[0];
           }},
      {.name = "tree",
       .shortest = 3,
       .usage = "",
       .help = "who holds up whom (as --tree)",
       .manual = R"roff(Who holds up whom, as
.B \-\-tree
draws it.)roff",
       .run =
           [](Shell& s, Args a, const Where& w) {
             if (!a.empty()) {
               s.usage("tree", w);
               return;
             }
             std::ostringstream err;
             // Compares stream addresses: colour is considered only while output goes to std::cout
             // itself, so escape sequences stay out of files written by .output or .once.
             const bool colour = &s.out() == &std::cout && hub::text::colourWanted();
             if (!drawContentionTree(*s.server_, s.out(), err, {colour, s.options_.leakCheck})) {
               std::string message = err.str();
               // Cuts the 8 characters of "hubsql: " and the trailing newlines, so failure gets
               // the bare message: "hubsql: no hub\n" becomes "no hub".
               if (message.rfind("hubsql: ", 0) == 0) message.erase(0, 8);
               while (!message.empty() && message.back() == '\n') message.pop_back();
               s.failure(message, w);
             }
           }},
      {.name = "bail",
       .shortest = 1,
       .usage = "on|off",
       .help = "stop a script or piped input at the first failure",
       .manual = R"roff(Stops a script or piped input at the first failure; at the prompt a failure
never ends the session.)roff",
       .run = [](Shell& s, Args a, const Where& w) { s.flag(s.options_.bail, "bail", a, w); }},
      {.name = "show",
       .shortest = 2,
       .usage = "",
       .help = "the hub and the current settings",
       .manual = "The hub and the current settings.",
       .run = [](Shell& s, Args, const Where&) { s.showSettings(); }},
      {.name = "quit",
       .shortest = 1,
       .usage = "",
       .help = "leave (so do .exit and Ctrl-D); Ctrl-C interrupts a statement",
       .manual = "Leaves.",
       .run = [](Shell& s, Args, const Where&) { s.stopped_ = true; },
       .alias = "exit"},
  };
  return kCommands;
}

std::string Shell::dotCommandHelp() {
  std::string s;
  for (const DotCommand& c : dotCommands()) {
    std::string head = "." + c.name + (c.usage.empty() ? "" : " " + c.usage);
    // Pads to column 22, or by one blank when the head is that long already: ".help" has 5
    // characters and gets 17 blanks.
    s += head + std::string(head.size() < 22 ? 22 - head.size() : 1, ' ') + c.help + '\n';
  }
  return s;
}

// Writes one man-page entry per command; .TP takes the line after it as the entry's tag. An alias
// is tested first, so a command that has one is shown without its usage. For .open the tag line
// is: .BI .open " HUB".
void Shell::writeDotCommandsManual(std::ostream& out) {
  for (const DotCommand& c : dotCommands()) {
    out << ".TP\n";
    if (!c.alias.empty())
      out << ".BR ." << c.name << " \", \" ." << c.alias << '\n';
    else if (c.usage.empty())
      out << ".B ." << c.name << '\n';
    else
      out << ".BI ." << c.name << " \" " << c.usage << "\"\n";
    // Written as it stands, so each manual text must already be valid roff, with hyphens of
    // options escaped.
    out << c.manual << '\n';
  }
}

std::vector<std::string> Shell::dotCommandNames() {
  std::vector<std::string> names;
  for (const DotCommand& c : dotCommands()) {
    names.push_back("." + c.name);
    if (!c.alias.empty()) names.push_back("." + c.alias);
  }
  return names;
}

// The set sorts the names and drops duplicates, such as a column name that several tables share.
// If the query cannot be prepared, the catalog and analysis names are still offered.
std::vector<std::string> Shell::completionNames() {
  std::set<std::string> names;
  StmtGuard q;
  // The hub's own tables and their columns.
  if (sqlite3_prepare_v2(server_->db(),
                         "SELECT m.name, p.name FROM main.sqlite_schema AS m, pragma_table_info(m.name) AS p "
                         "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                         -1, &q.stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(q.stmt) == SQLITE_ROW) {
      // The join gives one row per column, so a table's name arrives once for each of its columns
      // and the set keeps one.
      names.insert(columnText(q.stmt, 0));
      names.insert(columnText(q.stmt, 1));
    }
  for (const auto& t : hub::server::catalog()) {
    names.insert(t.name);
    for (const auto& c : t.columns) names.insert(c.name);
  }
  for (const auto& t : hub::server::analysisTables()) {
    names.insert(t.name);
    for (const auto& c : t.columns) names.insert(c.name);
  }
  return {names.begin(), names.end()};
}

// Expects the full name from the table, not what the user typed; a name that matches no row
// reports nothing.
void Shell::usage(const std::string& name, const Where& where) {
  for (const DotCommand& c : dotCommands())
    if (c.name == name) failure("usage: ." + c.name + (c.usage.empty() ? "" : " " + c.usage), where);
}

// Changes the setting only for exactly one word that onOff knows. A bare command is a usage error,
// not a toggle.
void Shell::flag(bool& setting, const std::string& name, const std::vector<std::string>& args, const Where& where) {
  std::optional<bool> v = args.size() == 1 ? onOff(args[0]) : std::nullopt;
  if (v)
    setting = *v;
  else
    usage(name, where);
}

// Expects typed in lower case. An exact name or alias wins over any prefix. A null result with
// candidates filled means the prefix was ambiguous; null with candidates empty means nothing
// matched, so the caller must pass in an empty string.
const Shell::DotCommand* Shell::findDotCommand(const std::string& typed, std::string* candidates) {
  const DotCommand *longEnough = nullptr, *onlyOne = nullptr;
  int prefixed = 0;
  for (const DotCommand& c : dotCommands()) {
    // Has to precede the alias test: rows without an alias hold an empty one, which a lone "."
    // would match, running the first row.
    if (typed.empty()) break;
    if (typed == c.name || typed == c.alias) return &c;
    // Only names can be shortened, not aliases: .exit must be typed in full.
    if (c.name.compare(0, typed.size(), typed) != 0) continue;
    *candidates += (candidates->empty() ? "." : ", .") + c.name;
    // Set by the first match and cleared by the second, so it survives only when the prefix names
    // one command.
    onlyOne = ++prefixed == 1 ? &c : nullptr;
    if (typed.size() >= c.shortest) longEnough = &c;
  }
  // For "he" both .help and .headers match, but only .headers accepts 2 characters, so it wins.
  // "m" is below .mode's shortest yet matches nothing else, so onlyOne gives .mode. "tr" fits
  // .trace and .tree, both of which want 3, and the result is null.
  return longEnough ? longEnough : onlyOne;
}

void Shell::dotCommand(const std::string& line, const Where& where) {
  // Drops the first character without looking at it; the line must not be empty, or substr throws.
  std::vector<std::string> args = words(line.substr(1));
  // Only the command word is lowered; arguments such as file names keep their case.
  const std::string typed = args.empty() ? "" : lower(args.front());
  if (!args.empty()) args.erase(args.begin());
  std::string candidates;
  if (const DotCommand* found = findDotCommand(typed, &candidates)) {
    found->run(*this, args, where);
    // Flushing pushes buffered text out now, so a write error such as a full disk shows in the
    // stream's state before checkWritten is called.
    out().flush();
    checkWritten(target(), where);
  } else if (!candidates.empty()) {
    failure("'." + typed + "' is short for more than one command: " + candidates, where);
  } else {
    failure("unknown command '." + typed + "'; .help lists the commands", where);
  }
}

void Shell::showSettings() {
  const auto onOffText = [](bool b) { return b ? "on" : "off"; };
  const std::string nullText = options_.style.nullText;
  const struct {
    const char* name;
    std::string value;
  } settings[] = {
      {"hub", hub::server::shownConninfo(options_.hubName)},
      {"mode", modeName(options_.mode)},
      {"headers", onOffText(options_.style.headers)},
      {"nullvalue", "\"" + nullText + "\""},
      {"output", output_.file ? output_.path : "stdout"},
      {"timer", onOffText(options_.timer)},
      {"bail", onOffText(options_.bail)},
      {"trace", options_.trace.empty() ? "off" : options_.trace},
  };
  // Right-aligns the names on the longest: "nullvalue" has 9 characters, so "hub" gets 6 blanks
  // before it.
  size_t width = 0;
  for (const auto& s : settings) width = std::max(width, std::strlen(s.name));
  for (const auto& s : settings)
    out() << std::string(width - std::strlen(s.name), ' ') << s.name << ": " << s.value << '\n';
}

void Shell::openHub(const std::string& hub, const Where& where) {
  std::string err;
  // The new hub is opened with the current server's options while that server is still in place,
  // so a failure has nothing to undo.
  auto next = hub::server::Server::openHub(hub, server_->options(), &err);
  if (!next) {
    failure(err, where);  // the hub open so far stays
    return;
  }
  // Taken off before the old server is replaced, so nothing it does while going away can reach the
  // callback.
  server_->onQueryEnd = nullptr;
  server_ = std::move(next);
  options_.hubName = hub;
  watchQueries();
}

void Shell::showTables(const std::vector<std::string>& args) {
  std::set<std::string> names;
  StmtGuard q;
  if (sqlite3_prepare_v2(server_->db(),
                         "SELECT name FROM main.sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE "
                         "'sqlite\\_%' ESCAPE '\\'",
                         -1, &q.stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(q.stmt) == SQLITE_ROW) names.insert(columnText(q.stmt, 0));
  for (const auto& t : hub::server::catalog()) names.insert(t.name);
  for (const auto& t : hub::server::analysisTables()) names.insert(t.name);
  std::vector<std::string> shownNames;
  // sqlite3_strlike returns 0 on a match and ignores ASCII case; its last argument of 0 means the
  // pattern has no escape character.
  for (const std::string& n : names)
    if (args.empty() || sqlite3_strlike(args[0].c_str(), n.c_str(), 0) == 0)
      shownNames.push_back(hub::text::visible(n));
  // Also guards the division below: without names width would stay 0.
  if (shownNames.empty()) return;
  // In columns, down then across, as wide as the longest name.
  size_t width = 0;
  for (const std::string& n : shownNames) width = std::max(width, hub::text::displayWidth(n) + 2);
  // A name wider than 78 makes 80 / width zero, hence the minimum of one column.
  size_t columns = std::max<size_t>(1, 80 / width);
  // Rounds up: 7 names of width 20 give 4 columns and (7 + 3) / 4 = 2 rows.
  size_t rows = (shownNames.size() + columns - 1) / columns;
  for (size_t r = 0; r < rows; ++r) {
    std::string s;
    for (size_t c = 0; c < columns; ++c) {
      // Names run down each column: with those 7 names row 0 shows 0, 2, 4, 6 and row 1 shows 1,
      // 3, 5, then stops at index 7.
      size_t i = c * rows + r;
      if (i >= shownNames.size()) break;
      s += shownNames[i] + std::string(width - hub::text::displayWidth(shownNames[i]), ' ');
    }
    out() << hub::server::withoutTrailingBlanks(s) << '\n';
  }
}

bool Shell::showSchema(const std::vector<std::string>& args, const Where& where) {
  if (args.size() > 1) {
    failure("usage: .schema [TABLE]", where);
    return false;
  }
  const std::string wanted = args.empty() ? "" : lower(args[0]);
  bool any = false;
  StmtGuard q;
  // Filters on tbl_name, so a table's indexes and triggers are listed along with it. Entries
  // without sql are the indexes SQLite makes by itself for constraints.
  if (sqlite3_prepare_v2(server_->db(),
                         "SELECT tbl_name, sql FROM main.sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE "
                         "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid",
                         -1, &q.stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(q.stmt) == SQLITE_ROW) {
      if (!wanted.empty() && lower(columnText(q.stmt, 0)) != wanted) continue;
      out() << columnText(q.stmt, 1) << ";\n";
      any = true;
    }
  for (const auto& t : hub::server::catalog()) {
    if (!wanted.empty() && lower(t.name) != wanted) continue;
    out() << hub::server::viewTableDeclaration(t, "") << ";\n";
    any = true;
  }
  for (const auto& t : hub::server::analysisTables()) {
    if (!wanted.empty() && lower(t.name) != wanted) continue;
    out() << hub::server::analysisTableDeclaration(t) << ";\n";
    any = true;
  }
  // Finding nothing is a failure only when a table was asked for.
  if (!any && !wanted.empty()) {
    failure("no table named " + args[0], where);
    return false;
  }
  return true;
}

bool Shell::setOutput(const std::string& path, bool once, const Where& where) {
  Target& t = once ? once_ : output_;
  closeTarget(t, where);  // what went to the file before must be there
  // Only .output treats an empty path or "-" as the way back to standard output; for .once the
  // path is opened as given.
  if (!once && (path.empty() || path == "-")) return true;
  // Binary mode keeps line ends as written on every platform; trunc discards what the file held.
  auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*file) {
    failure(cannotWrite(path), where);
    return false;
  }
  // The target takes the file only once it is open, so a path that cannot be written leaves it as
  // closeTarget did.
  t.file = std::move(file);
  t.path = path;
  return true;
}

}  // namespace hubsql
