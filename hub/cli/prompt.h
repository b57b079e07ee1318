// prompt.h - reading the lines a user types: with line editing and a
// history file where hubsql is built with libedit, plain lines elsewhere.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hubsql {

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The next line, without its line break; nullopt at the end of input
  // (Ctrl-D).  A line cancelled with Ctrl-C comes back empty with
  // cancelled() true until the next read.
  virtual std::optional<std::string> read(const std::string& prompt) = 0;
  // Keeps a line in the history (and, at the end, in the history file).
  virtual void remember(const std::string& line) = 0;
  bool cancelled() const { return cancelled_; }

  // The names Tab completes: dot commands for a line's first word that
  // begins with '.' (`dotCommand` true), else table and column names.
  std::function<std::vector<std::string>(bool dotCommand)> completions;

 protected:
  bool cancelled_ = false;
};

// The prompt on the terminal; `historyFile` empty keeps no history file.
std::unique_ptr<LineReader> openPrompt(const std::string& historyFile);

// ~/.hubsql_history, or $HUBSQL_HISTORY when set (empty: none).
std::string historyFilePath();

// Whether this hubsql edits lines (built with libedit).
bool editsLines();

}  // namespace hubsql
