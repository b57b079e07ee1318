// watchdog.h - names the run that crashed or hung.
//
// The sweeps run thousands of view queries in one process.  A crash or a
// hang would end the process without saying which query did it, so each run
// is labelled first: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT the label
// is written to standard error and the signal goes on to the handler that
// was there before (a sanitizer's, or the default); when a run outlasts its
// time the label is written and the process exits with status 124.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace sweeps {

class Watchdog {
 public:
  // Installs the handlers once per process.
  Watchdog() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      struct sigaction sa {};
      sa.sa_handler = &Watchdog::onCrash;
      sa.sa_flags = SA_RESETHAND;  // a second arrival goes to the default
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, &previous()[sig]);
    }
    struct sigaction sa {};
    sa.sa_handler = &Watchdog::onAlarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
  }
  ~Watchdog() { alarm(0); }

  // Names the run about to start; it must end within `seconds`.
  void arm(const std::string& label, unsigned seconds = 60) {
    std::strncpy(label_(), label.c_str(), kLabelSize - 1);
    label_()[kLabelSize - 1] = '\0';
    alarm(seconds);
  }
  void disarm() { alarm(0); }

 private:
  static constexpr size_t kLabelSize = 512;
  static char* label_() {
    static char text[kLabelSize];
    return text;
  }
  static struct sigaction* previous() {
    static struct sigaction saved[NSIG];
    return saved;
  }
  static void say(const char* what) {
    const char* l = label_();
    ssize_t ignored = write(2, what, std::strlen(what));
    ignored = write(2, l, std::strlen(l));
    ignored = write(2, "\n", 1);
    (void)ignored;
  }
  static void onCrash(int sig) {
    say("\n*** crashed in run: ");
    // The previous handler (or the default) sees the signal again when the
    // faulting instruction runs once more, or at once for abort.
    sigaction(sig, &previous()[sig], nullptr);
    if (sig == SIGABRT) raise(sig);
  }
  static void onAlarm(int) {
    say("\n*** hung in run: ");
    _exit(124);
  }
};

}  // namespace sweeps
