/*
 * exec_peak.c - hub_exec_peak PROGRAM ARGS...: runs PROGRAM and writes its
 * peak resident memory in kilobytes (getrusage's ru_maxrss), one line, to
 * file descriptor 3; exits as PROGRAM did (128 + the signal that ended it).
 *
 * A child's peak counts the pages of the process it was forked from, so a
 * program forked from the benchmark itself starts at the benchmark's size.
 * This one is small: what it passes on is a few pages.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hub_exec_peak PROGRAM ARGS...\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "hub_exec_peak: cannot fork: %s\n", strerror(errno));
    return 127;
  }
  if (pid == 0) {
    close(3);
    execvp(argv[1], argv + 1);
    fprintf(stderr, "cannot run %s: %s\n", argv[1], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  pid_t waited;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    fprintf(stderr, "hub_exec_peak: cannot wait for %s: %s\n", argv[1], strerror(errno));
    return 127;
  }
  dprintf(3, "%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
