// evolve.h - hubgen --evolve: a hub file whose contention changes as time
// goes by, for trying the page and the history without real agents.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace hub::gen {

struct EvolveOptions {
  std::string hubFile;  // an SQLite hub file (hubgen --out makes one)
  double everySeconds = 10;
  std::uint64_t seed = 1;
  std::int64_t steps = 0;  // 0: until stopped
};

// Rewrites the global enqueue rows (MGLBLENQ) of every online PlexHub of the
// hub once per interval, each step one transaction: contention appears,
// grows, moves between the sysplex's systems and ends, and now and then two
// jobs deadlock and one of them is cancelled.  The same seed gives the same
// steps.  Returns the steps done; false and `error` when the hub cannot be
// written.
bool evolveHub(const EvolveOptions& options, const std::atomic<bool>& stop, std::int64_t* steps, std::string* error);

// hubgen --evolve: evolves until SIGINT, SIGTERM or the steps are done, then
// says how many were; returns hubgen's exit status.
int evolveMain(const EvolveOptions& options);

}  // namespace hub::gen
