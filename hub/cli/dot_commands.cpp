// dot_commands.cpp - the shell's dot commands (.help lists them).
#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>
#include <sstream>

#include "hub/analysis/analysis.h"
#include "hub/server/view_schema.h"
#include "messages.h"
#include "shell.h"
#include "trace_setting.h"
#include "tree.h"

namespace hubsql {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The words after the command; '...' and "..." keep blanks.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::string word;
    if (text[i] == '\'' || text[i] == '"') {
      char quote = text[i++];
      while (i < text.size() && text[i] != quote) word += text[i++];
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
    }
    out.push_back(word);
  }
  return out;
}

std::optional<bool> onOff(const std::string& word) {
  std::string w = lower(word);
  if (w == "on" || w == "yes" || w == "true" || w == "1") return true;
  if (w == "off" || w == "no" || w == "false" || w == "0") return false;
  return std::nullopt;
}

struct StmtGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StmtGuard() { sqlite3_finalize(stmt); }
};

std::string columnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

void Shell::dotCommand(const std::string& line, const Where& where) {
  std::vector<std::string> args = words(line.substr(1));
  const std::string command = args.empty() ? "" : lower(args.front());
  if (!args.empty()) args.erase(args.begin());
  auto usage = [&](const char* text) { failure(std::string("usage: ") + text, where); };
  auto flag = [&](bool& setting, const char* text) {
    std::optional<bool> v = args.size() == 1 ? onOff(args[0]) : std::nullopt;
    if (v)
      setting = *v;
    else
      usage(text);
  };

  if (command == "help") {
    out() << dotCommandHelp();
  } else if (command == "quit" || command == "exit") {
    stopped_ = true;
  } else if (command == "tables") {
    showTables(args);
  } else if (command == "schema") {
    showSchema(args, where);
  } else if (command == "mode") {
    if (args.empty()) {
      out() << modeName(options_.mode) << '\n';
    } else if (std::optional<Mode> m = args.size() == 1 ? modeByName(args[0]) : std::nullopt) {
      options_.mode = *m;
    } else {
      failure("unknown mode '" + args[0] + "'; the modes: " + modeNames(), where);
    }
  } else if (command == "headers") {
    flag(options_.style.headers, ".headers on|off");
  } else if (command == "nullvalue") {
    if (args.size() > 1)
      usage(".nullvalue TEXT");
    else
      options_.style.nullText = args.empty() ? "" : args[0];
  } else if (command == "timer") {
    flag(options_.timer, ".timer on|off");
  } else if (command == "bail") {
    flag(options_.bail, ".bail on|off");
  } else if (command == "once") {
    if (args.size() != 1)
      usage(".once FILE");
    else
      setOutput(args[0], true, where);
  } else if (command == "output") {
    if (args.size() > 1)
      usage(".output [FILE]");
    else
      setOutput(args.empty() ? "" : args[0], false, where);
  } else if (command == "read") {
    if (args.size() != 1) {
      usage(".read FILE");
    } else if (readDepth_ >= 16) {
      failure(".read " + args[0] + ": scripts read one another 16 deep", where);
    } else {
      ++readDepth_;
      readFile(args[0], where);
      --readDepth_;
    }
  } else if (command == "trace") {
    std::string error;
    if (args.size() != 1)
      usage(".trace SETTING|off");
    else if (!applyTraceSetting(args[0], &error))
      failure(error, where);
  } else if (command == "tree") {
    if (!args.empty()) {
      usage(".tree");
    } else {
      std::ostringstream err;
      const bool colour = &out() == &std::cout && stdoutIsTerminal();
      if (!drawContentionTree(server_, out(), err, {colour, options_.leakCheck})) {
        std::string message = err.str();
        if (message.rfind("hubsql: ", 0) == 0) message.erase(0, 8);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        failure(message, where);
      }
    }
  } else {
    failure("unknown command '." + command + "'; .help lists the commands", where);
  }
}

void Shell::showTables(const std::vector<std::string>& args) {
  std::set<std::string> names;
  StmtGuard q;
  if (sqlite3_prepare_v2(server_.db(),
                         "SELECT name FROM main.sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE "
                         "'sqlite\\_%' ESCAPE '\\'",
                         -1, &q.stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(q.stmt) == SQLITE_ROW) names.insert(columnText(q.stmt, 0));
  for (const auto& t : hub::server::catalog()) names.insert(t.name);
  for (const auto& t : hub::server::analysisTables()) names.insert(t.name);
  std::vector<std::string> shownNames;
  for (const std::string& n : names)
    if (args.empty() || sqlite3_strlike(args[0].c_str(), n.c_str(), 0) == 0) shownNames.push_back(n);
  if (shownNames.empty()) return;
  // In columns, down then across, as wide as the longest name.
  size_t width = 0;
  for (const std::string& n : shownNames) width = std::max(width, n.size() + 2);
  size_t columns = std::max<size_t>(1, 80 / width);
  size_t rows = (shownNames.size() + columns - 1) / columns;
  for (size_t r = 0; r < rows; ++r) {
    std::string s;
    for (size_t c = 0; c < columns; ++c) {
      size_t i = c * rows + r;
      if (i >= shownNames.size()) break;
      s += shownNames[i] + std::string(width - shownNames[i].size(), ' ');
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
  if (sqlite3_prepare_v2(server_.db(),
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
  if (!any && !wanted.empty()) {
    failure("no table named " + args[0], where);
    return false;
  }
  return true;
}

bool Shell::setOutput(const std::string& path, bool once, const Where& where) {
  if (!once && (path.empty() || path == "-")) {
    output_ = Target{};
    return true;
  }
  auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*file) {
    failure("cannot write " + path, where);
    return false;
  }
  Target& t = once ? once_ : output_;
  t.file = std::move(file);
  t.printed = false;
  return true;
}

}  // namespace hubsql
