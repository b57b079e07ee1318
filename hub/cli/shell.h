// shell.h - hubsql's session: runs statements and dot commands from the
// command line, scripts and the prompt, and writes their results.
#pragma once

#include <chrono>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "output.h"

namespace hubsql {

class LineReader;

struct ShellOptions {
  std::string hubName;  // as --hub named it (.show, .open)
  std::string trace;    // the trace setting, as --trace gave it (.show)
  Mode mode = Mode::Table;
  Style style;
  bool bail = false;       // stop at the first failure
  bool timer = false;      // time each statement
  bool leakCheck = false;  // a view leaving SQL objects alive fails its statement
};

class Shell {
 public:
  Shell(std::unique_ptr<hub::server::Server> server, ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // One SQL argument (positional or -c): its statements, or a dot command.
  void runArgument(const std::string& text);
  // A script: statements ending at ';' over any number of lines, and dot
  // commands on lines of their own.  `name` appears in its messages.
  void runScript(std::istream& in, const std::string& name);
  // A script file; "-" is standard input.
  void runFile(const std::string& path);
  // The prompt, until end of input or .quit.
  void runPrompt(LineReader& reader);
  // Every summary view table and the MENTRENQ report, each after a title.
  void runDemo();

  // Closes the files of .output and .once and flushes standard output; a
  // write that failed is a failure ("cannot write FILE: ...").
  void finishOutput();

  // .quit, or a failure with bail on: nothing more runs.
  bool stopped() const { return stopped_; }
  bool anyFailed() const { return failures_ > 0; }
  // The hub's server now (.open switches it).
  const hub::server::Server& server() const { return *server_; }

 private:
  // Where a statement comes from, for its messages: a script's name and the
  // statement's first line; no name for an argument or the prompt.
  struct Where {
    std::string name;
    int line = 0;
  };
  // The lines of a statement not yet complete.
  struct Pending {
    std::string text;
    int firstLine = 0;
    bool empty() const { return text.empty(); }
  };

  void readFile(const std::string& path, const Where& from);
  void feed(const std::string& line, int lineNumber, const std::string& name, Pending& pending);
  void finish(Pending& pending, const std::string& name);
  void runSql(const std::string& text, const Where& where);
  void runStatement(sqlite3_stmt* stmt, const Where& where);
  void failure(const std::string& message, const Where& where, const std::string& detail = "");
  // With bail on, a failure stops the script (at the prompt, only the
  // script .read runs).
  void bailOut();
  void title(const std::string& text);
  // The stream results go to now; the separation before a result.
  std::ostream& out();
  void beginResult();
  void statementDone();

  // Counts the server's view queries for the running statement.
  void watchQueries();

  // dot_commands.cpp
  struct DotCommand {
    std::string name;    // without the '.'
    size_t shortest;     // the shortest prefix that names it
    std::string usage;   // its arguments, e.g. "on|off"
    std::string help;    // one line for .help
    std::string manual;  // its paragraph in the man page (roff)
    void (*run)(Shell& shell, const std::vector<std::string>& args, const Where& where);
    std::string alias = "";  // another name, in full only
  };
  static const std::vector<DotCommand>& dotCommands();
  static std::string dotCommandHelp();
  // The command `typed` (lower case, without the '.') names: in full, by its
  // alias, or by a prefix that names it alone or is long enough for it.
  // Null when none is named; `candidates` then lists those it begins, if any
  // (".headers, .help").
  static const DotCommand* findDotCommand(const std::string& typed, std::string* candidates);
  void dotCommand(const std::string& line, const Where& where);
  void usage(const std::string& name, const Where& where);
  void flag(bool& setting, const std::string& name, const std::vector<std::string>& args, const Where& where);
  void showTables(const std::vector<std::string>& args);
  bool showSchema(const std::vector<std::string>& args, const Where& where);
  bool setOutput(const std::string& path, bool once, const Where& where);
  void showSettings();
  void openHub(const std::string& hub, const Where& where);

 public:
  // The man page's DOT COMMANDS entries (roff): one per command.
  static void writeDotCommandsManual(std::ostream& out);
  // ".help", ".tables", ...: every dot command's name (prompt completion).
  static std::vector<std::string> dotCommandNames();
  // Table and column names for prompt completion.
  std::vector<std::string> completionNames();

 private:
  std::unique_ptr<hub::server::Server> server_;
  ShellOptions options_;
  int failures_ = 0;
  bool stopped_ = false;
  bool bailed_ = false;  // stopped_ by a failure with bail on, not by .quit
  bool interactive_ = false;
  int readDepth_ = 0;

  // Results go to standard output, or to the file of .output, or for one
  // statement to the file of .once.
  struct Target {
    std::unique_ptr<std::ofstream> file;  // null: standard output
    std::string path;                     // the file's name
    bool printed = false;                 // a result was written to it
    bool failed = false;                  // a write to it failed (and was reported)
  };
  // A failed write to `t` reported as a failure, once; closing a file
  // flushes it and checks.
  void checkWritten(Target& t, const Where& where);
  void closeTarget(Target& t, const Where& where);
  Target& target() { return once_.file ? once_ : output_; }
  Target output_, once_;
  bool stdoutFailed_ = false;  // a write to standard output failed (and was reported)
  bool titled_ = false;        // a title was just written: no blank line before the result

  // The view queries of the running statement.
  std::optional<hub::server::QueryReport> failedQuery_;
  int viewQueries_ = 0;
  bool leaked_ = false;
};

}  // namespace hubsql
