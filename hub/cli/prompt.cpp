// prompt.cpp - the prompt's line reader.
//
// libedit (BSD licensed, so it leaves hubsql's licence free) gives line
// editing and history; it is opened when the prompt is first shown
// (line_editing.h), and without it the prompt reads plain lines.  Its own signal handling is off: hubsql's SIGINT
// handler interrupts a running statement, and at the prompt it makes the
// read below return, which cancels the line being typed.
#include "prompt.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "interrupt.h"
#if defined(HUBSQL_LIBEDIT)
#include "line_editing.h"
#endif

#if defined(HUBSQL_LIBEDIT)
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cwchar>
#endif

namespace hubsql {
namespace {

std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Plain lines from standard input, the prompt written before each.
class PlainReader final : public LineReader {
 public:
  std::optional<std::string> read(const std::string& prompt) override {
    cancelled_ = false;
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) {
      if (!takeInterrupt()) return std::nullopt;
      std::cin.clear();
      std::fputs("\n", stdout);
      cancelled_ = true;
      return std::string();
    }
    return withoutLineEnd(line);
  }
  void remember(const std::string&) override {}
};

#if defined(HUBSQL_LIBEDIT)

// Called only once lineEditing() has opened the library (openPrompt).
const LineEditing& edit() { return *lineEditing(); }

class EditLineReader final : public LineReader {
 public:
  explicit EditLineReader(std::string historyFile) : historyFile_(std::move(historyFile)) {
    history_ = edit().history_init();
    edit().history(history_, &event_, H_SETSIZE, 1000);
    edit().history(history_, &event_, H_SETUNIQUE, 1);
    if (!historyFile_.empty()) edit().history(history_, &event_, H_LOAD, historyFile_.c_str());
    el_ = edit().el_init("hubsql", stdin, stdout, stderr);
    edit().el_set(el_, EL_CLIENTDATA, this);
    edit().el_set(el_, EL_EDITOR, "emacs");
    edit().el_set(el_, EL_SIGNAL, 0);
    edit().el_set(el_, EL_HIST, edit().history, history_);
    edit().el_set(el_, EL_PROMPT, &EditLineReader::promptText);
    edit().el_set(el_, EL_GETCFN, &EditLineReader::readChar);
    // The wide form: the narrow one copies the two names and never frees them.
    edit().el_wset(el_, EL_ADDFN, L"hubsql-complete", L"complete a table, column or dot command name",
                   &EditLineReader::complete);
    edit().el_set(el_, EL_BIND, "^I", "hubsql-complete", nullptr);
    edit().el_source(el_, nullptr);  // the user's ~/.editrc
  }
  ~EditLineReader() override {
    if (!historyFile_.empty()) edit().history(history_, &event_, H_SAVE, historyFile_.c_str());
    edit().el_end(el_);
    edit().history_end(history_);
  }

  std::optional<std::string> read(const std::string& prompt) override {
    cancelled_ = false;
    interrupted_ = false;
    prompt_ = prompt;
    int count = 0;
    const char* line = edit().el_gets(el_, &count);
    if (interrupted_) {
      // Whatever was typed is dropped, even if libedit handed it back.
      takeInterrupt();
      std::fputs("\n", stdout);
      std::fflush(stdout);
      cancelled_ = true;
      return std::string();
    }
    if (!line) return std::nullopt;
    return withoutLineEnd(line);
  }

  void remember(const std::string& line) override {
    if (!line.empty()) edit().history(history_, &event_, H_ENTER, line.c_str());
  }

 private:
  static EditLineReader* of(EditLine* el) {
    void* self = nullptr;
    edit().el_get(el, EL_CLIENTDATA, &self);
    return static_cast<EditLineReader*>(self);
  }
  static char* promptText(EditLine* el) { return of(el)->prompt_.data(); }

  // Tab: the word before the cursor completed to the one name it begins
  // (in any case), or to what all such names share; when that adds
  // nothing, the names are listed under the line.
  static unsigned char complete(EditLine* el, int) {
    EditLineReader* self = of(el);
    const LineInfo* li = edit().el_line(el);
    const std::string before(li->buffer, li->cursor);
    const size_t first = before.find_first_not_of(" \t");
    const bool dot =
        first != std::string::npos && before[first] == '.' && before.find_first_of(" \t", first) == std::string::npos;
    size_t start = before.size();
    if (dot) {
      start = first;
    } else {
      while (start > 0 && (std::isalnum(static_cast<unsigned char>(before[start - 1])) || before[start - 1] == '_'))
        --start;
    }
    const std::string word = before.substr(start);
    if (word.empty() || !self->completions) return CC_ERROR;
    const auto upper = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return t;
    };
    std::vector<std::string> matches;
    for (const std::string& name : self->completions(dot))
      if (name.size() >= word.size() && upper(name.substr(0, word.size())) == upper(word)) matches.push_back(name);
    if (matches.empty()) return CC_ERROR;
    std::string common = matches.front();
    for (const std::string& m : matches) {
      size_t n = 0;
      while (n < common.size() && n < m.size() &&
             std::toupper(static_cast<unsigned char>(common[n])) == std::toupper(static_cast<unsigned char>(m[n])))
        ++n;
      common.resize(n);
    }
    if (common.size() > word.size() || (matches.size() == 1 && common != word)) {
      edit().el_deletestr(el, static_cast<int>(word.size()));
      edit().el_insertstr(el, common.c_str());
      return CC_REFRESH;
    }
    std::string list = "\n";
    for (const std::string& m : matches) list += m + "  ";
    list += "\n";
    std::fputs(list.c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
  }

  // One character from the terminal, decoded in the locale's encoding; a
  // Ctrl-C (the read interrupted) ends the line as an error.
  static int readChar(EditLine* el, wchar_t* out) {
    EditLineReader* self = of(el);
    for (;;) {
      // A Ctrl-C that came while no read was waiting (the prompt just
      // drawn, a key being handled) cancels the line all the same.
      if (interruptPending()) {
        self->interrupted_ = true;
        return -1;
      }
      unsigned char byte = 0;
      ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n == 0) return 0;
      if (n < 0) {
        if (errno == EINTR && !interruptPending()) continue;
        if (errno == EINTR) self->interrupted_ = true;
        return -1;
      }
      char c = static_cast<char>(byte);
      wchar_t wc = 0;
      size_t r = std::mbrtowc(&wc, &c, 1, &self->decoding_);
      if (r == static_cast<size_t>(-2)) continue;  // more bytes of this character to come
      if (r == static_cast<size_t>(-1)) {
        self->decoding_ = std::mbstate_t{};
        wc = static_cast<wchar_t>(byte);
      }
      *out = wc;
      return 1;
    }
  }

  std::string historyFile_;
  std::string prompt_;
  EditLine* el_ = nullptr;
  History* history_ = nullptr;
  HistEvent event_{};
  std::mbstate_t decoding_{};
  bool interrupted_ = false;
};

#endif

}  // namespace

std::unique_ptr<LineReader> openPrompt(const std::string& historyFile) {
#if defined(HUBSQL_LIBEDIT)
  if (lineEditing()) return std::make_unique<EditLineReader>(historyFile);
#endif
  (void)historyFile;
  return std::make_unique<PlainReader>();
}

std::string historyFilePath() {
  if (const char* path = std::getenv("HUBSQL_HISTORY")) return path;
  const char* home = std::getenv("HOME");
#if defined(_WIN32)
  if (!home) home = std::getenv("USERPROFILE");
#endif
  if (!home || !*home) return "";
  return std::string(home) + "/.hubsql_history";
}

bool editsLines() {
#if defined(HUBSQL_LIBEDIT)
  return true;
#else
  return false;
#endif
}

}  // namespace hubsql
