// interrupt.h - Ctrl-C: it interrupts the running statement, cancels the
// line being typed at the prompt, and otherwise ends hubsql as usual.
#pragma once

#include <sqlite3.h>

namespace hubsql {

void installInterruptHandler();

// While it lives, a Ctrl-C interrupts the statements running on `db`.
class RunningStatement {
 public:
  explicit RunningStatement(sqlite3* db);
  ~RunningStatement();
  RunningStatement(const RunningStatement&) = delete;
  RunningStatement& operator=(const RunningStatement&) = delete;
};

// While it lives (an interactive session), a Ctrl-C that finds no statement
// running is left to the prompt (interruptPending).
class PromptOpen {
 public:
  PromptOpen();
  ~PromptOpen();
  PromptOpen(const PromptOpen&) = delete;
  PromptOpen& operator=(const PromptOpen&) = delete;
};

// While it lives (a hub script loading), a Ctrl-C only sets the flag: the
// load asks interruptPending and stops its statement.
class LoadingHub {
 public:
  LoadingHub();
  ~LoadingHub();
  LoadingHub(const LoadingHub&) = delete;
  LoadingHub& operator=(const LoadingHub&) = delete;
};

// The flag a Ctrl-C sets (non-zero until takeInterrupt): the server mutes a
// view query's reaction to the interrupt while it is set.
const volatile int* interruptFlag();

// Whether a Ctrl-C came since the last takeInterrupt.
bool interruptPending();
// As interruptPending, and forgets it.
bool takeInterrupt();

}  // namespace hubsql
