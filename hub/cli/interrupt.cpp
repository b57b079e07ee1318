// interrupt.cpp - the SIGINT handler.  It only sets flags and calls
// sqlite3_interrupt, which is safe from a signal handler.
#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <type_traits>

namespace hubsql {
namespace {

std::atomic<sqlite3*> g_running{nullptr};
std::atomic<bool> g_prompt{false};
volatile std::sig_atomic_t g_interrupted = 0;
static_assert(std::is_same_v<std::sig_atomic_t, int>, "interruptFlag hands the flag out as an int");

extern "C" void onInterrupt(int signal) {
  g_interrupted = 1;
  if (sqlite3* db = g_running.load()) {
    sqlite3_interrupt(db);
  } else if (!g_prompt.load()) {
    // Nothing to interrupt: end as a program does on Ctrl-C.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
#if defined(_WIN32)
  std::signal(SIGINT, onInterrupt);  // reset to the default on every signal there
#endif
}

}  // namespace

void installInterruptHandler() {
#if defined(_WIN32)
  std::signal(SIGINT, onInterrupt);
#else
  // No SA_RESTART: a read at the prompt returns, so the line can be cancelled.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
#endif
}

RunningStatement::RunningStatement(sqlite3* db) { g_running.store(db); }
RunningStatement::~RunningStatement() { g_running.store(nullptr); }

PromptOpen::PromptOpen() { g_prompt.store(true); }
PromptOpen::~PromptOpen() { g_prompt.store(false); }

LoadingHub::LoadingHub() { g_prompt.store(true); }
LoadingHub::~LoadingHub() { g_prompt.store(false); }
const volatile int* interruptFlag() { return &g_interrupted; }

bool interruptPending() { return g_interrupted != 0; }

bool takeInterrupt() {
  bool was = g_interrupted != 0;
  g_interrupted = 0;
  return was;
}

}  // namespace hubsql
